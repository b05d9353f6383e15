#pragma once
// CSyncRunner: runs the configured sync command (vdirsyncer, typically) beside the calendar.
// One run at a time, on a thread of its own: asked for at once (after the first frame), after
// the program's own writes (not sooner than `gap` after the previous start, writes in between
// gathered into one run) and every `interval`. The command is split into words and run
// without a shell, with the store's folder in PELMORA_STORE; its output goes to a log file of
// which the last `logLimit` bytes are kept. A run that exits non-zero, cannot start, takes
// longer than `timeLimit` or writes more than `outputLimit` bytes (then it is stopped) counts
// as failed.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandWords.h"

struct SyncRunnerOptions {
  std::string command;    // as configured; split by SplitCommandWords
  std::string storePath;  // passed as PELMORA_STORE
  std::string logPath;
  std::chrono::milliseconds interval{0};  // 0: no runs on a clock
  std::chrono::milliseconds gap{2000};
  std::chrono::milliseconds timeLimit{5 * 60 * 1000};
  size_t logLimit = 100 * 1024;
  size_t outputLimit = 1024 * 1024;  // of one run, stdout and stderr together
};

// What the About box and the status strip show.
struct SyncStatus {
  bool configured = false;
  bool running = false;
  bool lastRunFailed = false;
  time_t lastSuccess = 0;  // 0: none yet
  std::string lastError;   // one line of the last failed run
  int runsStarted = 0;
};

// sync.log in the program's state folder; empty when there is none.
std::string DefaultSyncLogPath();

class CSyncRunner {
 public:
  // `onStatusChange` runs on the runner's thread whenever a run starts or ends.
  CSyncRunner(SyncRunnerOptions options, std::function<void()> onStatusChange);
  // Stops a run that is going (SIGTERM to its process group, SIGKILL two seconds later).
  ~CSyncRunner();
  CSyncRunner(const CSyncRunner&) = delete;
  CSyncRunner& operator=(const CSyncRunner&) = delete;

  // A run as soon as none is going.
  void RunSoon();
  // The program wrote the store: a run once `gap` has passed since the last start.
  void NoteOwnWrite();

  SyncStatus Status() const;

 private:
  using Clock = std::chrono::steady_clock;
  enum class Outcome { ok, failed, stopped };

  void Loop();
  // Runs the command once to its end (or its stop); fills *errorLine when it failed.
  Outcome RunOnce(std::string* errorLine);
  void FinishRun(Outcome outcome, const std::string& errorLine);

  SyncRunnerOptions options;
  std::function<void()> onStatusChange;
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool quitting = false;
  bool pending = false;
  Clock::time_point due;           // of the pending run
  Clock::time_point lastStart;     // of the last run, when status.runsStarted > 0
  Clock::time_point nextInterval;  // when interval > 0
  SyncStatus status;
  int stopFd = -1;  // an eventfd that ends a run early when the runner goes
  std::thread thread;
};

// The runner of the running program (or null), for the About box.
void SetProgramSyncRunner(const CSyncRunner* runner);
SyncStatus ProgramSyncStatus();
