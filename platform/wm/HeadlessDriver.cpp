// The test driver of the headless backend (platform/wm/Headless.h).

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/backend/HeadlessBackend.h"
#include "platform/wm/Headless.h"
#include "platform/wm/WmInternal.h"

using namespace wm;

namespace {

// Turns test calls into backend events, clock moves and reads of the composed screen. Input
// functions fill a BackendEvent and hand it to HeadlessQueueEvent, so windows see nothing until
// messages are pumped. HeadlessAdvance alternates clock steps with PumpUntilIdle, while
// HeadlessPump runs PumpUntilIdle alone. The screen readers share ComposedScreen, which composes
// first when the screen is dirty. The last start's size and tick are kept here so that
// HeadlessReset can repeat it.
int startWidth = 480;
int startHeight = 800;
DWORD startTickValue = 100000;
std::function<void()> idleHook;
std::atomic<int> lastSipState{-1};  // any thread may raise or lower the input panel

// This one function is registered at each start and looks up idleHook on every call, so
// HeadlessSetIdleHook can change or clear the hook without registering again.
void IdleTrampoline() {
  if (idleHook) {
    std::function<void()> hook = idleHook;  // the hook may replace itself
    hook();
  }
}

struct Watchdog {
  std::mutex mutex;
  std::condition_variable cv;
  // Raised by each HeadlessSetWatchdog call; a waiting thread whose own number no longer matches
  // returns without aborting.
  uint64_t generation = 0;
};

Watchdog& Dog() {
  static Watchdog* dog = new Watchdog;  // outlives static destruction: its thread may still wait
  return *dog;
}

void Queue(BackendEvent::Type type, int x, int y, int button = 0) {
  BackendEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.button = button;
  HeadlessQueueEvent(e);
}

void QueueKey(BackendEvent::Type type, int key) {
  BackendEvent e;
  e.type = type;
  e.key = key;
  HeadlessQueueEvent(e);
}

// Null while the platform is stopped or has no screen backing; the callers turn that into
// 0xFFFFFFFF, false or a zero size.
const PixelPlane* ComposedScreen() {
  State& s = S();
  if (!s.running || !s.screenBacking) return nullptr;
  if (s.screenDirty) ComposeScreen();  // otherwise the screen holds the last presented composition
  return &s.screenBacking->plane;
}

}  // namespace

bool HeadlessStart(int width, int height, DWORD startTick) {
  if (PlatformRunning()) return false;
  startWidth = width;
  startHeight = height;
  startTickValue = startTick;
  // Set before PlatformStart, so that whatever the start reads from the clock already sees
  // startTick.
  HeadlessSetClock(startTick);
  std::string error;
  if (!PlatformStart(BackendKind::headless, width, height, &error)) {
    std::fprintf(stderr, "headless start: %s\n", error.c_str());
    return false;
  }
  HeadlessBackendSetIdleHook(IdleTrampoline);
  return true;
}

void HeadlessStop() {
  // Cleared first, so that a message loop entered while windows are being destroyed finds no hook
  // to call.
  idleHook = nullptr;
  if (PlatformRunning() && PlatformBackend() == BackendKind::headless) PlatformStop();
  lastSipState = -1;
  HeadlessBackendResetRecords();
}

void HeadlessReset() {
  // The stop also drops the idle hook and the set local time, so a test must set them again after
  // a reset.
  HeadlessStop();
  HeadlessStart(startWidth, startHeight, startTickValue);
}

void HeadlessSetWindowScale(int factor) { HeadlessBackendSetWindowScale(factor); }

void HeadlessPointerDown(int x, int y, int button) { Queue(BackendEvent::Type::pointerDown, x, y, button); }
void HeadlessPointerMove(int x, int y) { Queue(BackendEvent::Type::pointerMove, x, y); }
void HeadlessPointerUp(int x, int y, int button) { Queue(BackendEvent::Type::pointerUp, x, y, button); }

void HeadlessTap(int x, int y) {
  HeadlessPointerDown(x, y);
  HeadlessPointerUp(x, y);
}

void HeadlessWheel(int x, int y, int notches, WheelModifier modifier) {
  BackendEvent e;
  e.type = BackendEvent::Type::wheel;
  e.x = x;
  e.y = y;
  e.wheel = notches;
  e.shift = modifier == WheelModifier::shift;
  HeadlessQueueEvent(e);
}

void HeadlessKeyDown(int virtualKey) { QueueKey(BackendEvent::Type::keyDown, virtualKey); }
void HeadlessKeyUp(int virtualKey) { QueueKey(BackendEvent::Type::keyUp, virtualKey); }

void HeadlessKeyPress(int virtualKey) {
  HeadlessKeyDown(virtualKey);
  HeadlessKeyUp(virtualKey);
}

void HeadlessType(const char16_t* text) {
  // An empty commit queues nothing and so cannot end a composition; HeadlessCompose with empty
  // text does that.
  if (!text || !*text) return;
  BackendEvent e;
  e.type = BackendEvent::Type::text;
  e.text = text;
  HeadlessQueueEvent(e);
}

