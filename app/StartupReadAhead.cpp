#include "app/StartupReadAhead.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

#include "app/DisplaySetup.h"
#include "calendar/CalendarCtrl.h"
#include "pim/store/VdirStore.h"
#include "platform/win32.h"

namespace {

// The build's threads give way to the window's: at the same priority each parsing thread gets
// as much of the cores as the window's thread, and a slide's frames wait their turn. Each thread
// lowers its own (a thread's priority is its own on Linux, and threads it starts inherit it);
// the build's threads end with the build.
constexpr int kBuildNice = 10;

void GiveWayToTheWindow() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBuildNice);
}

}  // namespace

CStartupReadAhead::~CStartupReadAhead() {
  if (fonts.valid()) fonts.wait();
  if (store.valid()) store.wait();
}

void CStartupReadAhead::Start(int year, int month) {
  if (fonts.valid() || store.valid()) return;
  if (year == 0 || month < 1 || month > 12) {
    // Today, as the calendar takes it when it is given no date.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    year = now.wYear;
    month = now.wMonth;
  }
  result.year = year;
  result.month = month;
  fonts = std::async(std::launch::async, UseShippedFonts);
  store = std::async(std::launch::async, [this] { ReadStore(); });
}

void CStartupReadAhead::OnParsed(size_t parsed, size_t total) {
  filesParsed = parsed;
  filesTotal = total;
  bool behind = false;
  bool building = false;
  {
    std::lock_guard lock(mutex);
    if (phase == Phase::reading && total >= buildBehindFiles) {
      phase = Phase::building;
      behind = true;
    }
    building = phase == Phase::building;
    if (building) PostLocked(progressMessage);
  }
  if (behind) {
    phaseChanged.notify_all();
    if (buildHold) buildHold();
  }
  if (building) GiveWayToTheWindow();
}

void CStartupReadAhead::ReadStore() {
  SetStoreScanProgress([this](size_t parsed, size_t total) { OnParsed(parsed, total); });
  auto session = std::make_unique<CPimSession>();
  SetStoreScanProgress(nullptr);
  {
    std::unique_lock lock(mutex);
    if (phase == Phase::reading) {
      lock.unlock();
      CCalendarCtrl::ReadMonthItems(*session, result.year, result.month, result.appointments, result.tasks);
      result.session = std::move(session);
      lock.lock();
      phase = Phase::done;
      lock.unlock();
      phaseChanged.notify_all();
      return;
    }
  }
  // The build keeps every file it parsed; the index it wrote serves the window from a few mapped
  // pages instead. No other session is logged on meanwhile.
  GiveWayToTheWindow();
  const bool usable = session->IsLoggedOn() != 0;
  session.reset();
  ReleaseStoreCache();
  malloc_trim(0);
  if (usable) session = std::make_unique<CPimSession>();
  std::lock_guard lock(mutex);
  built = std::move(session);
  phase = Phase::done;
  PostLocked(readyMessage);
}

void CStartupReadAhead::PostLocked(UINT message) {
  if (!window) return;
  if (message == readyMessage) {
    PostMessageW(window, message, 0, 0);
    return;
  }
  const int percent = BuildPercent();
  if (percent == percentPosted) return;
  if (progressPosted.exchange(true)) return;
  percentPosted = percent;
  PostMessageW(window, message, 0, 0);
}

StartupReadAheadResult CStartupReadAhead::Take() {
  if (fonts.valid()) fonts.get();
  if (!store.valid()) return std::move(result);
  {
    std::unique_lock lock(mutex);
    phaseChanged.wait(lock, [this] { return phase != Phase::reading; });
    if (phase == Phase::building) {
      StartupReadAheadResult building;
      building.building = true;
      building.year = result.year;
      building.month = result.month;
      return building;
    }
  }
  store.get();
  return std::move(result);
}

void CStartupReadAhead::NotifyWindow(HWND target, UINT progress, UINT ready) {
  std::lock_guard lock(mutex);
  window = target;
  progressMessage = progress;
  readyMessage = ready;
  if (phase == Phase::done) PostLocked(readyMessage);
}

int CStartupReadAhead::BuildPercent() const {
  const size_t total = filesTotal;
  const size_t parsed = filesParsed;
  if (total > 0 && parsed >= total) return -1;
  return total ? static_cast<int>(parsed * 100 / total) : 0;
}

std::unique_ptr<CPimSession> CStartupReadAhead::TakeBuiltSession() {
  {
    std::lock_guard lock(mutex);
    if (phase != Phase::done) return nullptr;
  }
  if (store.valid()) store.get();
  return std::move(built);
}
