#include "app/SyncRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/SyncLog.h"
#include "base/StateDirectory.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kTermGrace = 2s;  // between SIGTERM and SIGKILL of a run that is stopped
constexpr size_t kMaxLineLength = 500;

std::atomic<const CSyncRunner*> gProgramRunner{nullptr};

std::string LocalStamp(time_t t) {
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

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

bool SpeaksOfError(const std::string& line) {
  std::string lower(line);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("error") != std::string::npos || lower.rfind("critical", 0) == 0;
}

// The run's output cut into lines, keeping what a failure is told by. The first error line
// is the one that names the cause: vdirsyncer follows it with hints and a count of failures.
class OutputLines {
 public:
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
    if (std::strncmp(*e, "PELMORA_STORE=", 14) != 0) env.emplace_back(*e);
  }
  env.push_back("PELMORA_STORE=" + storePath);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Waits up to `timeout` for the child to end; true with its status when it did.
bool WaitForExit(pid_t pid, int pidfd, std::chrono::milliseconds timeout, int* wstatus) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const pid_t r = waitpid(pid, wstatus, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    } else {
      usleep(20000);
    }
  }
}

// Ends the command and everything it started (its own process group).
void StopProcessGroup(pid_t pid, int pidfd, int* wstatus) {
  kill(-pid, SIGTERM);
  if (WaitForExit(pid, pidfd, kTermGrace, wstatus)) return;
  kill(-pid, SIGKILL);
  while (waitpid(pid, wstatus, 0) < 0 && errno == EINTR) {
  }
}

std::string DescribeExit(int wstatus) {
  if (WIFSIGNALED(wstatus)) return std::string("ended by signal ") + std::to_string(WTERMSIG(wstatus));
  return "exit status " + std::to_string(WEXITSTATUS(wstatus));
}

}  // namespace

bool SplitCommandWords(const std::string& command, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '\'') {
      const size_t close = command.find('\'', i + 1);
      if (close == std::string::npos) {
        *error = "unclosed ' in the command";
        return false;
      }
      word += command.substr(i + 1, close - i - 1);
      inWord = true;
      i = close;
    } else if (c == '"') {
      inWord = true;
      for (++i;; ++i) {
        if (i >= command.size()) {
          *error = "unclosed \" in the command";
          return false;
        }
        if (command[i] == '"') break;
        if (command[i] == '\\' && i + 1 < command.size() && (command[i + 1] == '"' || command[i + 1] == '\\')) ++i;
        word.push_back(command[i]);
      }
    } else if (c == '\\' && i + 1 < command.size()) {
      word.push_back(command[++i]);
      inWord = true;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words->push_back(word);
  if (words->empty()) {
    *error = "the command is empty";
    return false;
  }
  return true;
}

std::string DefaultSyncLogPath() {
  const std::string folder = ProgramStateDirectory();
  return folder.empty() ? "" : folder + "sync.log";
}

CSyncRunner::CSyncRunner(SyncRunnerOptions options, std::function<void()> onStatusChange)
    : options(std::move(options)), onStatusChange(std::move(onStatusChange)) {
  status.configured = true;
  nextInterval = Clock::now() + this->options.interval;
  stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread = std::thread([this] { Loop(); });
}

CSyncRunner::~CSyncRunner() {
  {
    std::lock_guard lock(mutex);
    quitting = true;
  }
  wake.notify_all();
  if (stopFd >= 0) {
    const uint64_t one = 1;
    ssize_t n = write(stopFd, &one, sizeof one);
    (void)n;
  }
  thread.join();
  if (stopFd >= 0) close(stopFd);
  const CSyncRunner* self = this;
  gProgramRunner.compare_exchange_strong(self, nullptr);
}

void CSyncRunner::RunSoon() {
  {
    std::lock_guard lock(mutex);
    if (!pending || due > Clock::now()) due = Clock::now();
    pending = true;
  }
  wake.notify_all();
}

