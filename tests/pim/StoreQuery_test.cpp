// Queries over files in the style of Google Calendar, Nextcloud, Thunderbird and Outlook
// exports, and over broken and hostile input.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsItems.h"
#include "pim/store/IcsRecurrence.h"
#include "pim/store/StoreIndex.h"
#include "tests/pim/StoreFixture.h"
#include "tests/support/IcsWriter.h"

namespace {

class StoreQueryTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    AddCollection("google");
    AddCollection("nextcloud");
    AddCollection("outlook");
    AddCollection("thunderbird");
  }

  std::vector<std::string> Appointments(int y1, int m1, int d1, int y2, int m2, int d2, int datesOnly = 0) {
    CPimSession session;
    AppointmentList list;
    const int32_t count = session.QueryAppointments({y1, m1, d1}, {y2, m2, d2}, list,
                                                    datesOnly ? RecordText::datesOnly : RecordText::withSubjects);
    EXPECT_EQ(count, list.GetCount());
    return Describe(list);
  }
};

// The standup's Mondays and Wednesdays from the 8th to the 31st are eight dates; dropping the 17th
// and moving the 24th leaves seven lines. Entries from all collections are merged in order of
// their start, so the moved one stands at its new time. The late call ends in February but is
// listed because it starts in January.
TEST_F(StoreQueryTest, MonthOfJanuaryExpandsSeriesConvertsZonesAndSorts) {
  // Weekly Mon/Wed with UNTIL, the 17th excluded, the 24th moved to the 25th; the UTC call at
  // 22:30Z is 23:30 local on the month's last day; floating lunch without DTEND ends at its start.
  EXPECT_EQ(Appointments(2024, 1, 1, 2024, 1, 31), (std::vector<std::string>{
                                                       "2024-01-01 00:00 -> 2024-01-01 00:00 k0 all-day New Year",
                                                       "2024-01-08 09:30 -> 2024-01-08 10:00 k2 Standup",
                                                       "2024-01-09 15:00 -> 2024-01-09 16:00 k4 Planung",
                                                       "2024-01-10 09:30 -> 2024-01-10 10:00 k2 Standup",
                                                       "2024-01-15 09:30 -> 2024-01-15 10:00 k2 Standup",
                                                       "2024-01-15 12:00 -> 2024-01-15 12:00 k0 Lunch",
                                                       "2024-01-22 09:30 -> 2024-01-22 10:00 k2 Standup",
                                                       "2024-01-25 14:00 -> 2024-01-25 14:30 k2 Standup (moved)",
                                                       "2024-01-29 09:30 -> 2024-01-29 10:00 k2 Standup",
                                                       "2024-01-31 09:30 -> 2024-01-31 10:00 k2 Standup",
                                                       "2024-01-31 23:30 -> 2024-02-01 00:00 k0 Late call",
                                                   }));
}

// The induction series stops after three days, and Planung falls on the second Tuesday, the 13th.
// A span of several days gives one line with its first and last day, not one line for each day.
TEST_F(StoreQueryTest, MonthOfFebruaryHasAllDaySpansCountedSeriesAndTheLeapDay) {
  EXPECT_EQ(Appointments(2024, 2, 1, 2024, 2, 29), (std::vector<std::string>{
                                                       "2024-02-05 08:00 -> 2024-02-05 08:30 k1 Induction",
                                                       "2024-02-06 08:00 -> 2024-02-06 08:30 k1 Induction",
                                                       "2024-02-07 08:00 -> 2024-02-07 08:30 k1 Induction",
                                                       "2024-02-13 15:00 -> 2024-02-13 16:00 k4 Planung",
                                                       "2024-02-26 00:00 -> 2024-02-29 00:00 k0 all-day Ski trip",
                                                       "2024-02-29 00:00 -> 2024-02-29 00:00 k5 all-day Leap birthday",
                                                   }));
}

