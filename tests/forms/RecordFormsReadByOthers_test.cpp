// What the appointment and task forms store, read back by other programs over the same folder:
// `pelmora --list`, khal (appointments) and todoman (tasks). The forms are driven on the
// headless backend in the Europe/Berlin zone, so timed items carry a TZID and its VTIMEZONE.
// A reader that is not installed skips its test with the reason.

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/AppointmentForm.h"
#include "forms/TaskForm.h"
#include "platform/wm/Headless.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/forms/RecordFormDriver.h"
#include "tests/support/ExternalProgram.h"
#include "tests/support/UiHarness.h"

namespace {

using namespace record_forms_test;
using pelmora::test::UiHarness;

constexpr const char* kZone = "Europe/Berlin";

// Rows of the appointment form, top to bottom.
constexpr int kSubject = 0, kAllDay = 3, kStart = 4, kEnd = 5, kReminder = 6, kRecurrence = 7;  // after location, notes

using pelmora::test::OnPath;

// Runs argv (no shell) and gives its standard output; *status gets the exit status.
std::string RunProgram(const std::vector<std::string>& argv, int* status) {
  std::string out;
  *status = pelmora::test::RunForOutput(argv, {}, &out);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Taps a row after the throttle has passed.
Steps Tap(const CRecordForm& form, int row) {
  return {WaitPastThrottle()[0], [&form, row] { TapRow(form, row); }};
}

// Every kind the forms write, made through the forms, in one store; each test reads it anew.
class ReadByOthers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store = new calendar_test::TempStore();
    UiHarness ui({.zone = kZone});
    // A timed appointment with an hour's reminder: 12 March 09:30 to 11:30.
    Appointment(ui, u"Dentist", [](UiHarness& u, CAppointmentForm& f, Steps& s) {
      Append(s, Tap(f, kEnd));
      Append(s, ChooseDate(u, {}));
      Append(s, ChooseTime(u, +1));  // an hour past the new one's end
      Append(s, Tap(f, kReminder));
      Append(s, ChooseMenuRow(u, kHourBeforeRow));
    });
    // All day, 12 to 14 March.
    Appointment(ui, u"Trade fair", [](UiHarness& u, CAppointmentForm& f, Steps& s) {
      Append(s, Tap(f, kAllDay));
      Append(s, Tap(f, kEnd));
      Append(s, ChooseDate(u, {VK_RIGHT, VK_RIGHT}));
    });
    // Weekly, monthly and yearly from 12 March, each at 10:45: the clock has moved past 09:30 by now.
    const char16_t* repeating[] = {u"Jour fixe", u"Rent", u"Anniversary"};
    for (int kind = 0; kind < 3; ++kind) {
      Appointment(ui, repeating[kind], [kind](UiHarness& u, CAppointmentForm& f, Steps& s) {
        Append(s, Tap(f, kStart));
        Append(s, ChooseDate(u, {}));
        Append(s, ChooseTime(u, +1));
        for (int i = 0; i <= kind; ++i) Append(s, Tap(f, kRecurrence));
        if (kind != 0) return;
        Append(s, Tap(f, kReminder));
        Append(s, ChooseMenuRow(u, 3));  // 10 minutes before
      });
    }
    // Tasks: one done, due 19 March; one open, due the day it was made for.
    Task(ui, u"Tax return", true, {VK_DOWN});
    Task(ui, u"Renew passport", false, {});
  }

  static void TearDownTestSuite() {
    delete store;
    store = nullptr;
  }

  template <typename F>
  static void Appointment(UiHarness& ui, const char16_t* subject, F fill) {
    CAppointmentForm form{pelmora::test::HarnessFormContext()};
    form.SetDate({2008, 3, 12});
    Steps steps = {[] {}};
    Append(steps, EnterSubject(ui, form, kSubject, subject));
    fill(ui, form, steps);
    steps.push_back([&] { TapCentre(form.GetOkButton()); });
    EXPECT_EQ(ui.RunModal(form, steps), IDOK) << Utf8(CWideString(subject));
  }

