#pragma once
// A private D-Bus bus for one test (dbus-daemon --session) and, on it, the stub ModemManager
// of stub_modemmanager.cpp. Both processes are ended by pid when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace pelmora_test {

// The build tree: $PELMORA_BUILD_DIR, else the part of this test's own path before "/tests/".
inline std::string BuildDir() {
  if (const char* build = std::getenv("PELMORA_BUILD_DIR"); build && *build) return build;
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  size_t tests = exe.rfind("/tests/");
  return tests == std::string::npos ? std::string() : exe.substr(0, tests);
}

class PrivateBus {
 public:
  PrivateBus() = default;
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  ~PrivateBus() {
    StopModemManager();
    Stop(&daemonPid);
  }

  // Starts dbus-daemon; false when it is not installed or does not answer within 5 s. With
  // `activatableModems`, the bus can start the stub ModemManager on demand (bus activation)
  // with those modems, but does not run it yet.
  bool Start(const std::vector<std::string>& activatableModems = {}) {
    std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
    if (!activatableModems.empty()) {
      config = std::make_unique<TempDir>();
      if (config->Root().empty()) return false;
      const std::string configDir = config->Root().string();
      std::string exec = StubPath() + " -";
      for (const std::string& m : activatableModems) exec += " '" + m + "'";
      config->WriteFile("org.freedesktop.ModemManager1.service",
                        "[D-BUS Service]\nName=org.freedesktop.ModemManager1\nExec=" + exec + "\n");
      config->WriteFile("bus.conf",
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                        "<servicedir>" +
                            configDir +
                            "</servicedir>"
                            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                            "</busconfig>\n");
      args = {"dbus-daemon", "--config-file=" + configDir + "/bus.conf", "--nofork", "--nopidfile",
              "--print-address=1"};
    }
    std::string line;
    if (!Spawn(args, &daemonPid, &line)) return false;
    address = line;
    return !address.empty();
  }
  const std::string& Address() const { return address; }

  // Runs the stub with one modem per "OPERATOR:PERCENT" entry; true once it owns its name.
  bool StartModemManager(const std::vector<std::string>& modems) {
    std::vector<std::string> args{StubPath(), address};
    args.insert(args.end(), modems.begin(), modems.end());
    std::string line;
    if (Spawn(args, &stubPid, &line) && line == "ready") return true;
    failure = args[0] + " answered '" + line + "'";
    return false;
  }
  // Why the last start failed.
  const std::string& Failure() const { return failure; }
  void StopModemManager() { Stop(&stubPid); }

 private:
  static std::string StubPath() { return BuildDir() + "/tests/platform/device/pelmora_stub_modemmanager"; }
  // Starts `args` with its stdout on a pipe and reads its first line (5 s at most).
  static bool Spawn(const std::vector<std::string>& args, pid_t* pid, std::string* firstLine) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      *pid = 0;
      close(fds[0]);
      return false;
    }
    firstLine->clear();
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 5000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') firstLine->push_back(c);
    close(fds[0]);
    return !firstLine->empty();
  }
  static void Stop(pid_t* pid) {
    if (*pid <= 0) return;
    kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    *pid = 0;
  }

  pid_t daemonPid = 0;
  pid_t stubPid = 0;
  std::string address;
  std::string failure;
  std::unique_ptr<TempDir> config;  // the bus configuration when it can start the stub
};

}  // namespace pelmora_test
