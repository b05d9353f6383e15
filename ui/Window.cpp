#include "ui/Window.h"

#include "platform/kernel/verify.h"

#include <cstring>

namespace {

int ButtonOf(UINT message) {
  switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return 1;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return 2;
    default:
      return 0;
  }
}

// Mouse coordinates are the 16-bit halves of lParam read as signed numbers: a window keeps the
// pointer while it is pressed, and a point left of or above it must not read as one far to the
// right or below.
int PointX(LPARAM lParam) { return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))); }
// For example, lParam 0xFFFB000A gives x = 10 and y = -5.
int PointY(LPARAM lParam) { return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))); }

}  // namespace

CWindow::CWindow() : window(nullptr), modal(0), classStyle(0), x(0), y(0), width(0), height(0) {
  std::memset(&dialogTemplate, 0, sizeof dialogTemplate);
}

// A derived object's own part is already gone here, so the WM_DESTROY sent by DestroyWindow
// reaches CWindow's OnDestroy, not an override. `window` is not cleared when Windows destroys the
// window, hence the IsWindow test.
CWindow::~CWindow() {
  if (window && IsWindow(window)) DestroyWindow(window);
}

void CWindow::OnPaint(HDC) {}
void CWindow::OnAfterPaint() {}
LRESULT CWindow::OnDrawItem(WPARAM, LPARAM) { return 0; }
// Zero tells Windows that the background still needs erasing. DefWindowProcW is not called, so an
// ordinary window is not filled with the class's white brush.
LRESULT CWindow::OnEraseBkgnd(HDC) { return 0; }
LRESULT CWindow::OnCtlColorBtn(WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, WM_CTLCOLORBTN, wParam, lParam);
}
void CWindow::OnClose() {}
void CWindow::OnDestroy() {}
void CWindow::OnDblClick(int) {}

// The button number indexes kUp, whose order must match ButtonOf. An override that does not call
// this drops the default action, such as the context menu message after a right-button release.
LRESULT CWindow::OnButtonUp(int button, int px, int py, WPARAM keyFlags) {
  static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  if (button < 0 || button > 2) return 0;
  return DefWindowProcW(window, kUp[button], keyFlags, static_cast<LPARAM>(px | (py << 16)));
}

LRESULT CWindow::OnButtonDown(int button, int px, int py, WPARAM keyFlags) {
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  if (button < 0 || button > 2) return 0;
  return DefWindowProcW(window, kDown[button], keyFlags, static_cast<LPARAM>(px | (py << 16)));
}

void CWindow::OnMouseMove(int, int, WPARAM) {}
LRESULT CWindow::OnMouseWheel(WORD, short, int, int) { return 0; }
void CWindow::OnCaptureChanged(LPARAM) {}
void CWindow::OnKeyUp(WPARAM, LPARAM) {}
void CWindow::OnKeyDown(WPARAM, LPARAM) {}
void CWindow::OnHotKey(WPARAM, LPARAM) {}
void CWindow::OnChar(WCHAR, LPARAM) {}
LRESULT CWindow::OnInitDialog(HWND) { return 1; }
LRESULT CWindow::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, WM_CREATE, wParam, lParam);
}
void CWindow::OnShowWindow(WPARAM) {}

// In a modal run, OK and Cancel close the dialog and their id becomes RunModal's result. An
// override that does not call this has to end the dialog itself.
void CWindow::OnCommand(WORD id, WORD, LPARAM) {
  if (modal && (id == IDOK || id == IDCANCEL)) EndDialog(window, id);
}

void CWindow::OnSysCommand(WPARAM wParam, int px, int py) {
  DefWindowProcW(window, WM_SYSCOMMAND, wParam, static_cast<LPARAM>(px | (py << 16)));
}

LRESULT CWindow::OnNotify(WPARAM, NMHDR*) { return 0; }
void CWindow::OnTimer(UINT_PTR) {}
void CWindow::OnSize(LPARAM, WPARAM) {}
// DefWindowProcW derives WM_SIZE and WM_MOVE from this message. An ordinary window answers it here
// without that call, so an override that wants OnSize to follow a resize must pass the message on;
// in a dialog the zero lets the default handling run.
LRESULT CWindow::OnWindowPosChanged(LPARAM) { return 0; }
LRESULT CWindow::OnActivate(WORD, WORD, LPARAM) { return 0; }
LRESULT CWindow::OnSetFocus(WPARAM wParam) { return DefWindowProcW(window, WM_SETFOCUS, wParam, 0); }
LRESULT CWindow::OnKillFocus(WPARAM wParam) { return DefWindowProcW(window, WM_KILLFOCUS, wParam, 0); }

