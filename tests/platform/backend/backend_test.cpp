// The backends: the screen saved as PNG, the sdl backend failing cleanly without a display and
// running on SDL's dummy driver, and the virtual local time of the headless one.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "platform/backend/Presentation.h"
#include "platform/win32.h"
#include "platform/wm/Headless.h"
#include "tests/support/TempDir.h"

namespace {

LRESULT Painted(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT left{0, 0, 20, 10};
    HBRUSH red = CreateSolidBrush(RGB(200, 10, 30));
    FillRect(dc, &left, red);
    DeleteObject(red);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

void RegisterPainted() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Painted;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = u"PAINTED";
  RegisterClassW(&wc);
}

TEST(Headless, SavesTheScreenAsPng) {
  ASSERT_TRUE(HeadlessStart(40, 30));
  RegisterPainted();
  CreateWindowExW(0, u"PAINTED", u"", WS_VISIBLE, 0, 0, 40, 20, nullptr, nullptr, nullptr, nullptr);
  HeadlessPump();
  TempDir dir;
  const std::string path = dir.Path("screen.png");
  ASSERT_TRUE(HeadlessSaveScreen(path));
  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->w, 40);
  EXPECT_EQ(rgb->h, 30);
  auto at = [&](int x, int y) { return static_cast<uint32_t*>(rgb->pixels)[y * rgb->pitch / 4 + x] & 0xFFFFFF; };
  EXPECT_EQ(at(5, 5), 0xC80A1Eu);   // painted
  EXPECT_EQ(at(30, 5), 0xFFFFFFu);  // the class brush
  EXPECT_EQ(at(5, 25), 0x000000u);  // no window there
  SDL_FreeSurface(rgb);
  SDL_FreeSurface(loaded);
  EXPECT_FALSE(HeadlessSaveScreen("/nonexistent-folder/x.png"));
  HeadlessStop();
}

TEST(Headless, LocalTimeMovesWithTheVirtualClock) {
  ASSERT_TRUE(HeadlessStart(40, 30));
  HeadlessSetLocalTime(SYSTEMTIME{2008, 3, 0, 12, 23, 59, 30, 0});  // Wednesday
  struct Step {
    DWORD advance;
    WORD day, dayOfWeek, hour, minute, second;
  };
  const Step steps[] = {
      {0, 12, 3, 23, 59, 30}, {29000, 12, 3, 23, 59, 59}, {1000, 13, 4, 0, 0, 0}, {3600000, 13, 4, 1, 0, 0}};
  for (const Step& s : steps) {
    HeadlessAdvance(s.advance);
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_EQ(t.wDay, s.day);
    EXPECT_EQ(t.wDayOfWeek, s.dayOfWeek);
    EXPECT_EQ(t.wHour, s.hour);
    EXPECT_EQ(t.wMinute, s.minute);
    EXPECT_EQ(t.wSecond, s.second);
  }
  HeadlessStop();
}

TEST(Sdl, FailsCleanlyWithoutADisplay) {
  const char* saved = std::getenv("SDL_VIDEODRIVER");
  std::string keep = saved ? saved : "";
  setenv("SDL_VIDEODRIVER", "no-such-display", 1);
  std::string error;
  EXPECT_FALSE(PlatformStart(BackendKind::sdl, 480, 800, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(PlatformRunning());
  if (saved)
    setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  // The headless backend still starts afterwards.
  EXPECT_TRUE(HeadlessStart(10, 10));
  HeadlessStop();
}

TEST(Sdl, RunsOnTheDummyDriver) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  ASSERT_TRUE(PlatformStart(BackendKind::sdl, 480, 800, &error)) << error;
  EXPECT_EQ(PlatformBackend(), BackendKind::sdl);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
  RegisterPainted();
  HWND w = CreateWindowExW(0, u"PAINTED", u"", WS_VISIBLE, 0, 0, 480, 800, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  DWORD start = GetTickCount();
  SetTimer(w, 1, 20, nullptr);
  MSG msg;
  int timers = 0;
  while (timers < 2 && GetMessageW(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER) ++timers;
    DispatchMessageW(&msg);
  }
  EXPECT_GE(GetTickCount() - start, 40u);  // the real clock
  // A post from another thread wakes a loop that has nothing else to wait for.
  KillTimer(w, 1);
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessageW(w, WM_APP, 42, 0);
  });
  while (GetMessageW(&msg, nullptr, 0, 0) && msg.message != WM_APP) DispatchMessageW(&msg);
  poster.join();
  EXPECT_EQ(msg.wParam, 42u);
  PlatformStop();
  EXPECT_FALSE(PlatformRunning());
}

