// The service's real sleep: the loop on the real clock wakes through the realtime timerfd for
// a reminder two seconds ahead, and through the store's change feed for files other processes
// add or remove while it sleeps.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "pim/store/FileIo.h"
#include "pim/store/StoreWatch.h"
#include "pim/store/StoreWatchClient.h"
#include "pim/store/StoreWatchServer.h"
#include "remind/ServiceLoop.h"
#include "tests/remind/RemindFixture.h"

namespace {

double NowSeconds() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

// "DTSTART:...Z" of a UTC moment.
std::string UtcStamp(int64_t unix) {
  const time_t t = static_cast<time_t>(unix);
  struct tm u {};
  gmtime_r(&t, &u);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &u);
  return text;
}

std::string ItemDueAt(const std::string& uid, int64_t due) {
  // Reminder 15 minutes before a start; the start carries the seconds of the moment.
  return ics::Calendar(ics::Component("VEVENT", uid,
                                      {"SUMMARY:" + uid, "DTSTART:" + UtcStamp(due + 15 * 60), "BEGIN:VALARM",
                                       "ACTION:DISPLAY", "DESCRIPTION:x", "TRIGGER:-PT15M", "END:VALARM"}));
}

class RealPathTest : public RemindTest {
 protected:
  void SetUp() override {
    RemindTest::SetUp();
    ASSERT_TRUE(bus.Start({"none:0"})) << "dbus-daemon is needed";
    ASSERT_TRUE(server.Start(bus.Address()));
    ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
  }
  void TearDown() override {
    StopLoop();
    close(stop[0]);
    close(stop[1]);
    SetStoreWatchAnswerer(nullptr);
    unsetenv("XDG_RUNTIME_DIR");
    RemindTest::TearDown();
  }

  // Runs the loop on the real clock in a thread of its own; with the watch serving, as the
  // service's main does: the store's readings ask the watch, other readers the socket.
  enum class Serving { none, watchAnswers };
  void StartLoop(Serving serving = Serving::none) {
    harness = std::make_unique<ServiceHarness>(CLanguage::Untranslated(), StatePath());
    harness->realClock = true;
    ASSERT_TRUE(harness->Connect(bus.Address()));
    ASSERT_TRUE(watch.Start());
    if (serving == Serving::watchAnswers) {
      SetStoreWatchAnswerer([this](const std::string& root, const WatchToken& since, WatchAnswer& answer) {
        answer = watch.Answer(root, since);
        return true;
      });
      std::filesystem::create_directories(base + "/runtime");
      setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
      ASSERT_TRUE(watchServer.Listen());
      ASSERT_TRUE(harness->store->Logon());
    }
    ASSERT_TRUE(timer.Open());
    loop = std::thread([this, serving] {
      ServiceHarness& h = *harness;
      RunServiceLoop({h.service, h.notifier, watch, serving == Serving::watchAnswers ? &watchServer : nullptr,
                      *h.store, timer, [] { return static_cast<int64_t>(NowSeconds()); }},
                     stop[0]);
    });
  }
  void StopLoop() {
    if (loop.joinable()) {
      ASSERT_EQ(write(stop[1], "x", 1), 1);
      loop.join();
    }
  }

  pelmora_test::PrivateBus bus;
  StubNotificationServer server;
  std::unique_ptr<ServiceHarness> harness;
  CStoreWatch watch;
  CStoreWatchServer watchServer;
  CWakeTimer timer;
  std::thread loop;
  int stop[2] = {-1, -1};
};

TEST_F(RealPathTest, AReminderTwoSecondsAheadFiresThroughTheTimerWithinASecond) {
  const int64_t due = static_cast<int64_t>(NowSeconds()) + 3;  // two to three seconds ahead
  std::ofstream(root + "/calendar/soon.ics") << ItemDueAt("soon", due);
  StartLoop();
  const std::string line = server.ReadLine(10000);  // the watchdog: a hang fails here
  const double shownAt = NowSeconds();
  ASSERT_EQ(line.substr(0, 30), "notify 1 Pelmora|pelmora|soon|") << line;
  EXPECT_GE(shownAt, static_cast<double>(due));
  EXPECT_LT(shownAt, static_cast<double>(due) + 1.0);
}

