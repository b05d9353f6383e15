#pragma once
// CStartupReadAhead: what the first frame needs from the disk, read on two threads of its own
// while the main thread opens the display: the font configuration with the shipped aliases on
// one, a logged-on store session and the items of the month the calendar opens on on the other.
// Opening an X11 or Wayland display and reading a large store each take tens of milliseconds;
// side by side, the user waits for the longest only.
//
// A store read that must parse many files (the first start on a large store, with no index yet)
// takes seconds: then the start waits no longer for it. The window shows the month without its
// items, the thread goes on building the index, lets go of the parsed files and logs a session
// on to the index it wrote, and tells the window, which takes that session over.
//
// Between Start and Take nothing else may set up fonts or use the store, nor after a Take that
// left the store building until the session is taken; the store settings (the command line's
// and config.ini's) must be applied before Start.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "pim/PimRecords.h"
#include "pim/PimSession.h"
#include "platform/types.h"

struct StartupReadAheadResult {
  std::unique_ptr<CPimSession> session;  // null when Start was not called, or while building
  bool building = false;                 // the store is still being read: see TakeBuiltSession
  int year = 0;                          // the month read, 1-12
  int month = 0;
  AppointmentList appointments;
  TaskList tasks;
};

class CStartupReadAhead {
 public:
  // A read that parses at least this many files goes on behind the first frame. A warm start
  // parses the few files changed since the index was written; 2,000 take under a tenth of a
  // second on two cores (a whole first start on 110,000 files takes some 5 s).
  static constexpr size_t kBuildBehindFiles = 2000;

  CStartupReadAhead() = default;
  ~CStartupReadAhead();  // waits for the threads
  CStartupReadAhead(const CStartupReadAhead&) = delete;
  CStartupReadAhead& operator=(const CStartupReadAhead&) = delete;

  // Starts the threads for the month of year/month, or today's month when year is 0.
  void Start(int year, int month);
  // Waits for the fonts, and for the store until it is read or found to need a build; hands
  // over what was read then (an empty result when the threads never started). Once only.
  StartupReadAheadResult Take();

  // While building: `window` gets `progressMessage` as the build moves on (one waiting at a
  // time, see ProgressTaken), and `readyMessage` once the built session can be taken (at once
  // when it already can). A null window posts nothing more. Any thread.
  void NotifyWindow(HWND window, UINT progressMessage, UINT readyMessage);
  // The window took the progress message: the next step posts again.
  void ProgressTaken() { progressPosted = false; }
  // How far the build got: the share of the files parsed (0-100), or -1 once every file is
  // parsed and the index is being written.
  int BuildPercent() const;
  // After the ready message: the session on the built index; null before, or when the store
  // could not be read after all (then also on a second call).
  std::unique_ptr<CPimSession> TakeBuiltSession();

  // Tests: the file count from which the read goes on behind the first frame, and a call made
  // on the building thread once the window may go on, which the build waits for.
  void SetBuildBehindFilesForTesting(size_t files) { buildBehindFiles = files; }
  void SetBuildHoldForTesting(std::function<void()> hold) { buildHold = std::move(hold); }

 private:
  enum class Phase { reading, building, done };
  void OnParsed(size_t parsed, size_t total);
  void ReadStore();
  void PostLocked(UINT message);

  std::future<void> fonts;
  std::future<void> store;
  StartupReadAheadResult result;
  size_t buildBehindFiles = kBuildBehindFiles;
  std::function<void()> buildHold;

  std::mutex mutex;  // guards what follows
  std::condition_variable phaseChanged;
  Phase phase = Phase::reading;
  std::unique_ptr<CPimSession> built;
  HWND window = nullptr;
  UINT progressMessage = 0;
  UINT readyMessage = 0;

  std::atomic<size_t> filesParsed{0};
  std::atomic<size_t> filesTotal{0};
  std::atomic<int> percentPosted{-2};
  std::atomic<bool> progressPosted{false};
};
