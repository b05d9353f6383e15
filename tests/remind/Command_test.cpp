// The command line of pelmora-remind, and its errors for a store that cannot be used, run as
// the installed program.

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <functional>

#include "remind/InstanceLock.h"
#include "remind/ProgramLauncher.h"
#include "remind/RemindCommand.h"
#include "remind/ReminderSettings.h"
#include "remind/ReminderText.h"
#include "platform/locale/locale_control.h"
#include "tests/remind/RemindFixture.h"
#include "tests/support/ShippedLanguage.h"

namespace {

// `mode` is compared only in rows that parse and `error` only in rows that fail, so the failing
// rows leave `mode` as `{}` and the passing rows leave `error` empty.
struct ParseCase {
  std::vector<const char*> args;
  bool ok;
  RemindOptions::Mode mode;
  std::string error;
};

TEST(RemindCommandLine, ParsesOptionsAndNamesWhatIsWrong) {
  const ParseCase cases[] = {
      {{}, true, RemindOptions::Mode::service, ""},
      {{"--help"}, true, RemindOptions::Mode::help, ""},
      {{"--version"}, true, RemindOptions::Mode::version, ""},
      {{"--next", "3", "--store", "/s"}, true, RemindOptions::Mode::next, ""},
      {{"--next"}, false, {}, "option '--next' needs a count N"},
      {{"--next", "0"}, false, {}, "'0' is not a count from 1 to 100000"},
      {{"--next", "2x"}, false, {}, "'2x' is not a count from 1 to 100000"},
      {{"--store", ""}, false, {}, "option '--store' needs a folder"},
      {{"--from", "2027-13-01T00:00"}, false, {}, "'2027-13-01T00:00' is not a local time YYYY-MM-DDTHH:MM"},
      {{"--from", "2027-03-01T00:00x"}, false, {}, "'2027-03-01T00:00x' is not a local time YYYY-MM-DDTHH:MM"},
      // A day that does not exist is refused, not moved into the next month.
      {{"--from", "2027-02-29T10:00"}, false, {}, "'2027-02-29T10:00' is not a local time YYYY-MM-DDTHH:MM"},
      {{"--from", "2027-3-01T10:00"}, false, {}, "'2027-3-01T10:00' is not a local time YYYY-MM-DDTHH:MM"},
      {{"--from", "2027-03-01T1:05"}, false, {}, "'2027-03-01T1:05' is not a local time YYYY-MM-DDTHH:MM"},
      {{"--from", "2027-03-01T 1:05"}, false, {}, "'2027-03-01T 1:05' is not a local time YYYY-MM-DDTHH:MM"},
      {{"--from", "2027-03-01T24:00"}, false, {}, "'2027-03-01T24:00' is not a local time YYYY-MM-DDTHH:MM"},
      {{"--from", "2027-03-01T23:60"}, false, {}, "'2027-03-01T23:60' is not a local time YYYY-MM-DDTHH:MM"},
      {{"--bogus"}, false, {}, "unknown option '--bogus' (see --help)"},
  };
  for (const ParseCase& c : cases) {
    // The parser gets the arguments as `main` would, program name first, so the count includes it.
    // The vector has no closing null pointer: the count alone bounds the array.
    std::vector<const char*> argv{"pelmora-remind"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RemindOptions options;
    std::string error;
    const bool ok = ParseRemindCommandLine(static_cast<int>(argv.size()), argv.data(), options, error);
    // The row without arguments has no `args[0]` to name, hence the placeholder in the message.
    EXPECT_EQ(ok, c.ok) << (c.args.empty() ? "(none)" : c.args[0]);
    if (ok) {
      EXPECT_EQ(options.mode, c.mode);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  // `--from` is read as local time, so the expected seconds below hold only in this zone. `tzset`
  // makes the C library take up the changed `TZ`.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  RemindOptions options;
  std::string error;
  const char* from[] = {"pelmora-remind", "--next", "2", "--from", "2027-03-28T03:30", "--store", "/s"};
  ASSERT_TRUE(ParseRemindCommandLine(7, from, options, error));
  EXPECT_EQ(options.nextCount, 2);
  EXPECT_EQ(options.storePath, "/s");
  EXPECT_TRUE(options.hasFrom);
  // Berlin skips from 02:00 to 03:00 on this day, so 03:30 is already UTC+2. An hour's offset
  // taken from the winter time would give 1806201000 instead.
  EXPECT_EQ(options.fromUnix, 1806197400);  // 01:30 UTC, just after the change to summer time
  // The counterpart of the refused 2027-02-29: in a leap year the same day is accepted. February
  // is still winter time, so 23:59 is UTC+1.
  const char* leap[] = {"pelmora-remind", "--next", "1", "--from", "2028-02-29T23:59"};
  ASSERT_TRUE(ParseRemindCommandLine(5, leap, options, error));
  EXPECT_EQ(options.fromUnix, 1835477940);  // 22:59 UTC
}

// Runs the installed program and returns its exit code with what it wrote.
int RunRemind(const std::string& args, std::string& out) {
  // The string goes through a shell, so callers put paths in single quotes. `2>&1` merges the
  // error output into the pipe, which lets the tests compare messages and normal output alike.
  const std::string command = pelmora_test::BuildDir() + "/pelmora-remind " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  // `fgets` takes at most 511 characters at a time; a longer line arrives in pieces that are
  // joined again in `out`.
  std::array<char, 512> buffer{};
  out.clear();
  while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  // `pclose` waits for the command and yields a wait status, not an exit code. Anything but a
  // normal exit becomes -1, which no test expects.
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Exit code 1 stands for a store that cannot be used, 2 for a wrong command line, 0 for success.
// Comparing the whole output, newline included, also proves that nothing else was printed.
TEST_F(RemindTest, TheProgramReportsAnUnusableStoreInOneLine) {
  std::string out;
  EXPECT_EQ(RunRemind("--next 1 --store '" + base + "/missing'", out), 1);
  EXPECT_EQ(out, "pelmora-remind: the store " + base + "/missing cannot be opened: No such file or directory\n");
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // program starts.
  std::ofstream(base + "/file") << "x";
  EXPECT_EQ(RunRemind("--next 1 --store '" + base + "/file'", out), 1);
  EXPECT_EQ(out, "pelmora-remind: the store " + base + "/file is not a folder\n");
  if (getuid() != 0) {  // root reads any folder
    std::filesystem::create_directories(base + "/closed");
    chmod((base + "/closed").c_str(), 0);
    EXPECT_EQ(RunRemind("--next 1 --store '" + base + "/closed'", out), 1);
    EXPECT_EQ(out, "pelmora-remind: the store " + base + "/closed cannot be read: Permission denied\n");
    // Gives the owner access again, since deleting a folder tree has to open each folder in it.
    chmod((base + "/closed").c_str(), 0700);
  }
  EXPECT_EQ(RunRemind("--frobnicate", out), 2);
  EXPECT_EQ(out, "pelmora-remind: unknown option '--frobnicate' (see --help)\n");
  EXPECT_EQ(RunRemind("--version", out), 0);
  // `rfind` with position 0 matches only at the very start, so this tests the prefix and leaves
  // the version itself open.
  EXPECT_EQ(out.rfind("pelmora-remind ", 0), 0u) << out;
  EXPECT_EQ(RunRemind("--help", out), 0);
  EXPECT_NE(out.find("--next N"), std::string::npos) << out;
}

TEST_F(RemindTest, NextPrintsTheComingRemindersOneLineEach) {
  // The event starts at 10:00, so its alarm is due 15 minutes earlier at 09:45, and `REPEAT:1`
  // with a duration of 5 minutes adds a second one at 09:50.
  WriteItem("a",
            "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Tab\there\r\nDTSTART;TZID=Europe/Berlin:20270310T100000\r\n"
            "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER:-PT15M\r\nREPEAT:1\r\nDURATION:PT5M\r\n"
            "END:VALARM\r\nEND:VEVENT\r\n");
  std::string out;
  // The start time is inclusive: a reminder due exactly at 09:45 is still listed. The tab in the
  // summary comes out as a space, because a tab separates the time from the text.
  EXPECT_EQ(RunRemind("--next 1 --from 2027-03-10T09:45 --store '" + root + "'", out), 0);
  EXPECT_EQ(out, "2027-03-10T09:45\tTab here\n");
  // One minute later the first reminder is past. Asking for five when one is left prints that one
  // and still succeeds.
  EXPECT_EQ(RunRemind("--next 5 --from 2027-03-10T09:46 --store '" + root + "'", out), 0);
  EXPECT_EQ(out, "2027-03-10T09:50\tTab here\n");
}

}  // namespace

namespace {

// The systemd unit and the autostart entry may both start the service: the second start finds
// the first and leaves.
TEST_F(RemindTest, ASecondServiceLeavesTheFirstRunning) {
  pelmora_test::PrivateBus bus;
  ASSERT_TRUE(bus.Start({"none:0"}));
  std::filesystem::create_directories(base + "/run");
  std::filesystem::permissions(base + "/run", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
  // Both variables must be set before the spawn, because the service receives a copy of `environ`
  // as it is at that moment.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  const std::string program = pelmora_test::BuildDir() + "/pelmora-remind";
  // `posix_spawn` wants pointers to writable characters, so the arguments live in strings of their
  // own. No shell reads them, so `root` needs no quotes here.
  std::string a0 = program, a1 = "--store", a2 = root;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t first = 0;
  ASSERT_EQ(posix_spawn(&first, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // Waits until the first holds its lock, as the kernel's lock table shows.
  bool held = false;
  // At most 200 rounds of 25 ms, about five seconds. Starting the second service before the first
  // has its lock would let either of them win.
  for (int i = 0; i < 200 && !held; ++i) {
    usleep(25 * 1000);
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      // The spaces around the process id keep 123 from matching within 1234.
      held = held || (line.find("FLOCK") != std::string::npos &&
                      line.find(" " + std::to_string(first) + " ") != std::string::npos);
    }
  }
  ASSERT_TRUE(held) << "the first service took no lock";
  std::string out;
  // The call returns only when the program closes its output, so a second service that stayed
  // running would block the test here.
  const int code = RunRemind("--store '" + root + "'", out);
  EXPECT_EQ(out, "pelmora-remind: already running\n");
  EXPECT_EQ(code, 0);
  // With `WNOHANG`, 0 means that the child is still running; its process id would mean that it has
  // ended.
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first service ended";
  kill(first, SIGTERM);
  int status = 0;
  waitpid(first, &status, 0);
  // `WIFEXITED` is false for a process killed by the signal itself, so this holds only if the
  // service handles SIGTERM and exits with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGTERM ends the service cleanly";
}

// Without a runtime folder the lock lies in the state folder of the user's home, which no other
// user can make first; never in /tmp.
TEST_F(RemindTest, WithoutARuntimeFolderTheInstanceLockIsInTheUsersStateFolder) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string shared = "/tmp/pelmora-" + std::to_string(getuid());
  // The folder may be there already for other reasons, so the test compares its presence before
  // and after instead of demanding that it is absent.
  const bool sharedBefore = std::filesystem::exists(shared);
  std::string reason;
  CInstanceLock first;
  ASSERT_EQ(first.Acquire(reason), CInstanceLock::Result::acquired) << reason;
  EXPECT_TRUE(std::filesystem::is_regular_file(base + "/state/pelmora/remind.lock"));
  EXPECT_EQ(std::filesystem::exists(shared), sharedBefore) << "a folder in /tmp was made";
  // `first` is still in scope and keeps its lock. The refusal works between two objects of one
  // process too, not only between processes.
  CInstanceLock second;
  EXPECT_EQ(second.Acquire(reason), CInstanceLock::Result::heldElsewhere);
}

// A lock folder that is not the user's own, closed to others, is refused with the reason.
TEST_F(RemindTest, AnInstanceFolderOthersCouldWriteIsRefusedWithTheReason) {
  const std::string run = base + "/run";
  std::filesystem::create_directories(run);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  const std::string dir = run + "/pelmora";
  // Each case makes something different at the path `dir` and names the exact reason expected. The
  // symbolic link points to a real folder and is refused all the same, so the link is not
  // followed.
  struct Case {
    std::function<void()> make;
    std::string reason;
  } cases[] = {
      {[&] { std::ofstream(dir) << "x"; }, dir + " is not a folder"},
      {[&] { std::filesystem::create_directory_symlink(base, dir); }, dir + " is not a folder"},
      {[&] {
         std::filesystem::create_directory(dir);
         // The mode is set separately because the umask would take bits away from a newly created
         // folder.
         chmod(dir.c_str(), 0777);
       },
       dir + " can be written by others (mode 0777)"},
      {[&] {
         std::filesystem::create_directory(dir);
         // Others have no access at all here; write permission for the group is enough for a
         // refusal.
         chmod(dir.c_str(), 0730);
       },
       dir + " can be written by others (mode 0730)"},
  };
  for (const Case& c : cases) {
    // Clears what the previous case made. For the symbolic link this removes the link alone, so
    // `base` behind it survives.
    std::filesystem::remove_all(dir);
    c.make();
    std::string reason;
    CInstanceLock lock;
    EXPECT_EQ(lock.Acquire(reason), CInstanceLock::Result::unavailable) << c.reason;
    EXPECT_EQ(reason, c.reason);
  }
  if (getuid() == 0) {  // only root can give a folder to another user
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    // With mode 0700 the owner is the only thing left to object to, so the reason must name the
    // owner.
    chmod(dir.c_str(), 0700);
    std::string reason;
    CInstanceLock lock;
    EXPECT_EQ(lock.Acquire(reason), CInstanceLock::Result::unavailable);
    EXPECT_EQ(reason, dir + " belongs to another user (uid 65534)");
  }
}

// Such a folder does not stop the service: it says why and runs without the check.
TEST_F(RemindTest, TheServiceRunsWhenTheInstanceFolderIsUnsafe) {
  pelmora_test::PrivateBus bus;
  ASSERT_TRUE(bus.Start({"none:0"}));
  const std::string run = base + "/run";
  std::filesystem::create_directories(run + "/pelmora");
  chmod((run + "/pelmora").c_str(), 0777);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  int err[2];
  // `O_CLOEXEC` closes both pipe ends in the service, while the copy that `adddup2` makes as
  // descriptor 2 stays open there.
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const std::string program = pelmora_test::BuildDir() + "/pelmora-remind";
  std::string a0 = program, a1 = "--store", a2 = root;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Without this the test would itself hold the pipe open for writing, and the read below would
  // not see the end if the service died.
  close(err[1]);
  std::string line;
  pollfd p{err[0], POLLIN, 0};
  // Reads byte by byte up to the newline, which is not stored. It also stops at the end of the
  // pipe or after five seconds without data, so a silent service fails the comparison instead of
  // hanging the test.
  for (char c = 0; poll(&p, 1, 5000) > 0 && read(err[0], &c, 1) == 1 && c != '\n';) line.push_back(c);
  EXPECT_EQ(line, "pelmora-remind: " + run +
                      "/pelmora can be written by others (mode 0777); running without the check for a second service");
  // Leaves time for a service that would stop shortly after its message, so that the next check
  // can notice it.
  usleep(300 * 1000);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the service ended";
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed only after the service has ended: writing to a pipe without a reader would raise
  // SIGPIPE in it.
  close(err[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

namespace {

TEST_F(RemindTest, SettingsComeFromConfigIniWithinTheirRange) {
  const ReminderSettings shipped = ReadReminderSettings(std::string(PELMORA_TEST_SOURCE_DIR) + "/resources/");
  EXPECT_EQ(shipped.snoozeMinutes, 5);
  EXPECT_EQ(shipped.missedReminderHours, 12);
  EXPECT_EQ(shipped.store, "");
  // Each call replaces the whole file, so no setting carries over from the call before.
  const auto read = [&](const std::string& lines) {
    std::ofstream(base + "/config.ini") << "[config]\n" << lines;
    return ReadReminderSettings(base + "/");
  };
  EXPECT_EQ(read("snoozeMinutes=10\nmissedReminderHours=0\nstore=~/cal\n").snoozeMinutes, 10);
  // Zero is a valid number of hours, whereas zero minutes of snooze below is not. A value out of
  // range gives the default, not the nearest limit: 100000 hours becomes 12.
  EXPECT_EQ(read("missedReminderHours=0\n").missedReminderHours, 0);
  // The tilde is handed on as written; reading the settings does not expand it.
  EXPECT_EQ(read("store=~/cal\n").store, "~/cal");
  EXPECT_EQ(read("snoozeMinutes=0\n").snoozeMinutes, 5);
  EXPECT_EQ(read("snoozeMinutes=-3\n").snoozeMinutes, 5);
  EXPECT_EQ(read("missedReminderHours=100000\n").missedReminderHours, 12);
  EXPECT_EQ(ReadReminderSettings(base + "/nowhere/").snoozeMinutes, 5);
  EXPECT_EQ(shipped.clock, ClockChoice::locale);
  EXPECT_EQ(read("timeFormat=12\n").clock, ClockChoice::twelveHour);
  EXPECT_EQ(read("timeFormat=24\n").clock, ClockChoice::twentyFourHour);
}

// The notification's time is on the clock the settings chose, as the calendar's.
TEST_F(RemindTest, TheNotificationTellsTheTimeOnTheChosenClock) {
  const ShippedLanguage english;
  SetUserLocaleName("en_GB.UTF-8");
  DueReminder due;
  due.reminder.subject = "Call";
  due.reminder.start = StoreTime{2027, 3, 10, 14, 5, 0};
  const struct {
    ClockChoice clock;
    const char* time;
  } cases[] = {{ClockChoice::locale, "14:05"}, {ClockChoice::twelveHour, "2:05\u202Fpm"},
               {ClockChoice::twentyFourHour, "14:05"}};
  for (const auto& c : cases) {
    SetClockChoice(c.clock);
    const std::string body = ReminderNotification(english, due).body;
    // The comma and space before the time make the match start at the hour, so "2:05" cannot be
    // found inside "12:05".
    EXPECT_NE(body.find(std::string(", ") + c.time), std::string::npos) << body;
  }
  // Clock and locale are set for the whole process, so both are put back for the tests that
  // follow.
  SetClockChoice(ClockChoice::locale);
  SetUserLocaleName(nullptr);
}

}  // namespace

namespace {

// "Open" with no calendar running starts one on the reminder's day, without a shell between.
TEST_F(RemindTest, OpenStartsTheCalendarOnTheDay) {
  // The space in the name would split the command if a shell read it.
  const std::string program = base + "/calendar program";
  // The script writes each argument followed by a bar into a file beside itself, which shows where
  // one argument ends and the next begins.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ASSERT_TRUE(OpenCalendarOn(program, StoreTime{2027, 3, 9, 10, 0, 0}));
  std::string args;
  // The calendar is started but not waited for, so its file may appear a little later; the loop
  // allows about two seconds.
  for (int i = 0; i < 200 && args.empty(); ++i) {
    usleep(10 * 1000);
    std::ifstream in(program + ".args");
    std::getline(in, args);
  }
  EXPECT_EQ(args, "--date|2027-03-09|");
  EXPECT_FALSE(OpenCalendarOn(base + "/missing", StoreTime{2027, 3, 9, 0, 0, 0}));
}

TEST_F(RemindTest, TheCalendarBesideTheServiceIsPreferredToPath) {
  const std::string service = base + "/bin/pelmora-remind";
  // With no calendar beside the service, or no known path of the service, the bare name is
  // returned.
  EXPECT_EQ(CalendarProgram(service), "pelmora");
  EXPECT_EQ(CalendarProgram(""), "pelmora");
  std::filesystem::create_directories(base + "/bin");
  std::ofstream(base + "/bin/pelmora") << "#!/bin/sh\n";
  EXPECT_EQ(CalendarProgram(service), "pelmora") << "a file that cannot be run was chosen";
  std::filesystem::permissions(base + "/bin/pelmora", std::filesystem::perms::owner_all);
  EXPECT_EQ(CalendarProgram(service), base + "/bin/pelmora");
}

}  // namespace

namespace {

// The installed service as the desktop starts it: its config.ini, copied alone into the user's
// folder, names German, and a reminder it missed while it did not run reads German on the bus
// (summary, body and actions, as the notification server received them), its date German
// although LANG is English.
TEST_F(RemindTest, TheServiceSpeaksTheLanguageOfItsConfigIni) {
  pelmora_test::PrivateBus bus;
  ASSERT_TRUE(bus.Start({"none:0"}));
  StubNotificationServer server;
  ASSERT_TRUE(server.Start(bus.Address()));
  std::filesystem::create_directories(base + "/run");
  std::filesystem::permissions(base + "/run", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  // `LC_ALL` would override `LANG`, and the English setting would then have no effect.
  unsetenv("LC_ALL");
  setenv("LANG", "en_US.UTF-8", 1);
  dir.WriteFile("config/pelmora/config.ini", "[config]\nlanguage=lang.de.txt\n");
  // Due an hour ago: shown at the start as missed.
  const int64_t due = RealNow() - 3600;
  // The alarm is 15 minutes before the start, so a start 45 minutes ago puts it an hour in the
  // past. That is well within the 12 hours for missed reminders, which this config.ini leaves at
  // the default.
  const time_t start = static_cast<time_t>(due + 15 * 60);
  struct tm utc {};
  gmtime_r(&start, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  WriteItem("dentist", ics::Component("VEVENT", "dentist",
                                      {"SUMMARY:Zahnarzt", std::string("DTSTART:") + stamp, "BEGIN:VALARM",
                                       "ACTION:DISPLAY", "DESCRIPTION:x", "TRIGGER:-PT15M", "END:VALARM"}));

  const std::string program = pelmora_test::BuildDir() + "/pelmora-remind";
  std::string a0 = program, a1 = "--store", a2 = root;
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  pid_t service = 0;
  ASSERT_EQ(posix_spawn(&service, program.c_str(), nullptr, nullptr, argv, environ), 0);
  const std::string line = server.ReadLine(10000);
  // The service is ended before the checks, so a failing one leaves no process behind.
  kill(service, SIGTERM);
  waitpid(service, nullptr, 0);
  unsetenv("LANG");

  // The month names are written out here, so the expected date does not depend on the German
  // locale being installed.
  static const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  struct tm local {};
  localtime_r(&start, &local);
  // The doubled backslash looks for a literal `\n`: the stub writes the line break in the body as
  // two characters, which keeps a notification on one line.
  EXPECT_EQ(line.rfind("notify 1 Pelmora|pelmora|Zahnarzt|Verpasste Erinnerung\\n", 0), 0u) << line;
  EXPECT_NE(line.find(std::to_string(local.tm_mday) + ". " + kMonths[local.tm_mon] + " "), std::string::npos) << line;
  EXPECT_NE(line.find("|default=Öffnen,open=Öffnen,snooze=Später erinnern"), std::string::npos) << line;
}

}  // namespace
