#pragma once
// A private store, state folder and zone per test, a clock the test sets, and a stub
// notification server on a private dbus-daemon.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pim/store/IItemStore.h"
#include "pim/store/StoreRoot.h"
#include "pim/store/VdirStore.h"
#include "remind/ReminderPlanner.h"
#include "remind/ReminderService.h"
#include "remind/ReminderText.h"
#include "tests/platform/device/private_bus.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"

extern char** environ;

// The stub server of stub_notifications.cpp, its stdout read line by line and its stdin
// taking commands. Ended by pid.
class StubNotificationServer {
 public:
  ~StubNotificationServer() { Stop(); }
  bool Start(const std::string& address) {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    const std::string path = pelmora_test::BuildDir() + "/tests/remind/pelmora_stub_notifications";
    std::string a0 = path;
    std::string a1 = address;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    if (rc != 0) {
      pid = 0;
      close(out[0]);
      close(in[1]);
      return false;
    }
    outFd = out[0];
    inFd = in[1];
    return ReadLine(5000) == "ready";
  }
  // The next line, or "" after timeoutMs.
  std::string ReadLine(int timeoutMs) {
    std::string line;
    pollfd p{outFd, POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, timeoutMs) > 0 && read(outFd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  void Send(const std::string& command) {
    const std::string text = command + "\n";
    ASSERT_EQ(write(inFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = 0;
    }
    if (outFd >= 0) close(outFd);
    if (inFd >= 0) close(inFd);
    outFd = inFd = -1;
  }

 private:
  pid_t pid = 0;
  int outFd = -1;
  int inFd = -1;
};

class RemindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    ASSERT_FALSE(dir.Root().empty());
    base = dir.Root().string();
    root = base + "/store";
    std::filesystem::create_directories(root + "/calendar");
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
    SetStoreRootSetting(root);
    ResetStoreCacheForTesting();
  }
  void TearDown() override {
    SetStoreRootSetting("");
    ResetStoreCacheForTesting();
  }

  // Writes calendar/<name>.ics holding the given components.
  void WriteItem(const std::string& name, const std::string& components) const {
    dir.WriteFile("store/calendar/" + name + ".ics", ics::Calendar(components));
  }

  static int64_t Local(int y, int mo, int d, int h, int mi) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
  }

  std::string StatePath() const { return base + "/state/pelmora/reminders-shown"; }

  TempDir dir;
  std::string base;  // dir's path
  std::string root;
};

inline int64_t RealNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec);
}

// The service on the test's clock, its notifier connected to a private bus, speaking language
// (which outlives it).
struct ServiceHarness {
  ServiceHarness(const CLanguage& language, const std::string& statePath, int missedHours = 12, int snoozeMinutes = 5)
      : store(CreateItemStore()),
        shown(statePath),
        planner(*store, shown, missedHours, snoozeMinutes),
        service(
            planner, notifier, language, [this] { return realClock ? RealNow() : now; },
            [this](const StoreTime& day) { opened.push_back(day); }) {}

  // To the private bus at `address`, named by the variable the session bus is found by while
  // the connection is made; the variable is put back afterwards.
  bool Connect(const std::string& address) {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> before = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const bool connected = store->Logon() && notifier.Connect(service.Events());
    before ? setenv("DBUS_SESSION_BUS_ADDRESS", before->c_str(), 1) : unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return connected;
  }

  // Lets sd-bus deliver what arrived until done() holds or 5 s passed.
  template <typename Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      pollfd p{notifier.Fd(), POLLIN, 0};
      poll(&p, 1, 10);
      notifier.Process();
    }
    return done();
  }

  std::unique_ptr<IItemStore> store;
  CShownReminders shown;
  CReminderPlanner planner;
  CDesktopNotifier notifier;
  int64_t now = 0;
  bool realClock = false;  // the machine's clock instead of `now`
  std::vector<StoreTime> opened;
  CReminderService service;
};
