// The headless backend: an in-memory screen, input queued by the test driver, and a virtual
// clock that moves only when told to.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/backend/HeadlessBackend.h"
#include "platform/backend/WindowScale.h"

namespace {

struct Sleeper {
  uint64_t deadline = 0;
  bool asleep = false;
};

struct HeadlessState {
  std::mutex mutex;
  std::condition_variable wakeCv;     // the UI thread's wait
  std::condition_variable sleepCv;    // other threads' Sleep
  std::condition_variable arrivedCv;  // a thread went back to sleep
  std::deque<BackendEvent> events;
  uint64_t eventsQueued = 0;
  bool woken = false;
  bool open = false;
  std::map<std::thread::id, Sleeper> sleepers;
  void (*idleHook)() = nullptr;
};

// Never destroyed: threads that end after static destruction still reach it.
HeadlessState& State() {
  static HeadlessState& state = *new HeadlessState;
  return state;
}

std::atomic<uint64_t> clockMs{0};
std::atomic<int> presents{0};
std::atomic<int> raises{0};
std::atomic<bool> fullScreen{false};
std::atomic<bool> textInput{false};

// The screen in pixels; the window is as many points as it was opened with, `scaleFactor`
// pixels per point, and input arrives in points as on a high-density desktop.
int openWidth = 0;
int openHeight = 0;
int scaleFactor = 1;
WindowScale scale;

void PixelSize(int* width, int* height) {
  *width = openWidth;
  *height = openHeight;
}

// Input events in points to the window system's pixels.
void ToPixels(BackendEvent* event) {
  switch (event->type) {
    case BackendEvent::Type::pointerDown:
    case BackendEvent::Type::pointerUp:
    case BackendEvent::Type::pointerMove:
    case BackendEvent::Type::wheel:
      event->x = scale.PixelX(event->x);
      event->y = scale.PixelY(event->y);
      break;
    case BackendEvent::Type::resize:
      event->x = openWidth = event->x * scaleFactor;
      event->y = openHeight = event->y * scaleFactor;
      break;
    default:
      break;
  }
}

bool Open(int width, int height, const std::string&, std::string*) {
  openWidth = width * scaleFactor;
  openHeight = height * scaleFactor;
  scale = WindowScale::Of(width, height, openWidth, openHeight);
  HeadlessState& s = State();
  std::lock_guard lock(s.mutex);
  s.events.clear();
  s.woken = false;
  s.open = true;
  s.sleepers.clear();  // threads of an earlier run were released when it closed
  return true;
}

void Close() {
  HeadlessState& s = State();
  std::lock_guard lock(s.mutex);
  s.open = false;
  s.events.clear();
  s.idleHook = nullptr;
  s.sleepCv.notify_all();
}

bool Poll(BackendEvent* event) {
  HeadlessState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.events.empty()) return false;
  *event = std::move(s.events.front());
  s.events.pop_front();
  ToPixels(event);
  return true;
}

uint64_t Now() { return clockMs.load(); }

void Wait(uint32_t timeoutMs) {
  HeadlessState& s = State();
  void (*hook)() = nullptr;
  uint64_t queuedBefore = 0;
  {
    std::lock_guard lock(s.mutex);
    if (!s.events.empty() || s.woken) {
      s.woken = false;
      return;
    }
    hook = s.idleHook;
    queuedBefore = s.eventsQueued;
  }
  if (hook) {
    uint64_t clockBefore = clockMs.load();
    hook();
    std::lock_guard lock(s.mutex);
    if (clockMs.load() != clockBefore || s.eventsQueued != queuedBefore || s.woken || !s.events.empty()) {
      s.woken = false;
      return;
    }
  }
  uint64_t now = clockMs.load();
  uint64_t next = timeoutMs == INFINITE_WAIT ? UINT64_MAX : now + timeoutMs;
  next = std::min(next, HeadlessNextSleeper());
  if (next != UINT64_MAX) {
    HeadlessMoveClock(std::max(next, now));
    return;
  }
  std::unique_lock lock(s.mutex);
  if (hook) {
    // The hook gets another turn soon: it may be waiting for a state of its own.
    s.wakeCv.wait_for(lock, std::chrono::milliseconds(1), [&] { return s.woken || !s.events.empty() || !s.open; });
  } else {
    s.wakeCv.wait(lock, [&] { return s.woken || !s.events.empty() || !s.open; });
  }
  s.woken = false;
}

void Wake() {
  HeadlessState& s = State();
  std::lock_guard lock(s.mutex);
  s.woken = true;
  s.wakeCv.notify_all();
}