TEST_F(StoreQueryTest, SingleDays) {
  // An empty list of expected lines means that the day must show nothing at all, which is the
  // point of most cases: each names a day on which a careless expansion would still put something.
  struct Case {
    int year, month, day;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {2024, 1, 17, {}},  // EXDATE
      {2024, 1, 24, {}},  // the instance moved to the 25th
      {2024, 2, 1, {}},   // the late call started on the 31st
      {2024, 2, 8, {}},   // COUNT=3 ended
      {2024, 4, 9, {"2024-04-09 15:00 -> 2024-04-09 16:00 k4 Planung"}},
      {2024, 5, 14, {}},  // COUNT=4 ended in April
      {2025, 2, 28, {}},  // no 29 February
      {2028, 2, 29, {"2028-02-29 00:00 -> 2028-02-29 00:00 k5 all-day Leap birthday"}},
      {2024, 5, 12, {"2024-05-12 00:00 -> 2024-05-12 00:00 k6 all-day Mother's day"}},
      {2031, 5, 11, {"2031-05-11 00:00 -> 2031-05-11 00:00 k6 all-day Mother's day"}},
  };
  // The same date is passed as first and last day, so an entry is found by the day it starts. The
  // late call runs until midnight at the beginning of 1 February and is still not listed there.
  for (const Case& c : cases) {
    EXPECT_EQ(Appointments(c.year, c.month, c.day, c.year, c.month, c.day), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

// The days an appointment covers, besides the day it starts: the later days of an all-day span
// (its last day whole, not the day after), a timed one until its end (not a day it ends on as
// the day begins), and each occurrence of a series over a weekend, an override of other length
// included. A range gives what runs into its first day once, before what starts in it.
TEST_F(StoreQueryTest, CoveringDaysAlsoGivesWhatBeganEarlierAndRunsIntoThem) {
  std::filesystem::create_directories(root + "/weekends");
  WriteText(root + "/weekends/away.ics",
            ics::Calendar(ics::Component("VEVENT", "away", {"DTSTART:20240105T200000", "DTEND:20240107T100000",
                                                            "RRULE:FREQ=WEEKLY;COUNT=3", "SUMMARY:Away"}) +
                          ics::Component("VEVENT", "away", {"RECURRENCE-ID:20240119T200000",
                                                            "DTSTART:20240118T200000", "DTEND:20240122T180000",
                                                            "SUMMARY:Away longer"})));
  // Longer than the month before the day (looked for by its rule), and over a month's end.
  WriteText(root + "/weekends/sabbatical.ics",
            ics::Calendar(ics::Component("VEVENT", "sabbatical",
                                         {"DTSTART;VALUE=DATE:20251201", "DTEND;VALUE=DATE:20260130",
                                          "RRULE:FREQ=YEARLY;COUNT=2", "SUMMARY:Sabbatical"})));
  WriteText(root + "/weekends/month-end.ics",
            ics::Calendar(ics::Component("VEVENT", "month-end",
                                         {"DTSTART:20250331T200000", "DTEND:20250401T020000",
                                          "RRULE:FREQ=MONTHLY;COUNT=2", "SUMMARY:Month end"})));
  const auto covering = [](int y1, int m1, int d1, int y2, int m2, int d2) {
    CPimSession session;
    AppointmentList list;
    const int32_t count = session.QueryAppointmentsCovering({y1, m1, d1}, {y2, m2, d2}, list, RecordText::withSubjects);
    EXPECT_EQ(count, list.GetCount());
    return Describe(list);
  };
  const std::string ski = "2024-02-26 00:00 -> 2024-02-29 00:00 k0 all-day Ski trip";
  const std::string away = "2024-01-12 20:00 -> 2024-01-14 10:00 k2 Away";
  const std::string longer = "2024-01-18 20:00 -> 2024-01-22 18:00 k2 Away longer";
  struct Case {
    const char* what;
    int year, month, day;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the span's second day", 2024, 2, 27, {ski}},
      {"its last day, with what starts there", 2024, 2, 29,
       {ski, "2024-02-29 00:00 -> 2024-02-29 00:00 k5 all-day Leap birthday"}},
      {"the day after the span", 2024, 3, 1, {}},
      {"a call ending at midnight", 2024, 2, 1, {}},
      {"a weekend's Saturday", 2024, 1, 13, {away}},
      {"its Sunday", 2024, 1, 14, {away}},
      {"the Monday after", 2024, 1, 8,
       {"2024-01-08 09:30 -> 2024-01-08 10:00 k2 Standup"}},
      {"the longer override's last day", 2024, 1, 22,
       {longer, "2024-01-22 09:30 -> 2024-01-22 10:00 k2 Standup"}},
      {"two months under a yearly span", 2026, 1, 25, {"2025-12-01 00:00 -> 2026-01-29 00:00 k5 all-day Sabbatical"}},
      {"the first of a month, under the night from the last", 2025, 4, 1,
       {"2025-03-31 20:00 -> 2025-04-01 02:00 k3 Month end"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(covering(c.year, c.month, c.day, c.year, c.month, c.day), c.expected) << c.what;
  }
  // A range: the weekend under way when it begins once, then what starts in it (the 17th's
  // standup is excluded).
  EXPECT_EQ(covering(2024, 1, 13, 2024, 1, 19),
            (std::vector<std::string>{away, "2024-01-15 09:30 -> 2024-01-15 10:00 k2 Standup",
                                      "2024-01-15 12:00 -> 2024-01-15 12:00 k0 Lunch", longer}));
  // By start, the days under a span hold nothing of it.
  EXPECT_TRUE(Appointments(2024, 2, 27, 2024, 2, 27).empty());
  EXPECT_TRUE(Appointments(2024, 1, 13, 2024, 1, 14).empty());
}

TEST_F(StoreQueryTest, DailySeriesFromLastWeekAppearsOnceToday) {
  AddCollection("series");
  for (const auto& [y, m, d] : {std::tuple{2024, 1, 10}, std::tuple{2034, 6, 15}}) {
    CPimSession session;
    AppointmentList list;
    ASSERT_GE(session.QueryAppointments({y, m, d}, {y, m, d}, list, RecordText::withSubjects), 1);
    int gyms = 0;
    for (const AppointmentRecord& r : list) {
      if (Utf8(r.subject) == "Gym") {
        ++gyms;
        EXPECT_EQ(r.recurrence, 1);
        EXPECT_EQ(r.start.wDay, d);
        EXPECT_EQ(r.start.wHour, 7);
        EXPECT_EQ(r.end.wHour, 8);
      }
    }
    EXPECT_EQ(gyms, 1) << y;
  }
}

TEST_F(StoreQueryTest, DatesOnlyLeavesSubjectsEmptyAndAnEmptyDayEmptiesTheList) {
  CPimSession session;
  AppointmentList list;
  ASSERT_EQ(session.QueryAppointments({2024, 1, 1}, {2024, 1, 31}, list, RecordText::datesOnly), 11);
  for (const AppointmentRecord& r : list) {
    EXPECT_EQ(r.subject.GetLength(), 0);
    EXPECT_NE(r.oid, 0);
  }
  EXPECT_EQ(session.QueryAppointments({2024, 1, 2}, {2024, 1, 2}, list, RecordText::withSubjects), 0);
  EXPECT_EQ(list.GetCount(), 0);
  TaskList tasks;
  EXPECT_EQ(session.QueryTasks({2024, 1, 2}, {2024, 1, 2}, tasks, RecordText::withSubjects), 0);
}

TEST_F(StoreQueryTest, AnOverrideStandsAlsoWhenAnExdateNamesItsInstance) {
  const std::string path = root + "/google/weekly_standup.ics";
  // The second value, 24 January at 09:30, is the slot from which the instance was moved. It
  // cancels the series' own occurrence there, but not the override, which is linked to that slot
  // and now starts on the 25th at 14:00.
  EditFile(path, "EXDATE;TZID=Europe/Berlin:20240117T093000",
           "EXDATE;TZID=Europe/Berlin:20240117T093000,20240124T093000");
  EXPECT_EQ(Appointments(2024, 1, 24, 2024, 1, 25),
            (std::vector<std::string>{"2024-01-25 14:00 -> 2024-01-25 14:30 k2 Standup (moved)"}));
}

TEST_F(StoreQueryTest, TasksByStartWithDueOnlyAndBothKindsOfCompletion) {
  CPimSession session;
  TaskList tasks;
  ASSERT_EQ(session.QueryTasks({2024, 2, 1}, {2024, 2, 29}, tasks, RecordText::withSubjects), 3);
  EXPECT_EQ(Describe(tasks), (std::vector<std::string>{
                                 "2024-02-10 due 2024-02-10 k0 done Taxes",         // STATUS:COMPLETED, DUE only
                                 "2024-02-10 due 2024-02-12 k0 done Write report",  // COMPLETED without STATUS
                                 "2024-02-15 due 2024-02-15 k0 open Pay rent",      // DUE with TZID only
                             }));
  AppointmentList appointments;
  session.QueryAppointments({2024, 2, 10}, {2024, 2, 15}, appointments, RecordText::withSubjects);
  for (const AppointmentRecord& r : appointments) {
    EXPECT_NE(Utf8(r.subject), "Pay rent");  // VTODOs are never appointments
  }
}

TEST_F(StoreTest, ATaskWithoutDueKeepsAZeroDueDate) {
  std::filesystem::create_directories(root + "/todo");
  auto task = [&](const std::string& uid, const std::string& lines) {
    WriteText(root + "/todo/" + uid + ".ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\nUID:" + uid +
                  "\r\nDTSTAMP:20240101T000000Z\r\n" + lines + "SUMMARY:" + uid + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  };
  task("call", "DTSTART;VALUE=DATE:20240305\r\n");
  task("water", "DTSTART;VALUE=DATE:20240306\r\nRRULE:FREQ=WEEKLY;COUNT=2\r\n");
  task("both", "DTSTART;VALUE=DATE:20240307\r\nDUE;VALUE=DATE:20240307\r\n");
  // Enough further tasks (in April, outside the query) that the store keeps an index, aged so
  // that the index may be trusted.
  for (int i = 0; i < 64; ++i) task("april-" + std::to_string(i), "DTSTART;VALUE=DATE:20240410\r\n");
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : std::filesystem::directory_iterator(root + "/todo")) {
    std::filesystem::last_write_time(entry.path(), past);
  }
  const std::vector<std::string> expected = {
      "2024-03-05 due 0000-00-00 k0 open call",
      "2024-03-06 due 0000-00-00 k2 open water",
      "2024-03-07 due 2024-03-07 k0 open both",
      "2024-03-13 due 0000-00-00 k2 open water",
  };
  // Read from the files, then, after a fresh start, from the index alone.
  for (uint64_t expectedParsed : {uint64_t{67}, uint64_t{0}}) {
    SCOPED_TRACE(expectedParsed);
    ResetStoreCacheForTesting();
    const uint64_t before = StoreFilesParsedForTesting();
    CPimSession session;
    TaskList tasks;
    session.QueryTasks({2024, 3, 1}, {2024, 3, 31}, tasks, RecordText::withSubjects);
    EXPECT_EQ(Describe(tasks), expected);
    EXPECT_EQ(StoreFilesParsedForTesting() - before, expectedParsed);
  }
}

TEST_F(StoreQueryTest, TimesFollowTheLocalZone) {
  // The zone is changed before the cache is dropped, so the files are read afresh under New York
  // time and no local time worked out for Berlin is left over.
  SetZone("America/New_York");
  ResetStoreCacheForTesting();
  // 09:30 in Berlin is 08:30 UTC and so 03:30 in New York. Lunch names no zone and means 12:00
  // wherever it is read.
  const auto lines = Appointments(2024, 1, 15, 2024, 1, 15);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2024-01-15 03:30 -> 2024-01-15 04:00 k2 Standup",  // 09:30 Berlin
                       "2024-01-15 12:00 -> 2024-01-15 12:00 k0 Lunch",    // floating stays
                   }));
  // 22:30 UTC is 17:30 in New York. The standup of that day comes earlier, so the call is the last
  // line, and it now ends on the same day instead of at midnight.
  EXPECT_EQ(Appointments(2024, 1, 31, 2024, 1, 31).back(), "2024-01-31 17:30 -> 2024-01-31 18:00 k0 Late call");
}

TEST_F(StoreQueryTest, ObjectIdsAreStablePerOccurrenceAndSharedBySessions) {
  CPimSession first;
  CPimSession second;
  AppointmentList a;
  AppointmentList b;
  first.QueryAppointments({2024, 1, 1}, {2024, 1, 31}, a, RecordText::datesOnly);
  second.QueryAppointments({2024, 1, 8}, {2024, 1, 10}, b, RecordText::withSubjects);
  std::set<int32_t> ids;
  for (const AppointmentRecord& r : a) {
    ids.insert(r.oid);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(a.GetCount()));  // one per occurrence
  ASSERT_EQ(b.GetCount(), 3);
  EXPECT_EQ(b[0].oid, a[1].oid);  // the 8th's standup, found by both sessions
  EXPECT_EQ(b[2].oid, a[3].oid);
}

class BadInputTest : public StoreTest {
 protected:
  // Writes a calendar of a zone and components as misc/<name>.ics and reads the given days in
  // a fresh session, one line per appointment.
  std::vector<std::string> ReadZoned(const std::string& name, const std::string& zone, const std::string& components,
                                     const std::vector<std::tuple<int, int, int>>& days) {
    std::filesystem::create_directories(root + "/misc");
    WriteText(root + "/misc/" + name + ".ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + zone + components + "END:VCALENDAR\r\n");
    ResetStoreCacheForTesting();
    CPimSession session;
    std::vector<std::string> lines;
    for (const auto& [y, m, d] : days) {
      AppointmentList list;
      session.QueryAppointments({y, m, d}, {y, m, d}, list, RecordText::withSubjects);
      for (const std::string& line : Describe(list)) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(BadInputTest, BrokenFilesAreSkippedWithOneLineEachAndNeverWritten) {
  AddCollection("misc");
  AddCollection("icalendar-samples");
  const std::string misc = root + "/misc";
  WriteText(misc + "/binary.ics", std::string("BEGIN:VCALENDAR\r\n\0\x01\x02\xff", 20));
  WriteText(misc + "/huge.ics",
            "BEGIN:VCALENDAR\r\nX-PAD:" + std::string(4 * 1024 * 1024, 'x') + "\r\nEND:VCALENDAR\r\n");
  WriteText(misc + "/.pelmora-XXXX12.tmp", ReadText(DataDir() + "/nextcloud/lunch.ics"));
  // A link out of the root is not followed, a file or a folder.
  const std::string outside = root + "-outside";
  std::filesystem::create_directories(outside);
  WriteText(outside + "/escape.ics", ReadText(DataDir() + "/nextcloud/lunch.ics"));
  std::filesystem::create_symlink(outside + "/escape.ics", misc + "/escape.ics");
  std::filesystem::create_directory_symlink(outside, root + "/linked");

  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      before[entry.path().string()] = ReadText(entry.path().string());
    }
  }
  testing::internal::CaptureStderr();
  std::vector<std::string> lines;
  {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({2000, 1, 1}, {2030, 12, 31}, list, RecordText::withSubjects);
    // The weekly series of a custom zone has its own test; here it only has to be there.
    int chats = 0;
    for (const std::string& line : Describe(list)) {
      (line.find("Just chatting") != std::string::npos ? (void)++chats : lines.push_back(line));
    }
    EXPECT_GT(chats, 400);
    TaskList tasks;
    session.QueryTasks({2000, 1, 1}, {2030, 12, 31}, tasks, RecordText::withSubjects);
    lines.push_back(std::to_string(tasks.GetCount()) + " tasks");
  }
  const std::string errors = testing::internal::GetCapturedStderr();

  for (const char* name : {"garbage.ics", "empty.ics", "binary.ics", "huge.ics", "big_bad_calendar.ics"}) {
    const auto at = errors.find(std::string("/") + name + ":");
    ASSERT_NE(at, std::string::npos) << name << " in: " << errors;
    EXPECT_EQ(errors.find(name, at + 2), std::string::npos) << name;
  }
  for (const char* name : {"notes.txt", "escape.ics", ".tmp", "no_uid.ics", "utf8.ics"}) {
    EXPECT_EQ(errors.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2003-05-01 00:00 -> 2003-05-01 00:00 k0 all-day Boxing Day",
                       "2003-12-25 00:00 -> 2003-12-25 00:00 k0 all-day Christmas again!",
                       "2014-08-29 14:00 -> 2014-08-29 16:00 k0 an event with a custom tz name",
                       "2024-01-20 10:00 -> 2024-01-20 10:00 k0 No UID",
                       "2024-03-05 00:00 -> 2024-03-05 00:00 k0 all-day Grüße, Äpfel; 😀\nzweite Zeile\\Ende",
                       "2025-04-28 18:05 -> 2025-04-28 18:05 k0 Test recurrence",
                       "0 tasks",
                   }));
  for (const auto& [path, text] : before) {
    EXPECT_EQ(ReadText(path), text) << path;
  }
  std::filesystem::remove_all(outside);
}

TEST_F(BadInputTest, RulesThatNeverEndCostABoundedWalkPerFile) {
  // Many series of one occurrence a second, with and without a COUNT too large to walk to its
  // end, in one small file; a daily series in a file of its own is unaffected.
  std::filesystem::create_directories(root + "/c");
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
  for (int i = 0; i < 30; ++i) {
    text += "BEGIN:VEVENT\r\nUID:s" + std::to_string(i) +
            "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240301T080000Z\r\nRRULE:FREQ=SECONDLY" +
            (i % 2 ? ";COUNT=100000000" : "") + "\r\nSUMMARY:Tick\r\nEND:VEVENT\r\n";
  }
  WriteText(root + "/c/ticks.ics", text + "END:VCALENDAR\r\n");
  WriteText(root + "/c/daily.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:d\r\n"
            "DTSTAMP:20240101T000000Z\r\nDTSTART:20240101T120000\r\nRRULE:FREQ=DAILY\r\nSUMMARY:Noon\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n");
  const uint64_t before = RuleStepsForTesting();
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2024, 3, 2}, {2024, 3, 2}, list, RecordText::withSubjects);
  const uint64_t steps = RuleStepsForTesting() - before;
  EXPECT_LE(steps, 2 * kFileRuleSteps + 100);  // the file's bounds and one month, plus the daily
  const std::vector<std::string> lines = Describe(list);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "2024-03-02 12:00 -> 2024-03-02 12:00 k1 Noon"), 1);
}

