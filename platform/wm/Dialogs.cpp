// Modal dialogs: creation from a template, the nested loop, the dialog manager's key handling,
// EndDialog, the program's empty form (DIALOG 101) and the message box.

#include <algorithm>
#include <cstdio>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/wm/WmInternal.h"

namespace wm {
namespace {

// Dialog units to pixels, with the base units of the "System" font at 8 points.
constexpr int kBaseUnitX = 8;
constexpr int kBaseUnitY = 16;

// DIALOG 101: the empty template every form of the program runs on.
constexpr DLGTEMPLATE kEmptyForm = {0x82000040, 0, 0, 0, 0, 186, 95};

// For these messages the dialog procedure's return value is itself the answer, such as the brush
// for a colour message. For others it only says whether the message was handled.
bool ReturnsDirectly(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

// The window procedure of every dialog: the dialog procedure first, then the dialog manager's
// default handling when it returns 0.
LRESULT DialogWindowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRec* w = Find(h);
  if (!w) return 0;
  auto proc = reinterpret_cast<DLGPROC>(w->dialogProc);
  INT_PTR handled = proc ? proc(h, message, wParam, lParam) : 0;
  // Looked up again because the dialog procedure may have destroyed the window.
  w = Find(h);
  if (handled) {
    if (ReturnsDirectly(message)) return handled;
    return w ? w->msgResult : 0;
  }
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:  // a dialog is closed only by EndDialog
    case WM_INITDIALOG:
      return 0;
    default:
      return DefWindowProcW(h, message, wParam, lParam);
  }
}

// Edit controls are known by class name, ignoring case; other classes can ask for the arrow keys
// through their WM_GETDLGCODE answer.
bool IsEditControl(HWND h) {
  WindowRec* w = Find(h);
  if (!w) return false;
  if (lstrcmpiW(w->className.c_str(), u"EDIT") == 0) return true;
  return (SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS) != 0;
}

// Searches direct children only, in list order, and skips hidden or disabled ones.
HWND FirstTabStop(HWND dialog) {
  WindowRec* w = Find(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (WindowRec* cw = Find(c);
        cw && (cw->style & WS_TABSTOP) && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED))
      return c;
  return nullptr;
}

// Looks only at the dialog on top of the stack; one whose window is already gone counts as ended.
bool InnermostEnded() {
  State& s = S();
  if (s.modalStack.empty()) return false;
  WindowRec* w = Find(s.modalStack.back());
  return !w || w->dialogEnded;
}

// Runs a dialog from creation to destruction and returns its result, or -1 if it could not be
// started. EndDialog only sets a flag, which the loop here notices; the window is destroyed at the
// end of this function.
INT_PTR RunDialog(HINSTANCE instance, const DLGTEMPLATE& t, HWND owner, DLGPROC proc, LPARAM param,
                  WNDPROC windowProc) {
  State& s = S();
  if (!s.running) return -1;
  WindowRec* ownerRec = FindTop(owner);
  HWND ownerTop = ownerRec ? ownerRec->handle : nullptr;
  // Horizontal units are quarters of the base width and vertical ones eighths of the base height,
  // so the 186 by 95 form becomes 372 by 190 pixels.
  int width = t.cx * kBaseUnitX / 4;
  int height = t.cy * kBaseUnitY / 8;
  int x = t.x * kBaseUnitX / 4;
  int y = t.y * kBaseUnitY / 8;
  if (t.style & DS_CENTER) {
    x = (s.screen.width - width) / 2;
    y = (s.screen.height - height) / 2;
  }
  // Created hidden, so that WM_INITDIALOG can fill the dialog before ShowWindow displays it.
  DWORD style = (t.style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
  WindowRecordParams p;
  p.exStyle = t.dwExtendedStyle;
  p.className = u"#32770";
  p.proc = windowProc;
  p.background = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  p.windowName = u"";
  p.style = style;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  p.parent = ownerTop;
  p.instance = instance;
  p.param = reinterpret_cast<LPVOID>(param);
  p.isDialog = true;
  p.dialogProc = reinterpret_cast<LONG_PTR>(proc);
  HWND dialog = CreateWindowRecord(std::move(p));
  if (!dialog) return -1;
  // Pushed before WM_INITDIALOG, so ModalEnded already sees an EndDialog made by that handler.
  s.modalStack.push_back(dialog);
  LRESULT focusDefault = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstTabStop(dialog)), param);
  bool ownerDisabled = false;
  // A dialog ended or destroyed during WM_INITDIALOG is never shown, and its owner is never
  // disabled.
  if (WindowRec* d = Find(dialog); d && !d->dialogEnded) {
    ShowWindow(dialog, SW_SHOW);
    // A non-zero answer to WM_INITDIALOG asks for the default focus. The tab stop is searched
    // again, as the handler may have added or changed controls.
    if (focusDefault && Find(dialog))
      if (HWND first = FirstTabStop(dialog)) SetFocusInternal(first);
    // Only an enabled owner is disabled and noted, so a nested dialog doesn't re-enable a window
    // that an outer one had disabled.
    if (ownerTop && Find(ownerTop) && IsWindowEnabled(ownerTop)) {
      EnableWindow(ownerTop, FALSE);
      ownerDisabled = true;
    }
    // The nested loop: ends with EndDialog, with the dialog's destruction or with WM_QUIT,
    // which stays pending for the loops outside.
    MSG m;
    for (;;) {
      // Checked before each fetch, because the message just dispatched may have ended or destroyed
      // the dialog.
      d = Find(dialog);
      if (!d || d->dialogEnded || s.quitPending || !s.running) break;
      Fetch f = NextMessage(&m, nullptr, 0, 0, MessageRemoval::remove, MessageWait::sleep);
      if (f == Fetch::quit) {
        s.quitPending = s.running;
        break;
      }
      if (f == Fetch::none) continue;
      // Must come before TranslateMessage: a consumed key then produces no character message and
      // never reaches the control.
      if (DialogConsumesKey(dialog, m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  WindowRec* d = Find(dialog);
  // Read before the window is destroyed. A dialog that was destroyed early or cut off by WM_QUIT,
  // without EndDialog, yields IDCANCEL.
  INT_PTR result = d && d->dialogEnded ? d->dialogResult : IDCANCEL;
  std::erase(s.modalStack, dialog);
  // The owner is enabled before the dialog is destroyed, as the activation below requires an
  // enabled window.
  if (ownerDisabled && Find(ownerTop)) EnableWindow(ownerTop, TRUE);
  if (Find(dialog)) {
    // The owner is active again before the dialog goes away; an owner that stays disabled (by
    // another running dialog) is not, and the destruction activates the next usable window.
    if (s.active == dialog && ownerTop && Find(ownerTop) && IsWindowEnabled(ownerTop))
      ActivateWindow(ownerTop, WA_ACTIVE);
    DestroyWindow(dialog);
  }
  return result;
}

// ---- the message box ----

struct MessageBoxData {
  std::u16string text;
  std::u16string caption;
  UINT type;
  std::vector<std::pair<int, RECT>> buttons;
};

// The low four bits choose the set, and unlisted ones get a single OK. Order matters: Space takes
// the first button and Escape the last.
std::vector<std::pair<int, const char16_t*>> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO:
      return {{IDYES, u"Yes"}, {IDNO, u"No"}};
    default:
      return {{IDOK, u"OK"}};
  }
}

// The box keeps its data in the window's user data: the dialog user word stays 0, as programs
// take a non-zero one for an object of their own (the key poller does).
INT_PTR MessageBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<MessageBoxData*>(GetWindowLongW(h, GWL_USERDATA));
  switch (message) {
    case WM_INITDIALOG: {
      data = reinterpret_cast<MessageBoxData*>(lParam);
      // The pointer is to a local of MessageBoxW, which stays valid because RunDialog returns only
      // after its loop has finished with the box.
      SetWindowLongW(h, GWL_USERDATA, lParam);
      RECT client;
      GetClientRect(h, &client);
      auto buttons = ButtonsOf(data->type);
      int n = static_cast<int>(buttons.size());
      // Buttons share the bottom 40 rows in equal columns: a client width of 222 with two buttons
      // gives 0 to 111 and 111 to 222.
      int bw = client.right / n;
      for (int i = 0; i < n; ++i)
        data->buttons.push_back({buttons[i].first, RECT{i * bw, client.bottom - 40, (i + 1) * bw, client.bottom}});
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT client;
      GetClientRect(h, &client);
      FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      SetBkMode(dc, TRANSPARENT);
      RECT title{8, 6, client.right - 8, 30};
      DrawTextW(dc, data->caption.c_str(), -1, &title, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      RECT body{8, 34, client.right - 8, client.bottom - 44};
      DrawTextW(dc, data->text.c_str(), -1, &body, DT_WORDBREAK | DT_NOPREFIX);
      // Built from the same type as the stored rectangles, so index i names the same button in
      // both lists.
      auto labels = ButtonsOf(data->type);
      for (size_t i = 0; i < data->buttons.size(); ++i) {
        RECT r = data->buttons[i].second;
        auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RECT top{r.left, r.top, r.right, r.top + 1};
        FillRect(dc, &top, black);
        RECT left{r.left, r.top, r.left + 1, r.bottom};
        if (i > 0) FillRect(dc, &left, black);
        DrawTextW(dc, labels[i].second, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
      }
      EndPaint(h, &ps);
      return TRUE;
    }
    case WM_LBUTTONUP: {
      // The casts to SHORT keep the sign, so a release left of or above the client area gives
      // negative coordinates and hits no button.
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      for (auto& [id, r] : data->buttons)
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) EndDialog(h, id);
      return TRUE;
    }
    case WM_CHAR:
      // With Yes and No, Space gives IDYES and Escape IDNO; with OK alone, both give IDOK.
      if (wParam == u' ') EndDialog(h, data->buttons.front().first);
      if (wParam == 0x1B) EndDialog(h, data->buttons.back().first);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Says which key presses the loop in RunDialog drops; nothing else is done with them. Keys for
// windows outside the dialog pass through.
bool DialogConsumesKey(HWND dialog, const MSG& m) {
  if (m.message != WM_KEYDOWN || !IsDescendant(dialog, m.hwnd)) return false;
  switch (static_cast<int>(m.wParam)) {
    case VK_UP:
    case VK_DOWN:
    case VK_RETURN:
      return true;
    case VK_LEFT:
    case VK_RIGHT:
      // Edit controls keep left and right to move the caret.
      return !IsEditControl(m.hwnd);
    default:
      return false;
  }
}

bool ModalEnded() { return InnermostEnded(); }

}  // namespace wm

using namespace wm;

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
  if (!dialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return RunDialog(instance, *dialogTemplate, owner, proc, param, DialogWindowProc);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  // Only the integer id 101 is known; a pointer to a name string fails the first test.
  if (!IS_INTRESOURCE(templateName) || reinterpret_cast<uintptr_t>(templateName) != 101) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return RunDialog(instance, kEmptyForm, owner, proc, param, DialogWindowProc);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  WindowRec* w = Find(dialog);
  if (!w || !w->isDialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The window stays alive after this call, so the handler that made it can go on using it. A
  // second call before the loop looks replaces the result.
  w->dialogEnded = true;
  w->dialogResult = result;
  // The loop may be asleep waiting for input and would otherwise not notice the flag.
  if (S().backend) S().backend->wake();
  return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  MessageBoxData data{text ? text : u"", caption ? caption : u"Error", type, {}};
  const std::string& name = PlatformGetIdentity().name;
  // Written before the running check, so the text reaches stderr even when no box can be shown.
  std::fprintf(stderr, "%s%s%s: %s\n", name.c_str(), name.empty() ? "" : ": ", WideToUtf8(data.caption).c_str(),
               WideToUtf8(data.text).c_str());
  State& s = S();
  if (!s.running) return 0;
  int width = std::min(s.screen.width - 16, 360);
  int height = std::min(s.screen.height - 16, 180);
  // Converts pixels to dialog units, which RunDialog turns back. A 240x320 screen gives 224 by 180
  // pixels, or 112 by 90 units; odd sizes lose one pixel.
  DLGTEMPLATE t{WS_POPUP | WS_BORDER | DS_CENTER,           0, 0, 0, 0, static_cast<short>(width * 4 / kBaseUnitX),
                static_cast<short>(height * 8 / kBaseUnitY)};
  INT_PTR r = RunDialog(nullptr, t, owner, MessageBoxProc, reinterpret_cast<LPARAM>(&data), DialogWindowProc);
  // RunDialog's -1 for failure becomes 0, the value also returned when the platform isn't running.
  return r < 0 ? 0 : static_cast<int>(r);
}
