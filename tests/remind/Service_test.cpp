// The service on an injected clock against a stub notification server on a private bus: what
// a notification says, snooze, open, missed reminders once across restarts, no server and then
// one, and the replanning a cancelled timer read (a clock change, a resume) leads to.

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/locale/locale.h"
#include "remind/ReminderSettings.h"
#include "remind/ServiceLoop.h"
#include "remind/WakeTimer.h"
#include "tests/remind/RemindFixture.h"
#include "tests/support/ShippedLanguage.h"

namespace {

// TRIGGER:-PT15M counts back from the 10:00 start, so this reminder is due at 09:45 in Berlin, the
// time most tests here set. The & and the <4> are there to show which parts of a notification get
// escaped.
constexpr char kMeeting[] =
    "BEGIN:VEVENT\r\nUID:meeting\r\nSUMMARY:Budget & plans\r\nLOCATION:Room <4>\r\n"
    "DTSTART;TZID=Europe/Berlin:20270310T100000\r\nDTEND;TZID=Europe/Berlin:20270310T110000\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n";

// LANG and LC_ALL set for a scope, and given back with the text language's locale at its end,
// also when an assertion ends the test early.
class ScopedLocaleVariables {
 public:
  ScopedLocaleVariables(const char* lang, const char* lcAll) : langBefore(Saved("LANG")), lcAllBefore(Saved("LC_ALL")) {
    Set("LANG", lang);
    Set("LC_ALL", lcAll);
  }
  ~ScopedLocaleVariables() {
    SetTextLanguageLocale(nullptr);
    Set("LANG", langBefore ? langBefore->c_str() : nullptr);
    Set("LC_ALL", lcAllBefore ? lcAllBefore->c_str() : nullptr);
  }
  ScopedLocaleVariables(const ScopedLocaleVariables&) = delete;
  ScopedLocaleVariables& operator=(const ScopedLocaleVariables&) = delete;

 private:
  static std::optional<std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  // Null unsets.
  static void Set(const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); }

  const std::optional<std::string> langBefore;
  const std::optional<std::string> lcAllBefore;
};

class ServiceTest : public RemindTest {
 protected:
  void SetUp() override {
    RemindTest::SetUp();
    // The bus's only service folder is the test's own, so no installed notification server
    // (dunst) is started by activation.
    ASSERT_TRUE(bus.Start({"none:0"})) << "dbus-daemon is needed";
    WriteItem("meeting", kMeeting);
  }
  // Connects `h` to the bus and plans from `at`, as the service does when it starts.
  void StartAt(ServiceHarness& h, int64_t at) {
    ASSERT_TRUE(h.Connect(bus.Address()));
    h.now = at;
    h.service.Plan(PlanReason::start);
  }
  // Shows the meeting's reminder at `at` as the first notification, and snoozes it there.
  static void ShowAndSnooze(StubNotificationServer& server, ServiceHarness& h, int64_t at) {
    h.now = at;
    h.service.Plan(PlanReason::start);
    ASSERT_EQ(server.ReadLine(5000).substr(0, 9), "notify 1 ");
    server.Send("action 1 snooze");
    ASSERT_TRUE(h.PumpUntil([&] { return h.service.Showing() == 0; }));
    ASSERT_EQ(server.ReadLine(5000), "close 1");
  }
  pelmora_test::PrivateBus bus;
  const ShippedLanguage english;
};

TEST_F(ServiceTest, ShowsADueReminderWithItsTimeAndPlace) {
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  ServiceHarness h(english, StatePath());
  ASSERT_NO_FATAL_FAILURE(StartAt(h, Local(2027, 3, 10, 9, 0)));
  EXPECT_EQ(h.service.Showing(), 0u);
  EXPECT_EQ(h.service.NextWake(), Local(2027, 3, 10, 9, 45));
  h.now = Local(2027, 3, 10, 9, 45);
  h.service.Plan(PlanReason::timer);
  EXPECT_EQ(server.ReadLine(5000),
            "notify 1 Pelmora|pelmora|Budget & plans|Wednesday, 10 March 2027, 10:00\\nRoom &lt;4&gt;|"
            "default=Open,open=Open,snooze=Snooze");
  EXPECT_EQ(h.service.Showing(), 1u);
  // Shown once: the next wake is no longer this reminder.
  h.now += 1;
  h.service.Plan(PlanReason::timer);
  EXPECT_EQ(server.ReadLine(300), "");
  EXPECT_EQ(h.service.NextWake(), INT64_MAX);
}