// libical parses, frees and walks a tree recursing once per level: a file nested deeper than any
// real one is skipped however its BEGIN lines are spelt (folded, with parameters, LF only).
TEST_F(BadInputTest, AFileNestedDeeperThanAnyRealOneIsSkipped) {
  AddCollection("nextcloud");
  const struct {
    const char* name;
    const char* begin;
    const char* end;
  } cases[] = {
      {"plain", "BEGIN:X-A\r\n", "END:X-A\r\n"},
      {"folded", "BEG\r\n IN:X-A\r\n", "EN\r\n D:X-A\r\n"},
      {"folded with LF and tab", "BEG\n\tIN:X-A\n", "END:X-A\n"},
      {"parameterised", "BEGIN;X=1:X-A\r\n", "END:X-A\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string deep = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    for (int i = 0; i < 150000; ++i) {
      deep += c.begin;
    }
    for (int i = 0; i < 150000; ++i) {
      deep += c.end;
    }
    WriteText(root + "/nextcloud/deep.ics", deep + "END:VCALENDAR\r\n");
    ResetStoreCacheForTesting();
    testing::internal::CaptureStderr();
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({2024, 1, 15}, {2024, 1, 15}, list, RecordText::withSubjects);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(list.GetCount(), 1);  // the lunch beside it
    EXPECT_EQ(err, "pelmora: skipping " + root + "/nextcloud/deep.ics: components nested too deeply\n");
  }
}

