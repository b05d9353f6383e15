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

extern char** environ;

namespace pelmora::e2e {

using namespace std::chrono_literals;

// This process's environment with `env` added, as NAME=value strings.
inline std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : env) all[key] = value;
  std::vector<std::string> strings;
  for (const auto& [key, value] : all) strings.push_back(key + "=" + value);
  return strings;
}

// The strings as the null-ended array exec takes; valid while `strings` lives unchanged.
inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

inline bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (::access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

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
    int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (firstLine) close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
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
    while (pid_ > 0) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (Wait(2s) == -1 && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// Runs a command to its end (20 s at most) and returns its exit code.
inline int RunToEnd(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  Child child;
  if (!child.Start(args, env)) return -1;
  return child.Wait(20s);
}

// Runs a command to its end (20 s at most); its exit code, and its standard output in *out.
inline int RunForOutput(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                        std::string* out) {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> envStrings = MergedEnvironment(env);
  std::vector<char*> envp = Pointers(envStrings);
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv = Pointers(argStrings);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  out->clear();
  if (rc == 0) {
    pollfd p{fds[0], POLLIN, 0};
    char buffer[4096];
    for (ssize_t n; poll(&p, 1, 20000) > 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
      out->append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace pelmora::e2e