// The messages both dispatch tables route alike; false for the others.
static bool DispatchShared(CWindow& w, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // Handlers without a return value answer with the zero set above. From a dialog procedure zero
  // means not handled, so there the default action still follows the handler.
  switch (message) {
    case WM_DESTROY:
      w.OnDestroy();
      return true;
    case WM_SIZE:
      w.OnSize(lParam, wParam);
      return true;
    case WM_PAINT: {
      // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT,
      // even if OnPaint draws nothing. OnAfterPaint follows EndPaint, when dc must no longer be
      // used.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      w.OnPaint(dc);
      EndPaint(hwnd, &ps);
      w.OnAfterPaint();
      return true;
    }
    case WM_CLOSE:
      w.OnClose();
      return true;
    case WM_ERASEBKGND:
      *result = w.OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
      return true;
    case WM_SHOWWINDOW:
      w.OnShowWindow(wParam);
      return true;
    case WM_WINDOWPOSCHANGED:
      *result = w.OnWindowPosChanged(lParam);
      return true;
    case WM_NOTIFY:
      *result = w.OnNotify(wParam, reinterpret_cast<NMHDR*>(lParam));
      return true;
    case WM_KEYDOWN:
      w.OnKeyDown(wParam, lParam);
      return true;
    case WM_KEYUP:
      w.OnKeyUp(wParam, lParam);
      return true;
    case WM_CHAR:
      w.OnChar(static_cast<WCHAR>(LOWORD(wParam)), lParam);
      return true;
    case WM_COMMAND:
      w.OnCommand(LOWORD(wParam), HIWORD(wParam), lParam);
      return true;
    case WM_SYSCOMMAND:
      w.OnSysCommand(wParam, PointX(lParam), PointY(lParam));
      return true;
    case WM_TIMER:
      w.OnTimer(wParam);
      return true;
    case WM_MOUSEMOVE:
      w.OnMouseMove(PointX(lParam), PointY(lParam), wParam);
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      *result = w.OnButtonDown(ButtonOf(message), PointX(lParam), PointY(lParam), wParam);
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      *result = w.OnButtonUp(ButtonOf(message), PointX(lParam), PointY(lParam), wParam);
      return true;
    // An ordinary window gets these only if its class style includes CS_DBLCLKS; otherwise the
    // second press arrives as another button-down.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      w.OnDblClick(ButtonOf(message));
      return true;
    // The wheel position is in screen coordinates, unlike the client coordinates of the moves and
    // buttons above. The delta is signed: 120 is one notch forward, -120 one notch back.
    case WM_MOUSEWHEEL:
      *result = w.OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), PointX(lParam), PointY(lParam));
      return true;
    case WM_HOTKEY:
      w.OnHotKey(wParam, lParam);
      return true;
    default:
      return false;
  }
}

// Focus messages, WM_DRAWITEM and WM_CTLCOLORBTN have no case here or in DispatchShared, so for an
// ordinary window they go to DefWindowProcW and their handlers are not called.
LRESULT CWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd, wParam, lParam);
    case WM_ACTIVATE:
      return OnActivate(LOWORD(wParam), HIWORD(wParam), lParam);
    case WM_CAPTURECHANGED:
      OnCaptureChanged(lParam);
      return 0;
    default:
      break;
  }
  LRESULT result;
  if (DispatchShared(*this, hwnd, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

INT_PTR CWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(hwnd);
    case WM_SETFOCUS:
      return OnSetFocus(wParam);
    case WM_KILLFOCUS:
      return OnKillFocus(wParam);
    case WM_DRAWITEM:
      return OnDrawItem(wParam, lParam);
    case WM_CTLCOLORBTN:
      return OnCtlColorBtn(wParam, lParam);
    default:
      break;
  }
  LRESULT result;
  if (DispatchShared(*this, hwnd, message, wParam, lParam, &result)) return result;
  return 0;  // the dialog manager's default handling
}