// Forgets a sleeping thread when it ends, so that moving the clock does not wait for a thread
// that will never sleep again.
struct SleeperExit {
  ~SleeperExit() {
    HeadlessState& s = State();
    std::lock_guard lock(s.mutex);
    s.sleepers.erase(std::this_thread::get_id());
    s.arrivedCv.notify_all();
  }
};

void SleepFor(uint32_t ms, bool uiThread) {
  HeadlessState& s = State();
  if (uiThread) {
    HeadlessMoveClock(clockMs.load() + ms);
    return;
  }
  std::unique_lock lock(s.mutex);
  if (!s.open) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  thread_local SleeperExit exitGuard;
  std::thread::id self = std::this_thread::get_id();
  uint64_t deadline = clockMs.load() + ms;
  s.sleepers[self] = Sleeper{deadline, true};
  s.arrivedCv.notify_all();
  s.sleepCv.wait(lock, [&] { return clockMs.load() >= deadline || !s.open; });
  if (auto it = s.sleepers.find(self); it != s.sleepers.end()) it->second.asleep = false;
}

void Present(const PixelPlane&) { presents.fetch_add(1); }
void SetFullScreen(bool on) { fullScreen = on; }
void SetTextInput(bool on) { textInput = on; }
void Raise() { raises.fetch_add(1); }

RECT textInputArea{};
void SetTextInputArea(int x, int y, int width, int height) { textInputArea = RECT{x, y, x + width, y + height}; }

std::string clipboard;
void SetClipboard(const std::string& text) { clipboard = text; }
std::string GetClipboard() { return clipboard; }

const BackendOps kHeadless = BACKEND_OPS("headless");

}  // namespace

const BackendOps* HeadlessBackend() { return &kHeadless; }

void HeadlessBackendSetWindowScale(int factor) { scaleFactor = std::max(1, factor); }

void HeadlessQueueEvent(const BackendEvent& event) {
  HeadlessState& s = State();
  std::lock_guard lock(s.mutex);
  s.events.push_back(event);
  ++s.eventsQueued;
  s.wakeCv.notify_all();
}

void HeadlessSetClock(uint64_t ms) { clockMs = ms; }

void HeadlessMoveClock(uint64_t ms) {
  HeadlessState& s = State();
  std::unique_lock lock(s.mutex);
  if (ms > clockMs.load()) clockMs = ms;
  uint64_t now = clockMs.load();
  s.sleepCv.notify_all();
  // A thread whose deadline has come runs until it sleeps again; one that never comes back
  // (it ended) is forgotten after a bounded real wait.
  auto due = [&] {
    for (auto& [id, sleeper] : s.sleepers)
      if (sleeper.deadline <= now) return true;
    return false;
  };
  if (!due()) return;
  auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  bool settled = s.arrivedCv.wait_until(lock, limit, [&] {
    for (auto& [id, sleeper] : s.sleepers)
      if (!sleeper.asleep || sleeper.deadline <= now) return false;
    return true;
  });
  if (!settled) {
    std::erase_if(s.sleepers, [&](const auto& entry) { return !entry.second.asleep || entry.second.deadline <= now; });
  }
}

int HeadlessSleepers() {
  HeadlessState& s = State();
  std::lock_guard lock(s.mutex);
  int n = 0;
  for (auto& [id, sleeper] : s.sleepers) n += sleeper.asleep ? 1 : 0;
  return n;
}

uint64_t HeadlessNextSleeper() {
  HeadlessState& s = State();
  std::lock_guard lock(s.mutex);
  uint64_t next = UINT64_MAX;
  for (auto& [id, sleeper] : s.sleepers)
    if (sleeper.asleep) next = std::min(next, sleeper.deadline);
  return next;
}

void HeadlessBackendSetIdleHook(void (*hook)()) {
  HeadlessState& s = State();
  std::lock_guard lock(s.mutex);
  s.idleHook = hook;
}

int HeadlessBackendPresents() { return presents.load(); }
bool HeadlessBackendFullScreen() { return fullScreen.load(); }
bool HeadlessBackendTextInput() { return textInput.load(); }
RECT HeadlessBackendTextInputArea() { return textInputArea; }
int HeadlessBackendRaises() { return raises.load(); }

void HeadlessBackendResetRecords() {
  presents = 0;
  raises = 0;
  fullScreen = false;
  textInput = false;
  textInputArea = RECT{};
  clipboard.clear();
}