  static void Task(UiHarness& ui, const char16_t* subject, bool complete, std::vector<int> dueKeys) {
    CTaskForm form{pelmora::test::HarnessFormContext()};
    form.SetDate({2008, 3, 12});
    Steps steps = {[] {}};
    Append(steps, EnterSubject(ui, form, 0, subject));
    if (complete) Append(steps, Tap(form, 2));
    Append(steps, Tap(form, 3));
    Append(steps, ChooseDate(ui, dueKeys));
    steps.push_back([&] { TapCentre(form.GetOkButton()); });
    EXPECT_EQ(ui.RunModal(form, steps), IDOK) << Utf8(CWideString(subject));
  }

  // The environment of the readers: the store, the zone, a home of their own.
  static void ReaderEnvironment() {
    setenv("TZ", kZone, 1);
    const std::filesystem::path home = store->root / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  }

  static calendar_test::TempStore* store;
};

calendar_test::TempStore* ReadByOthers::store = nullptr;

TEST_F(ReadByOthers, TheFixtureHoldsOneFilePerItem) {
  EXPECT_EQ(FilesIn(store->root / "calendar").size(), 5u);
  EXPECT_EQ(FilesIn(store->root / "tasks").size(), 2u);
  int withZone = 0;
  for (const std::string& file : FilesIn(store->root / "calendar"))
    withZone += file.find("BEGIN:VTIMEZONE") != std::string::npos ? 1 : 0;
  EXPECT_EQ(withZone, 4) << "every timed appointment carries its zone";
}

// The weekly one's reminder moves with each occurrence.
TEST_F(ReadByOthers, TheReminderServiceFindsTheLeadBeforeEachOccurrence) {
  ReaderEnvironment();
  int status = -1;
  const std::string out = RunProgram(
      {PELMORA_REMIND_BINARY, "--next", "3", "--from", "2008-03-12T10:00", "--store", store->root.string()}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"2008-03-12T10:35\tJour fixe", "2008-03-19T10:35\tJour fixe",
                                                  "2008-03-26T10:35\tJour fixe"}));
}