TEST_F(RealPathTest, AFileAnotherProcessAddsWhileTheServiceSleepsGetsItsReminder) {
  StartLoop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the loop sleeps with nothing planned
  const int64_t due = static_cast<int64_t>(NowSeconds()) + 3;
  const std::string made = base + "/made.ics";
  std::ofstream(made) << ItemDueAt("added", due);
  // Another program's atomic write: a rename into the collection.
  const std::string command = "mv '" + made + "' '" + root + "/calendar/added.ics'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string line = server.ReadLine(10000);
  const double shownAt = NowSeconds();
  ASSERT_EQ(line.substr(0, 31), "notify 1 Pelmora|pelmora|added|") << line;
  EXPECT_LT(shownAt, static_cast<double>(due) + 1.0);
}

TEST_F(RealPathTest, AFileRemovedWhileTheServiceSleepsTakesItsReminderAlong) {
  const int64_t due = static_cast<int64_t>(NowSeconds()) + 3;
  std::ofstream(root + "/calendar/gone.ics") << ItemDueAt("gone", due);
  std::ofstream(root + "/calendar/kept.ics") << ItemDueAt("kept", due + 1);
  StartLoop();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string command = "rm '" + root + "/calendar/gone.ics'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string line = server.ReadLine(10000);
  EXPECT_EQ(line.substr(0, 30), "notify 1 Pelmora|pelmora|kept|") << line;
}

// The store folder removed and made again with an item due soon (a restore from a backup):
// the service follows the new folder.
TEST_F(RealPathTest, AStoreFolderReplacedWhileTheServiceSleepsStillGivesItsReminders) {
  std::ofstream(root + "/calendar/old.ics") << ItemDueAt("old", static_cast<int64_t>(NowSeconds()) + 3600);
  StartLoop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string command = "rm -rf '" + root + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the service sees an empty store
  std::filesystem::create_directories(root + "/restored");
  const int64_t due = static_cast<int64_t>(NowSeconds()) + 3;
  std::ofstream(root + "/restored/new.ics") << ItemDueAt("new", due);
  const std::string line = server.ReadLine(10000);
  const double shownAt = NowSeconds();
  ASSERT_EQ(line.substr(0, 29), "notify 1 Pelmora|pelmora|new|") << line;
  EXPECT_LT(shownAt, static_cast<double>(due) + 1.0);
}

// With the watch answering for the store, a file another program writes in place (same inode,
// same size, its folder's time left alone) is replanned from the watch's list: of a store large
// enough to be indexed only that file is looked at. Another reader asking the service's socket
// meanwhile is answered.
TEST_F(RealPathTest, AFileWrittenInPlaceIsReplannedFromTheWatchsListAlone) {
  const int64_t later = static_cast<int64_t>(NowSeconds()) + 30 * 86400;
  for (int i = 0; i < 70; ++i) {
    std::ofstream(root + "/calendar/bulk-" + std::to_string(i) + ".ics") << ItemDueAt("bulk", later + i * 60);
  }
  const std::string edited = root + "/calendar/edited.ics";
  std::ofstream(edited) << ItemDueAt("edited", later);
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::filesystem::last_write_time(entry.path(), past);
  }
  StartLoop(Serving::watchAnswers);

  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    SetStoreWatchAnswerer(nullptr);  // another process: it asks through the socket
    WatchAnswer answer;
    _exit(AskStoreWatch(RealPath(root), {}, answer) && answer.now.session != 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the socket answered another process";

  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the loop sleeps with nothing due soon
  struct stat before {};
  ASSERT_EQ(stat(edited.c_str(), &before), 0);
  const uint64_t looked = StoreFilesLookedAtForTesting();
  const int64_t due = static_cast<int64_t>(NowSeconds()) + 3;
  std::ofstream(edited, std::ios::trunc) << ItemDueAt("edited", due);
  struct stat after {};
  ASSERT_EQ(stat(edited.c_str(), &after), 0);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
  const std::string line = server.ReadLine(10000);
  ASSERT_EQ(line.substr(0, 32), "notify 1 Pelmora|pelmora|edited|") << line;
  EXPECT_LT(NowSeconds(), static_cast<double>(due) + 1.0);
  // Read twice (the change's replanning, the reminder's wake), each time the edited file alone.
  EXPECT_EQ(StoreFilesLookedAtForTesting() - looked, 2u);
}

}  // namespace