// The depth is counted on the lines libical's parser reads: each case, well formed, against
// the depth of the tree libical builds from it.
TEST(ComponentNestingTest, CountsTheLevelsLibicalBuilds) {
  const std::function<int(icalcomponent*)> treeDepth = [&](icalcomponent* c) {
    int deepest = 0;
    for (icalcomponent* child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
      deepest = std::max(deepest, treeDepth(child));
    }
    return deepest + 1;
  };
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"plain", "BEGIN:VCALENDAR\r\nBEGIN:X-A\r\nEND:X-A\r\nEND:VCALENDAR\r\n"},
      {"folded", "BEGIN:VCALENDAR\r\nBE\r\n GIN:X-A\r\nBEGIN:X-B\r\nEND:X-B\r\nE\r\n\tND:X-A\r\nEND:VCALENDAR\r\n"},
      {"parameters", "BEGIN:VCALENDAR\r\nBEGIN;A=1;B=\"x:y\":X-A\r\nEND;A=1:X-A\r\nEND:VCALENDAR\r\n"},
      {"spaces before the colon", "BEGIN:VCALENDAR\r\nBEGIN  :X-A\r\nBEGIN\r:X-B\r\nEND:X-B\r\nEND :X-A\r\nEND:VCALENDAR\r\n"},
      {"lower case, LF only", "begin:vcalendar\nbegin:x-a\nend:x-a\nend:vcalendar\n"},
      // A line of only CR LF is continued by the next line's space, a line of only LF is not:
      // " END:X-A" after it is no END, and X-B lies inside X-A.
      {"continued empty line", "BEGIN:VCALENDAR\r\nBEGIN:X-A\r\n\r\n END:X-A\r\nEND:VCALENDAR\r\n"},
      {"empty line then a space",
       "BEGIN:VCALENDAR\nBEGIN:X-A\n\n END:X-A\nBEGIN:X-B\nEND:X-B\nEND:X-A\nEND:VCALENDAR\n"},
      {"a space before the name", "BEGIN:VCALENDAR\nBEGIN:X-A\nX-P:1\n\n BEGIN:X-B\nEND:X-A\nEND:VCALENDAR\n"},
      {"names that only start alike", "BEGIN:VCALENDAR\nBEGINS:X\nENDS:X\nBE GIN:X\nBEGIN:X-A\nEND:X-A\nEND:VCALENDAR\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> tree(icalparser_parse_string(c.text),
                                                                    icalcomponent_free);
    ASSERT_TRUE(tree);
    EXPECT_EQ(ComponentNesting(c.text), treeDepth(tree.get()));
  }
}

