// The service's real sleep: the loop on the real clock wakes through the realtime timerfd for
// a reminder two seconds ahead, and through the store's change feed for files other processes
// add or remove while it sleeps.

#include <fcntl.h>
#include <sys/time.h>

#include <chrono>
#include <thread>

#include "pim/store/StoreWatch.h"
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
    RemindTest::TearDown();
  }

  // Runs the loop on the real clock in a thread of its own.
  void StartLoop() {
    harness = std::make_unique<ServiceHarness>(StatePath());
    harness->realClock = true;
    ASSERT_TRUE(harness->Connect(bus.Address()));
    ASSERT_TRUE(watch.Start());
    ASSERT_TRUE(timer.Open());
    loop = std::thread([this] {
      ServiceHarness& h = *harness;
      RunServiceLoop({h.service, h.notifier, watch, nullptr, *h.store, timer, [] { return static_cast<int64_t>(NowSeconds()); }},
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

}  // namespace
