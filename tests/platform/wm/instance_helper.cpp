// One process of the single-instance test.
// Both run under the identity of a made-up program ("TESTAPPWND", "Test App", "testapp").
//   first N GRACE_MS: makes the program's main window, prints "ready", runs the loop until N
//                     raise requests have come plus GRACE_MS, then prints "raised <count>".
//   second [N]:       finds the running instance, posts it WM_APP + 5 with wParam N when given,
//                     and raises it as the program's entry point does; exits 0, or 2 when none
//                     is found. The first prints "posted <wParam>" for each such message.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/win32.h"
#include "platform/wm/Headless.h"

namespace {

LRESULT MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_APP + 5) {
    std::printf("posted %llu\n", static_cast<unsigned long long>(wp));
    std::fflush(stdout);
    return 0;
  }
  if (m == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

int First(int expected, int graceMs) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = u"TESTAPPWND";
  RegisterClassW(&wc);
  HWND main =
      CreateWindowExW(0, u"TESTAPPWND", u"Test App", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  if (!main) return 4;
  std::printf("ready\n");
  std::fflush(stdout);
  std::thread watcher([&] {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (HeadlessRaiseCount() < expected && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(graceMs));
    PostMessageW(main, WM_CLOSE, 0, 0);
  });
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  watcher.join();
  std::printf("raised %d\n", HeadlessRaiseCount());
  std::fflush(stdout);
  return 0;
}

int Second(const char* posted) {
  HWND found = FindWindowW(u"TESTAPPWND", u"Test App");
  if (!found) return 2;
  if (posted && !PostMessageW(found, WM_APP + 5, std::strtoull(posted, nullptr, 10), 0)) return 3;
  ShowWindow(found, SW_MAXIMIZE);
  BringWindowToTop(found);
  SetForegroundWindow(found);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!PlatformSetIdentity({u"TESTAPPWND", u"Test App", "testapp"}) || !HeadlessStart(240, 320)) return 5;
  int code = 6;
  if (argc >= 4 && std::strcmp(argv[1], "first") == 0)
    code = First(std::atoi(argv[2]), std::atoi(argv[3]));
  else if (argc >= 2 && std::strcmp(argv[1], "second") == 0)
    code = Second(argc >= 3 ? argv[2] : nullptr);
  HeadlessStop();
  return code;
}
