/*
 * Runs the configured sync command on a thread of its own, at intervals and on request, and keeps
 * a status that other threads can copy. RunSoon and NoteOwnWrite only set a due time under the
 * mutex and wake Loop, which starts the run. RunOnce feeds the command's output to the log and to
 * OutputLines, and FinishRun turns the outcome into the status. The mutex is released during a run
 * and during the status callback. Shutting down takes two signals, as the thread may be waiting on
 * the condition variable or inside a run.
 */
#include "app/SyncRunner.h"

#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "app/ChildProcess.h"
#include "app/SyncLog.h"
#include "base/StateDirectory.h"

extern char** environ;

namespace {

// Characters past this length are dropped until the line ends, so output without line breaks
// cannot grow the buffer.
constexpr size_t kMaxLineLength = 500;

std::atomic<const CSyncRunner*> gProgramRunner{nullptr};

std::string LocalStamp(time_t t) {
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Picks the largest unit that divides the limit evenly, so nothing is rounded: 60000 gives "1
// minute", 90000 "90 s" and 1500 "1500 ms".
std::string DescribeLimit(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  if (ms % 60000 == 0) return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string DescribeSize(size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}

// "error" counts anywhere in the line, "critical" only at its start. The lambda takes unsigned
// char because tolower is undefined for negative values.
bool SpeaksOfError(const std::string& line) {
  std::string lower(line);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("error") != std::string::npos || lower.rfind("critical", 0) == 0;
}

// The run's output cut into lines, keeping what a failure is told by. The first error line
// is the one that names the cause: vdirsyncer follows it with hints and a count of failures.
class OutputLines {
 public:
  // Chunks may end in mid-line; the rest waits in current for the next call. A "\r\n" ends the
  // line twice, and the second, empty one is ignored.
  void Feed(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\n' || data[i] == '\r') {
        EndLine();
      } else if (current.size() < kMaxLineLength) {
        current.push_back(data[i]);
      }
    }
  }
  // The first line that speaks of an error, else the last line, else empty.
  std::string ErrorLine() {
    // Output may end without a line break, so the unfinished line is taken in first.
    EndLine();
    return !firstError.empty() ? firstError : last;
  }

 private:
  void EndLine() {
    const size_t first = current.find_first_not_of(" \t");
    if (first != std::string::npos) {
      last = current.substr(first);
      if (firstError.empty() && SpeaksOfError(last)) firstError = last;
    }
    current.clear();
  }
  std::string current, last, firstError;
};

// The environment of the command: ours, with PELMORA_STORE set to the store's folder.
std::vector<std::string> CommandEnvironment(const std::string& storePath) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    // Our own value is left out so that the name occurs once. The 14 characters include the "=",
    // so longer names with the same beginning are kept.
    if (std::strncmp(*e, "PELMORA_STORE=", 14) != 0) env.emplace_back(*e);
  }
  env.push_back("PELMORA_STORE=" + storePath);
  return env;
}

}  // namespace

std::string DefaultSyncLogPath() {
  const std::string folder = ProgramStateDirectory();
  return folder.empty() ? "" : folder + "sync.log";
}

CSyncRunner::CSyncRunner(SyncRunnerOptions options, std::function<void()> onStatusChange)
    : options(std::move(options)), onStatusChange(std::move(onStatusChange)) {
  // The parameter options has been moved from, hence this->options below. The thread starts last,
  // as Loop uses the values set before it.
  status.configured = true;
  nextInterval = Clock::now() + this->options.interval;
  stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread = std::thread([this] { Loop(); });
}

CSyncRunner::~CSyncRunner() {
  {
    // Set under the mutex, so Loop cannot miss it between testing quitting and starting to wait.
    std::lock_guard lock(mutex);
    quitting = true;
  }
  wake.notify_all();
  if (stopFd >= 0) {
    const uint64_t one = 1;
    ssize_t n = write(stopFd, &one, sizeof one);
    (void)n;
  }
  // stopFd may be closed only after the join, since a run still uses it.
  thread.join();
  if (stopFd >= 0) close(stopFd);
  const CSyncRunner* self = this;
  // Clears the program's pointer only if it still names this runner; one registered later stays.
  gProgramRunner.compare_exchange_strong(self, nullptr);
}

void CSyncRunner::RunSoon() {
  {
    std::lock_guard lock(mutex);
    // A due time in the future is brought forward to now; one already reached is kept.
    if (!pending || due > Clock::now()) due = Clock::now();
    pending = true;
  }
  wake.notify_all();
}