void HeadlessCompose(const char16_t* text, int cursor) {
  BackendEvent e;
  e.type = BackendEvent::Type::compose;
  e.text = text ? text : u"";
  // u"abc" with cursor -1 gives 3, the end of the text. A cursor past the end is clamped later, in
  // ProcessBackendEvent.
  e.cursor = cursor < 0 ? static_cast<int>(e.text.size()) : cursor;
  HeadlessQueueEvent(e);
}

void HeadlessResizeScreen(int width, int height) {
  BackendEvent e;
  e.type = BackendEvent::Type::resize;
  // A resize event carries the new width and height in x and y.
  e.x = width;
  e.y = height;
  HeadlessQueueEvent(e);
}

void HeadlessPump() { PumpUntilIdle(); }

void HeadlessAdvance(DWORD ms) {
  State& s = S();
  if (!s.running) return;
  uint64_t target = Now() + ms;
  PumpUntilIdle();
  while (s.running && !s.quitPending) {
    // From 1000 with ms 50 and a timer due at 1020, 1040 and 1060, the clock stops at 1020 and
    // 1040; 1060 lies past the target, so the loop ends and the clock goes to 1050.
    uint64_t next = std::min(NextTimerDue(), HeadlessNextSleeper());
    if (next > target) break;
    // A due time already in the past must not turn the clock back.
    HeadlessMoveClock(std::max(next, Now()));
    PumpUntilIdle();
  }
  HeadlessMoveClock(target);
  PumpUntilIdle();
}

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days, as GetTickCount does.
DWORD HeadlessNow() { return static_cast<DWORD>(Now()); }

int HeadlessSleepingThreads() { return HeadlessSleepers(); }

void HeadlessSetLocalTime(const SYSTEMTIME& now) {
  State& s = S();
  std::tm t{};
  t.tm_year = now.wYear - 1900;
  t.tm_mon = now.wMonth - 1;
  t.tm_mday = now.wDay;
  t.tm_hour = now.wHour;
  t.tm_min = now.wMinute;
  t.tm_sec = now.wSecond;
  // timegm takes the fields as UTC, so the host's time zone and daylight saving rules do not shift
  // the time that was set.
  s.localTimeBase = static_cast<int64_t>(timegm(&t)) * 1000 + now.wMilliseconds;
  s.localTimeSetAt = Now();
  s.hasLocalTime = true;
}

void HeadlessSetIdleHook(std::function<void()> hook) { idleHook = std::move(hook); }

bool HeadlessQuitPending(int* exitCode) {
  State& s = S();
  if (s.quitPending && exitCode) *exitCode = s.quitCode;
  return s.quitPending;
}

void HeadlessSetWatchdog(unsigned seconds) {
  Watchdog& dog = Dog();
  uint64_t mine;
  {
    std::lock_guard lock(dog.mutex);
    mine = ++dog.generation;
  }
  // Wakes the earlier watchdog threads, which find a newer generation and return; for 0 seconds
  // this is the whole cancellation.
  dog.cv.notify_all();
  if (seconds == 0) return;
  std::thread([&dog, mine, seconds] {
    std::unique_lock lock(dog.mutex);
    // The predicate is tested before waiting, so a thread replaced before it got the lock returns
    // at once.
    if (dog.cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return dog.generation != mine; })) return;
    std::fprintf(stderr, "headless watchdog: still running after %u s, aborting\n", seconds);
    std::abort();
  }).detach();
}

COLORREF HeadlessScreenPixel(int x, int y) {
  const PixelPlane* p = ComposedScreen();
  // RGB leaves the top byte zero, so 0xFFFFFFFF cannot be mistaken for a real pixel.
  if (!p || x < 0 || y < 0 || x >= p->width || y >= p->height) return 0xFFFFFFFF;
  uint32_t v = p->pixels[static_cast<size_t>(y) * p->stride + x];
  // Red and blue change places: the pixel 0x00102030 becomes the COLORREF 0x00302010.
  return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

bool HeadlessSaveScreen(const std::string& path) {
  const PixelPlane* p = ComposedScreen();
  if (!p) {
    std::fprintf(stderr, "headless: no screen to save\n");
    return false;
  }
  std::string error;
  if (!WritePng(path, p->pixels, p->width, p->height, p->stride, &error)) {
    std::fprintf(stderr, "headless: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

const uint32_t* HeadlessScreenPixels(int* width, int* height) {
  const PixelPlane* p = ComposedScreen();
  if (width) *width = p ? p->width : 0;
  if (height) *height = p ? p->height : 0;
  return p ? p->pixels : nullptr;
}

int HeadlessPresentCount() { return HeadlessBackendPresents(); }
int HeadlessSipState() { return lastSipState; }
void HeadlessRecordSipState(int state) { lastSipState = state; }
bool HeadlessTextInputActive() { return HeadlessBackendTextInput(); }
RECT HeadlessTextInputArea() { return HeadlessBackendTextInputArea(); }
bool HeadlessFullScreen() { return HeadlessBackendFullScreen(); }
int HeadlessRaiseCount() { return HeadlessBackendRaises(); }