// The backend's SDL window: the one window of this process.
SDL_Window* BackendWindow() {
  for (Uint32 id = 1; id < 1000; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

// The window system hands the identity's title to the backend, which titles its window with it.
TEST(Sdl, TheWindowIsTitledByTheIdentity) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_TRUE(PlatformSetIdentity({u"TITLETESTWND", u"Z\u00FCrich Kalender", "titletest"}));
  std::string error;
  ASSERT_TRUE(PlatformStart(BackendKind::sdl, 240, 320, &error)) << error;
  SDL_Window* window = BackendWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Z\xC3\xBCrich Kalender");
  PlatformStop();
}

// Both presentation paths show the composed screen. SDL's dummy driver has a window surface and
// no OpenGL, so on its own the backend takes the surface; asked for the renderer it gets SDL's
// software renderer, which draws into that same surface, where the picture is read back.
TEST(Sdl, PresentsThroughTheChosenPath) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const struct {
    PresentationRequest request;
    PresentationPath path;
  } cases[] = {
      {PresentationRequest::automatic, PresentationPath::windowSurface},
      {PresentationRequest::windowSurface, PresentationPath::windowSurface},
      {PresentationRequest::renderer, PresentationPath::renderer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.request));
    SetPresentationRequest(c.request, "the test");
    std::string error;
    ASSERT_TRUE(PlatformStart(BackendKind::sdl, 240, 320, &error)) << error;
    EXPECT_TRUE(CurrentPresentation().decided);
    EXPECT_EQ(CurrentPresentation().path, c.path) << CurrentPresentation().reason;
    RegisterPainted();
    HWND w = CreateWindowExW(0, u"PAINTED", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    UpdateWindow(w);
    SDL_Window* window = BackendWindow();
    ASSERT_NE(window, nullptr);
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->w, 240);
    auto at = [&](int x, int y) {
      Uint32 pixel = 0;
      std::memcpy(&pixel, static_cast<Uint8*>(shown->pixels) + y * shown->pitch + x * shown->format->BytesPerPixel,
                  shown->format->BytesPerPixel);
      Uint8 r, g, b;
      SDL_GetRGB(pixel, shown->format, &r, &g, &b);
      return (r << 16) | (g << 8) | b;
    };
    EXPECT_EQ(at(5, 5), 0xC80A1E);   // painted
    EXPECT_EQ(at(40, 5), 0xFFFFFF);  // the class brush
    PlatformStop();
  }
  SetPresentationRequest(PresentationRequest::automatic, "");
}

// A post that lands while the loop takes the display's events (made here from an event watch
// as SDL pumps them, where another thread's post may land) still wakes the loop's wait.
TEST(Sdl, PostDuringTheEventPumpWakesTheLoop) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  ASSERT_TRUE(PlatformStart(BackendKind::sdl, 64, 64, &error)) << error;
  static std::atomic<bool> armed{false};
  SDL_EventFilter watch = [](void*, SDL_Event* e) {
    if (e->type == SDL_POLLSENTINEL && armed.exchange(false)) PostMessageW(nullptr, WM_APP, 7, 0);
    return 1;
  };
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {  // the first frame and its window events
  }
  SDL_AddEventWatch(watch, nullptr);
  armed = true;
  // A hung wait is woken after a while, so the test fails instead of blocking.
  std::atomic<bool> rescued{false};
  std::atomic<bool> done{false};
  std::thread rescuer([&] {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!done) {
      rescued = true;
      PostMessageW(nullptr, WM_APP + 1, 0, 0);
    }
  });
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  done = true;
  rescuer.join();
  SDL_DelEventWatch(watch, nullptr);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(rescued.load()) << "the post waited for an unrelated wake-up";
  PlatformStop();
}

}  // namespace