void CSyncRunner::NoteOwnWrite() {
  {
    std::lock_guard lock(mutex);
    // The first write of a burst fixes the time and later ones change nothing. With a gap of 30 s
    // and the last run started 10 s ago, the run is due in 20 s; after 40 s it is due at once.
    if (!pending) {
      const Clock::time_point now = Clock::now();
      due = status.runsStarted > 0 ? std::max(now, lastStart + options.gap) : now;
      pending = true;
    }
  }
  wake.notify_all();
}

SyncStatus CSyncRunner::Status() const {
  std::lock_guard lock(mutex);
  return status;
}

void CSyncRunner::Loop() {
  std::unique_lock lock(mutex);
  while (!quitting) {
    const Clock::time_point now = Clock::now();
    const bool hasInterval = options.interval > std::chrono::milliseconds::zero();
    if ((pending && now >= due) || (hasInterval && now >= nextInterval)) {
      // Cleared before the run, so a request made while it goes on leads to another run
      // afterwards.
      pending = false;
      lastStart = now;
      // Counted from the start of the run: one that outlasts the interval is followed by the next
      // at once.
      nextInterval = now + options.interval;
      status.running = true;
      ++status.runsStarted;
      // Released so that RunSoon, NoteOwnWrite and Status do not block during a run, and the
      // callback may call Status.
      lock.unlock();
      if (onStatusChange) onStatusChange();
      std::string errorLine;
      const Outcome outcome = RunOnce(&errorLine);
      lock.lock();
      FinishRun(outcome, errorLine);
      if (quitting) break;
      lock.unlock();
      if (onStatusChange) onStatusChange();
      lock.lock();
      continue;
    }
    // Waking early does no harm, as the loop checks the times again. Without an interval
    // nextInterval is ignored.
    if (pending && hasInterval) {
      wake.wait_until(lock, std::min(due, nextInterval));
    } else if (pending) {
      wake.wait_until(lock, due);
    } else if (hasInterval) {
      wake.wait_until(lock, nextInterval);
    } else {
      wake.wait(lock);
    }
  }
}

// Needs the mutex held. A stopped run counts as failed too; a success leaves lastError as it was,
// and a failure leaves lastSuccess.
void CSyncRunner::FinishRun(Outcome outcome, const std::string& errorLine) {
  status.running = false;
  status.lastRunFailed = outcome != Outcome::ok;
  if (outcome == Outcome::ok) {
    status.lastSuccess = time(nullptr);
  } else {
    status.lastError = errorLine;
  }
}

CSyncRunner::Outcome CSyncRunner::RunOnce(std::string* errorLine) {
  CSyncLog log(options.logPath, options.logLimit);
  log.Open();
  log.WriteLine("--- " + LocalStamp(time(nullptr)) + " " + options.command);
  // Gives the reason to both the caller and the log. Runs cut off by a limit use it for the text
  // but return stopped.
  const auto fail = [&](const std::string& why) {
    *errorLine = why;
    log.WriteLine("--- failed: " + why);
    return Outcome::failed;
  };

  std::vector<std::string> words;
  std::string error;
  if (!SplitCommandWords(options.command, &words, &error)) return fail("syncCommand: " + error);
  OutputLines lines;
  const ChildProcessResult run = RunChildProcess(
      words, CommandEnvironment(options.storePath), {options.timeLimit, options.outputLimit}, stopFd,
      [&](const char* data, size_t size) {
        log.Write(data, size);
        lines.Feed(data, size);
      });
  if (!run.started) return fail(run.startError);
  // These cases come before the exit status, so the message names why the run was cut off and not
  // how the process ended.
  if (run.stopped) {
    log.WriteLine("--- stopped: the program ended");
    return Outcome::stopped;
  }
  if (run.flooded) {
    fail("sync stopped: its output passed " + DescribeSize(options.outputLimit));
    return Outcome::stopped;
  }
  if (run.timedOut) {
    fail("sync stopped after " + DescribeLimit(options.timeLimit));
    return Outcome::stopped;
  }
  if (WIFEXITED(run.wstatus) && WEXITSTATUS(run.wstatus) == 0) {
    log.WriteLine("--- ok");
    return Outcome::ok;
  }
  const std::string line = lines.ErrorLine();
  // A command that failed without printing anything is described by its name and exit status.
  fail(line.empty() ? words[0] + ": " + DescribeExit(run.wstatus) : line);
  log.WriteLine("--- " + DescribeExit(run.wstatus));
  return Outcome::failed;
}

void SetProgramSyncRunner(const CSyncRunner* runner) { gProgramRunner = runner; }

// Without a registered runner the result is a default status. The pointer is not owned, so the
// runner must outlive a call in progress.
SyncStatus ProgramSyncStatus() {
  const CSyncRunner* runner = gProgramRunner;
  return runner ? runner->Status() : SyncStatus{};
}