TEST_F(BadInputTest, TextReachesUtf16WithoutLoss) {
  AddCollection("misc");
  testing::internal::CaptureStderr();
  CPimSession session;
  AppointmentList list;
  ASSERT_EQ(session.QueryAppointments({2024, 3, 5}, {2024, 3, 5}, list, RecordText::withSubjects), 1);
  testing::internal::GetCapturedStderr();
  const std::u16string expected = u"Grüße, Äpfel; \U0001F600\nzweite Zeile\\Ende";
  EXPECT_EQ(std::u16string(list[0].subject.GetText(), static_cast<size_t>(list[0].subject.GetLength())), expected);
}

TEST_F(BadInputTest, ACustomZoneIsReadThroughTheFilesOwnVtimezone) {
  AddCollection("icalendar-samples");
  testing::internal::CaptureStderr();
  CPimSession session;
  AppointmentList list;
  // Weekly on Fridays at 20:00 in "/Europe/CUSTOM", which only the file defines (CET/CEST).
  session.QueryAppointments({2024, 7, 5}, {2024, 7, 5}, list, RecordText::withSubjects);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"2024-07-05 20:00 -> 2024-07-05 21:00 k2 Just chatting"}));
}

// A file's own zone whose onsets come every hour, whatever the rule's shape, would have
// libical walk every onset since 1970, for seconds on each start: it is not used, and the
// database zone of its name is. Its offsets here (+05:00) are not Berlin's, so the time read
// shows which zone was taken.
TEST_F(BadInputTest, AFileZoneChangingMoreThanAFewTimesAYearGivesWayToTheDatabaseZone) {
  const auto zone = [](const std::string& rules) {
    return "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n" + rules +
           "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  };
  std::string rdates;  // thirteen onsets in one year
  for (int month = 1; month <= 12; ++month) {
    rdates += "RDATE:2024" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "01T000000\r\n";
  }
  rdates += "RDATE:20241215T000000\r\n";
  const std::string event =
      "BEGIN:VEVENT\r\nUID:zone-1\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20240705T200000\r\n"
      "DTEND;TZID=Europe/Berlin:20240705T210000\r\nSUMMARY:Concert\r\nEND:VEVENT\r\n";
  const char* database = "2024-07-05 20:00 -> 2024-07-05 21:00 k0 Concert";
  const char* own = "2024-07-05 17:00 -> 2024-07-05 18:00 k0 Concert";  // 20:00 at +05:00
  const struct {
    const char* name;
    std::string zone;
    const char* expected;
  } cases[] = {
      {"hourly", zone("RRULE:FREQ=HOURLY;BYMONTH=10;BYDAY=-1SU\r\n"), database},
      {"weekly, every other hour",
       zone("RRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=0,2,4,6,8,10,12,14,16,18,20,22\r\n"), database},
      {"yearly, every half hour of a day",
       zone("RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=1;BYHOUR=0,1,2,3,4,5,6,7;BYMINUTE=0,30\r\n"), database},
      {"thirteen dates in a year", zone(rdates), database},
      // Real zones change a few times a year, from 1601 as Outlook writes them.
      {"weekly, a few Sundays a year", zone("RRULE:FREQ=WEEKLY;BYMONTH=10;BYDAY=-1SU\r\n"), own},
      {"twelve dates in a year", zone(rdates.substr(0, rdates.rfind("RDATE"))), own},
      {"yearly since 1601",
       std::string(zone("RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n")).replace(zone("").find("1970"), 4, "1601"), own},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadZoned("concert", c.zone, event, {{2024, 7, 5}}), (std::vector<std::string>{c.expected}));
  }
}

