#pragma once
// Other programs the tests start (khal, todoman, the program itself, Xvfb): a look-up on PATH,
// the environment and argument arrays exec takes, and a run that reads the standard output.
// Never through a shell.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace pelmora::test {

// Whether an executable of that name is in a folder of $PATH.
inline bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t begin = 0; begin <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', begin), dirs.size());
    if (end > begin && access((dirs.substr(begin, end - begin) + "/" + program).c_str(), X_OK) == 0) return true;
    begin = end + 1;
  }
  return false;
}

// This process's environment with `env` added, as NAME=value strings.
inline std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const size_t eq = entry.find('=');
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

// Runs args[0] (searched on PATH) with `env` added, standard input empty, and collects its
// standard output (20 s of silence ends the reading); standard error is the test's, or dropped
// for tools that warn there. The exit status, 128 + the signal, or -1 when it did not start.
inline int RunForOutput(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                        std::string* out, bool dropStandardError = false) {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> envStrings = MergedEnvironment(env);
  std::vector<char*> envp = Pointers(envStrings);
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv = Pointers(argStrings);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (dropStandardError) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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

}  // namespace pelmora::test
