#include "app/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kTermGrace = 2s;  // between SIGTERM and SIGKILL of a run that is stopped

// argv and envp as exec takes them: the strings' own buffers, null-terminated.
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

}  // namespace

std::string DescribeExit(int wstatus) {
  if (WIFSIGNALED(wstatus)) return std::string("ended by signal ") + std::to_string(WTERMSIG(wstatus));
  return "exit status " + std::to_string(WEXITSTATUS(wstatus));
}

ChildProcessResult RunChildProcess(const std::vector<std::string>& argvWords, const std::vector<std::string>& env,
                                   const ChildProcessLimits& limits, int stopFd, const ChildOutputSink& output) {
  ChildProcessResult result;
  std::vector<std::string> words = argvWords;
  std::vector<std::string> envStrings = env;
  std::vector<char*> argv = Pointers(words);
  std::vector<char*> envp = Pointers(envStrings);

  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.startError = std::string("no pipe: ") + std::strerror(errno);
    return result;
  }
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
    result.startError = "cannot start " + words[0] + ": " + std::strerror(rc);
    return result;
  }
  result.started = true;

  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = Clock::now() + limits.timeLimit;
  int readFd = fds[0];
  size_t outputSize = 0;
  char buffer[8192];
  // False once the run's output passes its bound: a command that floods it (`yes`) would
  // otherwise keep a core busy until the time limit.
  const auto take = [&](size_t n) {
    output(buffer, n);
    outputSize += n;
    result.flooded = outputSize > limits.outputLimit;
    return !result.flooded;
  };
  while (!result.exited) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) {
      result.timedOut = true;
      break;
    }
    pollfd p[3] = {{readFd, POLLIN, 0}, {pidfd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // Without a pidfd (old kernels) the child's end is looked for every 100 ms.
    const int timeout =
        pidfd >= 0 ? static_cast<int>(left.count()) : static_cast<int>(std::min<long long>(left.count(), 100));
    const int ready = poll(p, 3, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (p[2].revents) {
      result.stopped = true;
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
      const pid_t r = waitpid(pid, &result.wstatus, WNOHANG);
      result.exited = r == pid || (r < 0 && errno != EINTR);
    }
  }
  if (!result.exited) StopProcessGroup(pid, pidfd, &result.wstatus);
  if (readFd >= 0) {
    // What the command wrote before it ended; whatever it left running may hold the pipe open.
    fcntl(readFd, F_SETFL, O_NONBLOCK);
    ssize_t n;
    while (!result.flooded && (n = read(readFd, buffer, sizeof buffer)) > 0) take(static_cast<size_t>(n));
    close(readFd);
  }
  // The command ended but left a writer behind that floods on.
  if (result.exited && result.flooded) kill(-pid, SIGKILL);
  if (pidfd >= 0) close(pidfd);
  return result;
}