// A generator cut Berlin's zone down to its observances of 2018 to 2020. Times it does not
// reach by a rule (before its first onset, after its last) are read in the database's zone of
// that name; times it reaches stay the file's, as a zone of the same name with its own offsets
// (+05:00 and +06:00 from 2018 on) shows.
TEST_F(BadInputTest, AFileZoneCutDownGivesWayToTheDatabaseZoneWhereItsRulesDoNotReach) {
  const std::string cut =
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
      "BEGIN:STANDARD\r\nDTSTART:20181028T030000\r\nRDATE:20191027T030000\r\nRDATE:20201025T030000\r\n"
      "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nEND:STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:20190331T020000\r\nRDATE:20200329T020000\r\n"
      "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
  const std::string own =
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
      "BEGIN:STANDARD\r\nDTSTART:20181028T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
      "TZOFFSETFROM:+0600\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:20190331T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
      "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0600\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
  // A zone of one offset has nothing cut away: it counts before and after its one onset.
  const std::string fixed =
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:20181028T030000\r\n"
      "TZOFFSETFROM:+0500\r\nTZOFFSETTO:+0500\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  // Weekly on Saturdays at 14:00 from 3 December 2016, whose first onset is 28 October 2018.
  const std::string series =
      "BEGIN:VEVENT\r\nUID:cut-1\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20161203T140000\r\n"
      "DTEND;TZID=Europe/Berlin:20161203T150000\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Choir\r\nEND:VEVENT\r\n";
  const struct {
    const char* name;
    std::string zone;
    std::vector<std::string> expected;  // 3 December 2016, 6 July 2019, 3 July 2021
  } cases[] = {
      {"cut down",
       cut,
       {"2016-12-03 14:00 -> 2016-12-03 15:00 k2 Choir", "2019-07-06 14:00 -> 2019-07-06 15:00 k2 Choir",
        "2021-07-03 14:00 -> 2021-07-03 15:00 k2 Choir"}},
      {"own offsets from 2018",
       own,
       {"2016-12-03 14:00 -> 2016-12-03 15:00 k2 Choir", "2019-07-06 10:00 -> 2019-07-06 11:00 k2 Choir",
        "2021-07-03 10:00 -> 2021-07-03 11:00 k2 Choir"}},
      {"one offset",
       fixed,
       {"2016-12-03 10:00 -> 2016-12-03 11:00 k2 Choir", "2019-07-06 11:00 -> 2019-07-06 12:00 k2 Choir",
        "2021-07-03 11:00 -> 2021-07-03 12:00 k2 Choir"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadZoned("choir", c.zone, series, {{2016, 12, 3}, {2019, 7, 6}, {2021, 7, 3}}), c.expected);
  }
}

TEST_F(StoreTest, ChangesByOtherProgramsShowInTheNextSession) {
  AddCollection("nextcloud");
  const std::string lunch = root + "/nextcloud/lunch.ics";
  {
    CPimSession session;
    AppointmentList list;
    EXPECT_EQ(session.QueryAppointments({2024, 1, 15}, {2024, 1, 15}, list, RecordText::withSubjects), 1);
  }
  // Changed in place, same size class, and a new file beside it.
  std::string text = ReadText(lunch);
  Replace(text, "SUMMARY:Lunch", "SUMMARY:Brunch");
  WriteText(lunch, text);
  std::string added = text;
  Replace(added, "cccc-000000000002", "cccc-000000000003");
  Replace(added, "T120000", "T180000");
  Replace(added, "SUMMARY:Brunch", "SUMMARY:Dinner");
  WriteText(root + "/nextcloud/dinner.ics", added);
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2024, 1, 15}, {2024, 1, 15}, list, RecordText::withSubjects);
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"2024-01-15 12:00 -> 2024-01-15 12:00 k0 Brunch",
                                                      "2024-01-15 18:00 -> 2024-01-15 18:00 k0 Dinner"}));
  std::filesystem::remove(lunch);
  CPimSession later;
  EXPECT_EQ(later.QueryAppointments({2024, 1, 15}, {2024, 1, 15}, list, RecordText::withSubjects), 1);
}

