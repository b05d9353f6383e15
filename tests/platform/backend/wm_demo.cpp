// Opens the program's window on the sdl backend (or renders headless with --headless OUT.png)
// with a main window, a child and a modal dialog over them. A tap on the dialog ends it; closing
// the window quits. --seconds N quits after N seconds.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32.h"
#include "platform/wm/Headless.h"

namespace {

// main posts this instead of opening the dialog directly, so the dialog starts from a dispatched
// message, once both windows exist.
constexpr UINT kOpenDialog = WM_APP + 1;

void Fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// The rectangle is taken by value because DrawTextW wants a mutable one. DT_VCENTER works only
// together with DT_SINGLELINE, so the text must fit on one line.
void Text(HDC dc, const char16_t* text, RECT r, COLORREF color) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// A dialog procedure answers TRUE for a message it handled and FALSE to leave it to the dialog's
// default handling; it must not call DefWindowProcW as the window procedures below do.
INT_PTR DialogProc(HWND w, UINT m, WPARAM, LPARAM) {
  switch (m) {
    case WM_INITDIALOG: {
      int width = GetSystemMetrics(SM_CXSCREEN);
      SetWindowLongW(w, GWL_STYLE, GetWindowLongW(w, GWL_STYLE) | WS_BORDER);
      // Centred across the screen: on 480 pixels the dialog starts at 60 and is 360 wide, leaving
      // 60 on the right.
      MoveWindow(w, width / 8, 300, width * 3 / 4, 240, TRUE);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      Fill(dc, r, RGB(255, 200, 120));
      RECT title{0, 0, r.right, 60};
      Fill(dc, title, RGB(200, 90, 20));
      Text(dc, u"Modal dialog", title, RGB(255, 255, 255));
      RECT body{0, 60, r.right, r.bottom};
      Text(dc, u"Tap here to close", body, RGB(60, 30, 0));
      EndPaint(w, &ps);
      return TRUE;
    }
    case WM_LBUTTONUP:
      EndDialog(w, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT ChildProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    Fill(dc, r, RGB(40, 160, 90));
    Text(dc, u"child window", r, RGB(255, 255, 255));
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r;
      GetClientRect(w, &r);
      Fill(dc, r, RGB(230, 236, 245));
      RECT band{0, 0, r.right, 80};
      Fill(dc, band, RGB(0, 0, 128));
      Text(dc, u"Pelmora window system", band, RGB(255, 255, 255));
      EndPaint(w, &ps);
      return 0;
    }
    case kOpenDialog:
      // The call returns only after DialogProc has called EndDialog, so the dialog's messages run
      // nested inside this dispatch.
      DialogBoxParamW(nullptr, MAKEINTRESOURCEW(101), w, DialogProc, 0);
      return 0;
    case WM_TIMER:
    // Closing shares the timer's path: it ends the message loop without passing WM_CLOSE on to
    // DefWindowProcW, which would destroy the window.
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(w, m, wp, lp);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* png = nullptr;
  int seconds = 0;
  // The bound keeps argv[i + 1] a real argument, so an option given last without its value is
  // ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) png = argv[i + 1];
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  std::string error;
  bool started = png ? HeadlessStart(480, 800) : PlatformStart(BackendKind::sdl, 480, 800, &error);
  if (!started) {
    std::fprintf(stderr, "wm_demo: %s\n", error.c_str());
    return 1;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = u"DEMOWND";
  RegisterClassW(&wc);
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = u"DEMOCHILD";
  RegisterClassW(&wc);
  // WS_CLIPCHILDREN keeps MainProc's fill of the whole client area from painting over the child.
  HWND main = CreateWindowExW(0, u"DEMOWND", u"Pelmora", WS_VISIBLE | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  CreateWindowExW(0, u"DEMOCHILD", u"", WS_CHILD | WS_VISIBLE, 40, 120, 200, 120, main, nullptr, nullptr, nullptr);
  // With --seconds 5 the timer fires after 5000 ms. Zero, or text that atoi can't read, sets no
  // timer.
  if (seconds > 0) SetTimer(main, 1, static_cast<UINT>(seconds) * 1000, nullptr);
  PostMessageW(main, kOpenDialog, 0, 0);
  if (png) {
    // The picture is taken from the hook because at this point the dialog is only a queued message
    // and no loop has dispatched it.
    HeadlessSetIdleHook([&] {
      HeadlessSaveScreen(png);
      PostQuitMessage(0);
    });
  }
  MSG msg;
  // The comparison ends the loop on WM_QUIT, which gives 0, and also on an error, which gives -1
  // and would count as true by itself.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  PlatformStop();
  return 0;
}