// The service reads config.ini's language as the calendar does: a config.ini copied alone into
// the user's folder names the shipped German file, and the notification speaks German, its date
// in German although LANG is English.
TEST_F(ServiceTest, AReminderSpeaksTheLanguageOfConfigIni) {
  dir.WriteFile("home/pelmora/config.ini", "[config]\nlanguage=lang.de.txt\n");
  ModuleDirectoryInputs folders;
  const std::string xdg = base + "/home";
  folders.xdgConfigHome = xdg.c_str();
  folders.dataDirectory = std::string(std::getenv("PELMORA_SOURCE_DIR")) + "/resources";
  const std::string directory = FindModuleDirectory(folders);
  ASSERT_EQ(directory, base + "/home/pelmora/");
  const ScopedLocaleVariables variables{"en_US.UTF-8", nullptr};
  CLanguage german;
  UseReminderLanguage(german, ReadReminderSettings(directory), directory, folders, CurrentLocaleVariables());
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  ServiceHarness h(german, StatePath());
  ASSERT_TRUE(h.Connect(bus.Address()));
  // Missed at the start: the body's first line says so.
  h.now = Local(2027, 3, 10, 9, 50);
  h.service.Plan(PlanReason::start);
  EXPECT_EQ(server.ReadLine(5000),
            "notify 1 Pelmora|pelmora|Budget & plans|Verpasste Erinnerung\\nMittwoch, 10. März 2027, 10:00\\n"
            "Room &lt;4&gt;|default=Öffnen,open=Öffnen,snooze=Später erinnern");
}

TEST_F(ServiceTest, SnoozeShowsItAgainAfterTheSnoozeMinutes) {
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  ServiceHarness h(english, StatePath(), 12, 7);
  ASSERT_TRUE(h.Connect(bus.Address()));
  ASSERT_NO_FATAL_FAILURE(ShowAndSnooze(server, h, Local(2027, 3, 10, 9, 45)));
  EXPECT_EQ(h.service.NextWake(), h.now + 7 * 60);
  h.now += 7 * 60 - 1;
  h.service.Plan(PlanReason::timer);
  EXPECT_EQ(server.ReadLine(300), "");
  h.now += 1;
  h.service.Plan(PlanReason::timer);
  const std::string again = server.ReadLine(5000);
  EXPECT_EQ(again.substr(0, 24), "notify 2 Pelmora|pelmora") << again;
  EXPECT_EQ(again.find("Missed"), std::string::npos);
}

TEST_F(ServiceTest, ASnoozedReminderSurvivesARestart) {
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  int64_t snoozedAt = 0;
  {
    ServiceHarness h(english, StatePath());
    ASSERT_TRUE(h.Connect(bus.Address()));
    snoozedAt = Local(2027, 3, 10, 9, 45);
    ASSERT_NO_FATAL_FAILURE(ShowAndSnooze(server, h, snoozedAt));
  }
  ResetStoreCacheForTesting();
  ServiceHarness restarted(english, StatePath());
  ASSERT_NO_FATAL_FAILURE(StartAt(restarted, snoozedAt + 60));
  EXPECT_EQ(server.ReadLine(300), "") << "shown again before its snooze ended";
  EXPECT_EQ(restarted.service.NextWake(), snoozedAt + 5 * 60);
  restarted.now = snoozedAt + 5 * 60;
  restarted.service.Plan(PlanReason::timer);
  const std::string again = server.ReadLine(5000);
  EXPECT_EQ(again.substr(0, 39), "notify 2 Pelmora|pelmora|Budget & plans") << again;
  // Shown again, it is done: a further restart brings nothing.
  ResetStoreCacheForTesting();
  ServiceHarness third(english, StatePath());
  ASSERT_NO_FATAL_FAILURE(StartAt(third, snoozedAt + 10 * 60));
  EXPECT_EQ(server.ReadLine(300), "");
  EXPECT_EQ(third.service.NextWake(), INT64_MAX);
}

// The snooze ends while no notification server runs, and the service is restarted before one
// comes back: the reminder still shows, once.
TEST_F(ServiceTest, ASnoozedReminderWaitingForAServerSurvivesARestart) {
  int64_t snoozedAt = 0;
  {
    StubNotificationServer server;
    ASSERT_TRUE(server.Start(bus.Address()));
    ServiceHarness h(english, StatePath());
    ASSERT_TRUE(h.Connect(bus.Address()));
    snoozedAt = Local(2027, 3, 10, 9, 45);
    ASSERT_NO_FATAL_FAILURE(ShowAndSnooze(server, h, snoozedAt));
    server.Stop();
    ASSERT_TRUE(h.PumpUntil([&] { return !h.notifier.ServerPresent(); }));
    h.now = snoozedAt + 5 * 60;
    ::testing::internal::CaptureStderr();  // the service says it waits for a server
    h.service.Plan(PlanReason::timer);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(h.service.Waiting(), 1u);
  }
  ResetStoreCacheForTesting();
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  ServiceHarness restarted(english, StatePath());
  ASSERT_NO_FATAL_FAILURE(StartAt(restarted, snoozedAt + 8 * 60));
  const std::string again = server.ReadLine(5000);
  EXPECT_EQ(again.substr(0, 39), "notify 1 Pelmora|pelmora|Budget & plans") << again;
  EXPECT_EQ(server.ReadLine(300), "") << "shown twice";
  EXPECT_TRUE(restarted.shown.Snoozed().empty()) << "kept as snoozed after it was shown";
}