TEST_F(StoreTest, ALongSessionSeesFilesReplacedByOtherPrograms) {
  AddCollection("nextcloud");
  CPimSession session;  // as the calendar control's, alive across the change
  AppointmentList list;
  ASSERT_EQ(session.QueryAppointments({2024, 1, 15}, {2024, 1, 15}, list, RecordText::withSubjects), 1);
  // A sync program's way: a new file renamed over the old one.
  std::string text = ReadText(root + "/nextcloud/lunch.ics");
  Replace(text, "SUMMARY:Lunch", "SUMMARY:Team lunch");
  WriteText(root + "/nextcloud/.lunch.ics.part", text);
  std::filesystem::rename(root + "/nextcloud/.lunch.ics.part", root + "/nextcloud/lunch.ics");
  session.QueryAppointments({2024, 1, 15}, {2024, 1, 15}, list, RecordText::withSubjects);
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"2024-01-15 12:00 -> 2024-01-15 12:00 k0 Team lunch"}));
}

TEST_F(StoreTest, TheIndexSavesParsingAndIsNeverTrustedOverTheFiles) {
  AddCollection("google");
  AddCollection("nextcloud");
  // Enough files that an index pays (a few would simply be parsed again), all in February.
  constexpr int kBulk = 70;
  std::filesystem::create_directories(root + "/bulk");
  const std::string lunch = ReadText(DataDir() + "/nextcloud/lunch.ics");
  for (int i = 0; i < kBulk; ++i) {
    std::string text = lunch;
    Replace(text, "cccc-000000000002", "bulk-" + std::to_string(i));
    Replace(text, "20240115T120000", "20240215T120000");
    WriteText(root + "/bulk/" + std::to_string(i) + ".ics", text);
  }
  constexpr uint64_t kFiles = kBulk + 5;
  // Files changed just before an index is written are never taken from it: age them.
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::filesystem::last_write_time(entry.path(), past);
  }
  const auto january = [] {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({2024, 1, 1}, {2024, 1, 31}, list, RecordText::withSubjects);
    return Describe(list);
  };
  const auto restart = [&] {
    ResetStoreCacheForTesting();
    const uint64_t before = StoreFilesParsedForTesting();
    const std::vector<std::string> lines = january();
    return std::make_pair(lines, StoreFilesParsedForTesting() - before);
  };
  const std::vector<std::string> expected = january();
  ASSERT_EQ(expected.size(), 10u);
  EXPECT_EQ(restart(), std::make_pair(expected, uint64_t{0}));  // all from the index

  EditFile(root + "/nextcloud/lunch.ics", "SUMMARY:Lunch", "SUMMARY:Long lunch");
  std::vector<std::string> changed = expected;
  Replace(changed[4], "Lunch", "Long lunch");
  EXPECT_EQ(restart(), std::make_pair(changed, uint64_t{1}));  // the changed file only

  for (const auto& entry : std::filesystem::directory_iterator(cache + "/pelmora")) {
    WriteText(entry.path().string(), std::string(kStoreIndexMagic) + "\x05garbage");
  }
  EXPECT_EQ(restart(), std::make_pair(changed, kFiles));  // damaged: every file read

  SetZone("America/New_York");
  const auto moved = restart();
  EXPECT_EQ(moved.second, kFiles);  // local times of another zone are not reused
  EXPECT_EQ(moved.first[1], "2024-01-08 03:30 -> 2024-01-08 04:00 k2 Standup");
}

