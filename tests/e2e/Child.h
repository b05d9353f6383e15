#pragma once
// Programs the end-to-end tests start: a child process with its own environment, ended by its
// pid, and a look-up on PATH.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include <vector>
#include "tests/support/ExternalProgram.h"

extern char** environ;

namespace pelmora::e2e {

using namespace std::chrono_literals;

using pelmora::test::MergedEnvironment;
using pelmora::test::OnPath;
using pelmora::test::Pointers;
using pelmora::test::RunForOutput;

// A child process started with its own environment; ended by pid.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }

  // Starts `args` with `env` added to this process's environment. When `firstLine` is given
  // the child's output `stream` (1 or 2) is a pipe and its first line (10 s at most) is
  // returned there.
  bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             std::string* firstLine = nullptr, int stream = 1) {
    std::vector<std::string> envStrings = MergedEnvironment(env);
    std::vector<char*> envp = Pointers(envStrings);
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv = Pointers(argStrings);

    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (firstLine) {
      if (pipe2(fds, O_CLOEXEC) != 0) return false;
      posix_spawn_file_actions_adddup2(&actions, fds[1], stream);
    }
    // Its own process group, so that Kill also ends what it started and left behind.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (firstLine) close(fds[1]);
    if (rc != 0) {
      pid = 0;
      if (firstLine) close(fds[0]);
      return false;
    }
    if (firstLine) {
      firstLine->clear();
      pollfd p{fds[0], POLLIN, 0};
      char c = 0;
      while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') firstLine->push_back(c);
      close(fds[0]);
    }
    return true;
  }
  // Waits up to `timeout` for the child to end; its exit code, or -1 if it is still running.
  int Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid > 0) {
      int status = 0;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  bool Running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  void Kill() {
    if (pid <= 0) return;
    const pid_t group = pid;
    kill(pid, SIGTERM);
    if (Wait(2s) == -1 && pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    kill(-group, SIGKILL);  // what it started and did not end
    pid = 0;
  }

 private:
  pid_t pid = 0;
};

// Runs a command to its end (20 s at most) and returns its exit code.
inline int RunToEnd(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  Child child;
  if (!child.Start(args, env)) return -1;
  return child.Wait(20s);
}

}  // namespace pelmora::e2e