TEST_F(ServiceTest, OpenAsksForTheReminderDayAndClosingIsDone) {
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  WriteItem("second", std::string(kMeeting).replace(std::string(kMeeting).find("UID:meeting"), 11, "UID:second"));
  ServiceHarness h(english, StatePath());
  ASSERT_NO_FATAL_FAILURE(StartAt(h, Local(2027, 3, 10, 9, 45)));
  ASSERT_EQ(server.ReadLine(5000).substr(0, 9), "notify 1 ");
  ASSERT_EQ(server.ReadLine(5000).substr(0, 9), "notify 2 ");
  server.Send("action 1 open");
  server.Send("closed 2");
  ASSERT_TRUE(h.PumpUntil([&] { return h.service.Showing() == 0; }));
  ASSERT_EQ(h.opened.size(), 1u);
  EXPECT_EQ(h.opened[0], (StoreTime{2027, 3, 10, 10, 0, 0}));
  EXPECT_EQ(h.service.NextWake(), INT64_MAX) << "a closed reminder came back";
}

// Another client of the session bus sends the server's signals (as `dbus-send` can), to every
// listener and addressed to each connection: none of them snoozes, opens or closes anything.
TEST_F(ServiceTest, OnlyTheNotificationServerCanAnswerAReminder) {
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  ServiceHarness h(english, StatePath());
  ASSERT_NO_FATAL_FAILURE(StartAt(h, Local(2027, 3, 10, 9, 45)));
  ASSERT_EQ(server.ReadLine(5000).substr(0, 9), "notify 1 ");

  sd_bus* raw = nullptr;
  ASSERT_GE(sd_bus_new(&raw), 0);
  std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> intruder(raw, sd_bus_flush_close_unref);
  ASSERT_GE(sd_bus_set_address(raw, bus.Address().c_str()), 0);
  ASSERT_GE(sd_bus_set_bus_client(raw, 1), 0);
  ASSERT_GE(sd_bus_start(raw), 0);
  std::vector<std::string> destinations{""};  // "" for a broadcast
  sd_bus_message* reply = nullptr;
  ASSERT_GE(sd_bus_call_method(raw, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ListNames", nullptr, &reply, ""),
            0);
  ASSERT_GE(sd_bus_message_enter_container(reply, 'a', "s"), 0);
  const char* name = nullptr;
  while (sd_bus_message_read(reply, "s", &name) > 0) {
    if (name[0] == ':') destinations.push_back(name);
  }
  sd_bus_message_unref(reply);
  ASSERT_GE(destinations.size(), 3u) << "the notifier and the server are on the bus";
  for (const std::string& destination : destinations) {
    for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
      sd_bus_message* signal = nullptr;
      ASSERT_GE(sd_bus_message_new_signal(raw, &signal, "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", member),
                0);
      if (!destination.empty()) {
        ASSERT_GE(sd_bus_message_set_destination(signal, destination.c_str()), 0);
      }
      const int appended = std::string(member) == "ActionInvoked" ? sd_bus_message_append(signal, "us", 1u, "snooze")
                                                                   : sd_bus_message_append(signal, "uu", 1u, 2u);
      ASSERT_GE(appended, 0);
      ASSERT_GE(sd_bus_send(raw, signal, nullptr), 0);
      sd_bus_message_unref(signal);
    }
  }
  ASSERT_GE(sd_bus_flush(raw), 0);
  EXPECT_FALSE(h.PumpUntil([&] { return h.service.Showing() == 0; })) << "another client answered";
  EXPECT_EQ(server.ReadLine(300), "");
  EXPECT_EQ(h.service.NextSnoozed(), INT64_MAX);

  server.Send("action 1 open");
  ASSERT_TRUE(h.PumpUntil([&] { return h.service.Showing() == 0; }));
  EXPECT_EQ(h.opened.size(), 1u);
}