TEST_F(StoreTest, AMissingStoreIsNotLoggedOnAndIsLeftAlone) {
  const std::string missing = root + "/not-there";
  SetStoreRootSetting(missing);
  CPimSession session;
  EXPECT_EQ(session.IsLoggedOn(), 0);
  AppointmentList list;
  list.Add(AppointmentRecord{});
  EXPECT_EQ(session.QueryAppointments({2024, 1, 1}, {2024, 1, 31}, list, RecordText::withSubjects), 0);
  EXPECT_EQ(list.GetCount(), 0);
  TaskList tasks;
  tasks.Add(TaskRecord{});
  EXPECT_EQ(session.QueryTasks({2024, 1, 1}, {2024, 1, 31}, tasks, RecordText::withSubjects), 0);
  EXPECT_EQ(tasks.GetCount(), 0);
  EXPECT_EQ(session.SetTaskComplete(1, 1), 0);
  EXPECT_EQ(session.DeleteTask(1), 0);
  EXPECT_EQ(session.DeleteAppointment(1), 0);
  AppointmentRecord record;
  record.start = {2024, 1, 1, 1, 10, 0, 0, 0};
  record.end = {2024, 1, 1, 1, 11, 0, 0, 0};
  EXPECT_EQ(session.AddAppointment(record), 0);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(StoreTest, TheDefaultRootIsMadeOnFirstUse) {
  SetStoreRootSetting("");
  const char* oldStore = std::getenv("PELMORA_STORE");
  // The value is copied because the pointer from getenv may no longer be valid once the variable
  // is removed.
  const std::string keepStore = oldStore ? oldStore : "";
  unsetenv("PELMORA_STORE");
  // With the data folder moved below the test's root, the default store is created there and not
  // in the home of whoever runs the test.
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  {
    CPimSession session;
    EXPECT_EQ(session.IsLoggedOn(), 1);
  }
  struct stat st {};
  ASSERT_EQ(stat((root + "/data/pelmora").c_str(), &st), 0);
  // The mask leaves the permission bits alone; 0700 means that just the owner can list, enter or
  // change the calendar folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  unsetenv("XDG_DATA_HOME");
  // The environment belongs to the whole process, so the earlier setting is put back for the tests
  // that follow. If the variable was not set before, it stays unset.
  if (oldStore) {
    setenv("PELMORA_STORE", keepStore.c_str(), 1);
  }
}

}  // namespace