TEST_F(ReadByOthers, PelmoraListPrintsWhatTheFormsShowed) {
  ReaderEnvironment();
  int status = -1;
  const std::string out =
      RunProgram({PELMORA_BINARY, "--list", "2008-03-12", "--store", store->root.string()}, &status);
  EXPECT_EQ(status, 0);
  // Appointments by start, end and subject, then tasks; start, end, all-day, recurrence, subject.
  EXPECT_EQ(Lines(out), (std::vector<std::string>{
                            "appointment\t2008-03-12T00:00\t2008-03-14T00:00\t1\t0\tTrade fair",
                            "appointment\t2008-03-12T09:30\t2008-03-12T11:30\t0\t0\tDentist",
                            "appointment\t2008-03-12T10:45\t2008-03-12T11:45\t0\t5\tAnniversary",
                            "appointment\t2008-03-12T10:45\t2008-03-12T11:45\t0\t2\tJour fixe",
                            "appointment\t2008-03-12T10:45\t2008-03-12T11:45\t0\t3\tRent",
                            "task\t2008-03-12\t2008-03-12\t0\t0\tRenew passport",
                            "task\t2008-03-12\t2008-03-19\t1\t0\tTax return",
                        }))
      << out;
  // The series go on: a week, a month and a year later.
  const std::string later =
      RunProgram({PELMORA_BINARY, "--list", "2008-03-19", "2009-03-12", "--store", store->root.string()}, &status);
  for (const char* line : {"appointment\t2008-03-19T10:45\t2008-03-19T11:45\t0\t2\tJour fixe",
                           "appointment\t2008-04-12T10:45\t2008-04-12T11:45\t0\t3\tRent",
                           "appointment\t2009-03-12T10:45\t2009-03-12T11:45\t0\t5\tAnniversary"}) {
    EXPECT_NE(("\n" + later).find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << later;
  }
}

TEST_F(ReadByOthers, KhalReadsTheAppointments) {
  if (!OnPath("khal")) GTEST_SKIP() << "khal is not installed (scripts/install-deps adds it)";
  ReaderEnvironment();
  const std::filesystem::path config = store->root / "home" / "khal.conf";
  {
    std::ofstream out(config);
    out << "[calendars]\n[[pelmora]]\npath = " << (store->root / "calendar").string() << "\n"
        << "[sqlite]\npath = " << (store->root / "home" / "khal.db").string() << "\n"
        << "[locale]\nlocal_timezone = " << kZone << "\ndefault_timezone = " << kZone << "\n"
        << "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
        << "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n";
  }
  // The non-empty lines khal lists from `from` to `to` in `format`, sorted.
  auto list = [&](const std::string& format, const std::string& from, const std::string& to) {
    int status = -1;
    const std::string out =
        RunProgram({"khal", "-c", config.string(), "list", "--day-format", "", "--format", format, from, to}, &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out))
      if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  // khal puts a blank before each symbol: the series' and the alarm's.
  EXPECT_EQ(list("{start}|{end}|{title}|{repeat-symbol}|{alarm-symbol}", "2008-03-12", "2008-03-12"),
            (std::vector<std::string>{
                "2008-03-12 09:30|2008-03-12 11:30|Dentist|| \xE2\x8F\xB0",
                "2008-03-12 10:45|2008-03-12 11:45|Anniversary| \xE2\x9F\xB3|",
                "2008-03-12 10:45|2008-03-12 11:45|Jour fixe| \xE2\x9F\xB3| \xE2\x8F\xB0",
                "2008-03-12 10:45|2008-03-12 11:45|Rent| \xE2\x9F\xB3|",
                "2008-03-12|2008-03-14|Trade fair||",
            }));
  // The days each series comes back on, and the last day the all-day appointment covers.
  struct Day {
    const char* date;
    std::vector<std::string> titles;
  } const days[] = {
      {"2008-03-14", {"Trade fair"}}, {"2008-03-15", {}},
      {"2008-03-19", {"Jour fixe"}},  {"2008-04-12", {"Rent"}},
      {"2008-04-16", {"Jour fixe"}},  {"2009-03-12", {"Anniversary", "Rent"}},
  };
  for (const Day& day : days) {
    std::vector<std::string> expected;
    for (const std::string& title : day.titles) expected.push_back((title == "Trade fair" ? "|" : "10:45|") + title);
    EXPECT_EQ(list("{start-time}|{title}", day.date, day.date), expected) << day.date;
  }
}

TEST_F(ReadByOthers, TodomanReadsTheTasks) {
  if (!OnPath("todoman")) GTEST_SKIP() << "todoman is not installed (scripts/install-deps adds it)";
  ReaderEnvironment();
  const std::filesystem::path folder = store->root / "home" / "config" / "todoman";
  std::filesystem::create_directories(folder);
  {
    std::ofstream out(folder / "config.py");
    out << "path = \"" << (store->root / "tasks").string() << "\"\n"
        << "date_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
        << "cache_path = \"" << (store->root / "home" / "todoman.sqlite3").string() << "\"\n";
  }
  int status = -1;
  const std::string out = RunProgram({"todoman", "--color", "never", "list", "--status", "ANY"}, &status);
  ASSERT_EQ(status, 0) << out;
  // "[X] 1  2008-03-19 Tax return  (100%)": done or not, todoman's number, due date, subject and,
  // for a done task, its percentage.
  std::vector<std::string> tasks;
  for (const std::string& line : Lines(out)) {
    if (line.size() < 4) continue;
    const size_t afterId = line.find(' ', line.find_first_not_of(' ', 4));
    std::string task = line.substr(0, 3) + line.substr(line.find_first_not_of(' ', afterId));
    task.erase(task.find_last_not_of(' ') + 1);
    tasks.push_back(task);
  }
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<std::string>{"[ ]2008-03-12 Renew passport", "[X]2008-03-19 Tax return  (100%)"}))
      << out;
}

}  // namespace