HWND CWindow::Create(HWND parent, LPCWSTR className, DWORD style, LPCWSTR title, int px, int py, int w, int h,
                     HMENU menu, UINT newClassStyle) {
  // Stored first because RegisterWindowClass reads it.
  classStyle = newClassStyle;
  RegisterWindowClass(className);
  HWND created =
      CreateWindowExW(0, className, title, style, px, py, w, h, parent, menu, GetModuleHandleW(nullptr), this);
  x = px;
  y = py;
  width = w;
  height = h;
  return created;
}

ATOM CWindow::RegisterWindowClass(LPCWSTR className) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  // The first registration of a name fixes its style: a later object passing another classStyle
  // with the same name still gets the first one.
  wc.style = classStyle;
  wc.lpfnWndProc = StaticWindowProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = className;
  const ATOM atom = RegisterClassW(&wc);
  // Every window registers its class again; when the class exists already, it keeps its own
  // icon and this one would be lost.
  if (!atom && wc.hIcon) DestroyIcon(wc.hIcon);
  return atom;
}

INT_PTR CWindow::RunModal(UINT dialogId, HWND parent) {
  // A second loop would take over `window` and leave the first loop's dialog without its object.
  VERIFY(!modal, "RunModal was called on a form whose modal loop is running");
  // Set before the dialog starts, because the DialogBox calls below return only when the dialog
  // has ended or failed to open, and OnCommand needs the flag meanwhile.
  modal = 1;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  INT_PTR result;
  if (dialogId != 0) {
    result =
        DialogBoxParamW(instance, MAKEINTRESOURCEW(dialogId), parent, StaticDialogProc, reinterpret_cast<LPARAM>(this));
  } else {
    dialogTemplate.style = WS_POPUP | DS_CENTER;
    result =
        DialogBoxIndirectParamW(instance, &dialogTemplate, parent, StaticDialogProc, reinterpret_cast<LPARAM>(this));
  }
  modal = 0;
  return result;
}

// EndDialog only marks the dialog for closing: the current handler finishes first, then RunModal
// returns `result`.
void CWindow::EndModal(INT_PTR result) { EndDialog(window, result); }

void CWindow::Redraw() {
  if (!IsWindow(window)) return;
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

void CWindow::Update() { UpdateWindow(window); }

void CWindow::Show(int command) { ShowWindow(window, command); }

void CWindow::MoveTo(int px, int py, int w, int h) {
  // OnWindowPosChanged can run inside this call, while x, y, width and height still hold the old
  // values.
  MoveWindow(window, px, py, w, h, TRUE);
  x = px;
  y = py;
  width = w;
  height = h;
}

// Measures the live window, borders included, so it also reflects resizing by the user, which the
// `width` member does not. Edges at 100 and 340 give 240; without a window the zeroed rectangle
// gives 0.
int CWindow::GetWidth() {
  RECT r{};
  GetWindowRect(window, &r);
  return r.right - r.left;
}

int CWindow::GetHeight() {
  RECT r{};
  GetWindowRect(window, &r);
  return r.bottom - r.top;
}

void CWindow::SetFocusTo() { SetFocus(window); }

LRESULT CWindow::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* object = cs ? static_cast<CWindow*>(cs->lpCreateParams) : nullptr;
    if (!object) return DefWindowProcW(hwnd, message, wParam, lParam);
    SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&StaticWindowProc));
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(object));
    object->window = hwnd;
    return object->WindowProc(hwnd, message, wParam, lParam);
  }
  // Messages that arrive before WM_CREATE, such as WM_NCCREATE, find no object yet and get the
  // default handling, so no virtual handler sees them.
  auto* object = reinterpret_cast<CWindow*>(GetWindowLongW(hwnd, GWL_USERDATA));
  if (object) return object->WindowProc(hwnd, message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

INT_PTR CWindow::StaticDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* object = reinterpret_cast<CWindow*>(GetWindowLongW(hwnd, DWL_USER));
  if (!object) {
    // Dialogs receive messages such as WM_SETFONT before WM_INITDIALOG; they are left to the
    // dialog manager. WM_INITDIALOG then brings RunModal's `this` in lParam, and `window` is set
    // before OnInitDialog runs.
    if (message != WM_INITDIALOG) return 0;
    SetWindowLongW(hwnd, DWL_USER, lParam);
    object = reinterpret_cast<CWindow*>(lParam);
    if (!object) return 0;
    object->window = hwnd;
  }
  if (hwnd == object->window) return object->DialogProc(hwnd, message, wParam, lParam);
  return 0;
}