void CSyncRunner::NoteOwnWrite() {
  {
    std::lock_guard lock(mutex);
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
      pending = false;
      lastStart = now;
      nextInterval = now + options.interval;
      status.running = true;
      ++status.runsStarted;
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
  const auto fail = [&](const std::string& why) {
    *errorLine = why;
    log.WriteLine("--- failed: " + why);
    return Outcome::failed;
  };

  std::vector<std::string> words;
  std::string error;
  if (!SplitCommandWords(options.command, &words, &error)) return fail("syncCommand: " + error);
  std::vector<char*> argv = Pointers(words);
  std::vector<std::string> envStrings = CommandEnvironment(options.storePath);
  std::vector<char*> envp = Pointers(envStrings);

  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("no pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  // Nothing else of the program's (its window system's connection, the instance socket, the
  // store's watches) reaches the command.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  for (int s : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, s);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return fail("cannot start " + words[0] + ": " + std::strerror(rc));
  }

  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = Clock::now() + options.timeLimit;
  OutputLines lines;
  int readFd = fds[0];
  int wstatus = 0;
  bool exited = false;
  bool timedOut = false;
  bool flooded = false;
  bool quit = false;
  size_t outputSize = 0;
  char buffer[8192];
  // False once the run's output passes its bound: a command that floods it (`yes`) would
  // otherwise keep a core busy until the time limit.
  const auto take = [&](size_t n) {
    log.Write(buffer, n);
    lines.Feed(buffer, n);
    outputSize += n;
    flooded = outputSize > options.outputLimit;
    return !flooded;
  };
  while (!exited) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) {
      timedOut = true;
      break;
    }
    pollfd p[3] = {{readFd, POLLIN, 0}, {pidfd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // Without a pidfd (old kernels) the child's end is looked for every 100 ms.
    const int timeout =
        pidfd >= 0 ? static_cast<int>(left.count()) : static_cast<int>(std::min<long long>(left.count(), 100));
    const int ready = poll(p, 3, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (p[2].revents) {
      quit = true;
      break;
    }
    if (readFd >= 0 && p[0].revents) {
      const ssize_t n = read(readFd, buffer, sizeof buffer);
      if (n > 0) {
        if (!take(static_cast<size_t>(n))) break;
      } else if (n == 0 || errno != EINTR) {
        close(readFd);
        readFd = -1;
      }
    }
    if (pidfd < 0 || p[1].revents) {
      const pid_t r = waitpid(pid, &wstatus, WNOHANG);
      exited = r == pid || (r < 0 && errno != EINTR);
    }
  }
  if (!exited) StopProcessGroup(pid, pidfd, &wstatus);
  if (readFd >= 0) {
    // What the command wrote before it ended; whatever it left running may hold the pipe open.
    fcntl(readFd, F_SETFL, O_NONBLOCK);
    ssize_t n;
    while (!flooded && (n = read(readFd, buffer, sizeof buffer)) > 0) take(static_cast<size_t>(n));
    close(readFd);
  }
  // The command ended but left a writer behind that floods on.
  if (exited && flooded) kill(-pid, SIGKILL);
  if (pidfd >= 0) close(pidfd);

  if (quit) {
    log.WriteLine("--- stopped: the program ended");
    return Outcome::stopped;
  }
  if (flooded) {
    fail("sync stopped: its output passed " + DescribeSize(options.outputLimit));
    return Outcome::stopped;
  }
  if (timedOut) {
    fail("sync stopped after " + DescribeLimit(options.timeLimit));
    return Outcome::stopped;
  }
  if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) {
    log.WriteLine("--- ok");
    return Outcome::ok;
  }
  const std::string line = lines.ErrorLine();
  fail(line.empty() ? words[0] + ": " + DescribeExit(wstatus) : line);
  log.WriteLine("--- " + DescribeExit(wstatus));
  return Outcome::failed;
}

void SetProgramSyncRunner(const CSyncRunner* runner) { gProgramRunner = runner; }

SyncStatus ProgramSyncStatus() {
  const CSyncRunner* runner = gProgramRunner;
  return runner ? runner->Status() : SyncStatus{};
}