TEST_F(ServiceTest, MissedRemindersShowOnceMarkedAndNotAgainAfterARestart) {
  WriteItem("old",
            "BEGIN:VEVENT\r\nUID:old\r\nSUMMARY:Too old\r\nDTSTART;TZID=Europe/Berlin:20270309T190000\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n");
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  {
    ServiceHarness h(english, StatePath());
    ASSERT_TRUE(h.Connect(bus.Address()));
    h.now = Local(2027, 3, 10, 12, 0);  // 09:45 is 2 h 15 min ago, 18:45 the day before 17 h 15 min ago
    h.service.Plan(PlanReason::start);
    const std::string line = server.ReadLine(5000);
    EXPECT_EQ(line.substr(0, 39), "notify 1 Pelmora|pelmora|Budget & plans") << line;
    EXPECT_NE(line.find("|Missed reminder\\nWednesday, 10 March 2027, 10:00"), std::string::npos) << line;
    EXPECT_EQ(server.ReadLine(300), "") << "a reminder older than missedReminderHours was shown";
  }
  ResetStoreCacheForTesting();
  ServiceHarness restarted(english, StatePath());
  ASSERT_NO_FATAL_FAILURE(StartAt(restarted, Local(2027, 3, 10, 12, 5)));
  EXPECT_EQ(server.ReadLine(300), "") << "a restart showed a reminder again";
  EXPECT_EQ(restarted.shown.Size(), 1u);
}

TEST_F(ServiceTest, WithoutAServerRemindersWaitUntilOneAppears) {
  ServiceHarness h(english, StatePath());
  ASSERT_TRUE(h.Connect(bus.Address()));
  h.now = Local(2027, 3, 10, 9, 45);
  ::testing::internal::CaptureStderr();
  h.service.Plan(PlanReason::start);
  h.now += 60;
  h.service.Plan(PlanReason::timer);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "pelmora-remind: no notification server on the session bus; reminders wait for one\n");
  EXPECT_EQ(h.service.Waiting(), 1u);
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  ASSERT_TRUE(h.PumpUntil([&] { return h.service.Showing() == 1; }));
  EXPECT_EQ(server.ReadLine(5000).substr(0, 39), "notify 1 Pelmora|pelmora|Budget & plans");
  EXPECT_EQ(h.service.Waiting(), 0u);
}

// A cancelled read of the realtime timer is how a clock change or a resume shows: the service
// then looks back for what it slept through and shows it as missed.
TEST_F(ServiceTest, ACancelledTimerReadReplansWithMissedReminders) {
  EXPECT_EQ(TimerWakeOf(-1, ECANCELED), TimerWake::clockChanged);
  EXPECT_EQ(TimerWakeOf(8, 0), TimerWake::expired);
  EXPECT_EQ(TimerWakeOf(-1, EAGAIN), TimerWake::none);
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  ServiceHarness h(english, StatePath());
  ASSERT_NO_FATAL_FAILURE(StartAt(h, Local(2027, 3, 10, 9, 0)));
  h.now = Local(2027, 3, 10, 11, 0);  // the machine slept through 09:45
  HandleTimerWake(h.service, TimerWake::clockChanged);
  const std::string line = server.ReadLine(5000);
  EXPECT_NE(line.find("|Missed reminder\\n"), std::string::npos) << line;
  // A clock set back shows nothing twice.
  h.now = Local(2027, 3, 10, 9, 30);
  HandleTimerWake(h.service, TimerWake::clockChanged);
  h.now = Local(2027, 3, 10, 9, 45);
  HandleTimerWake(h.service, TimerWake::expired);
  EXPECT_EQ(server.ReadLine(300), "");
}

TEST_F(RemindTest, ShownListIgnoresDamageAndDropsOldEntries) {
  std::filesystem::create_directories(base + "/state/pelmora");
  {
    std::ofstream out(StatePath());
    // After the header each entry is a time, a space and a key. One line here has no time, and the
    // last has no line end, as if writing had stopped halfway; both must be skipped without losing
    // the good entries.
    out << "pelmora-remind shown 1\n100 a|1|100\nnot a line\n200 b|2|200\n300 cut";
  }
  CShownReminders shown(StatePath());
  EXPECT_TRUE(shown.Contains("a|1|100"));
  EXPECT_TRUE(shown.Contains("b|2|200"));
  EXPECT_FALSE(shown.Contains("cut"));
  // The 300 is the new entry's time and 150 the oldest time to keep, so a at 100 goes and b at 200
  // stays. A second object reads the file again to prove the change was saved.
  shown.Add("c|3|300", 300, 150);
  CShownReminders reread(StatePath());
  EXPECT_FALSE(reread.Contains("a|1|100"));
  EXPECT_TRUE(reread.Contains("b|2|200"));
  EXPECT_TRUE(reread.Contains("c|3|300"));
  EXPECT_EQ(std::filesystem::status(StatePath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
