// What the store writes: new items as standard iCalendar, the completion toggle and deletes
// keeping everything else, and no lost update when another writer gets in between.

#include <libical/ical.h>
#include <sys/stat.h>

#include <memory>

#include "pim/store/FileIo.h"
#include "tests/pim/StoreFixture.h"

namespace {

// Deleter for the parsed calendars. icalcomponent_free takes the component's children with it, so
// a Tree owns everything parsed from one text. The raw pointers that First returns are borrowed
// from it and must not outlive the Tree or be freed on their own.
struct IcalFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Tree = std::unique_ptr<icalcomponent, IcalFree>;

// Gives an empty Tree when libical finds no component in the text, so a test that goes straight on
// to dereference the result relies on the file having parsed.
Tree Parse(const std::string& text) { return Tree(icalparser_parse_string(text.c_str())); }

// The first component of a kind in a parsed file.
icalcomponent* First(icalcomponent* root, icalcomponent_kind kind) {
  // Looks at direct children only, so an alarm has to be asked of its event and not of the
  // calendar. The call also resets the iterator that libical keeps inside the component, from
  // which icalcomponent_get_next_component goes on.
  return icalcomponent_get_first_component(root, kind);
}

// Returns the first property of a kind as its whole content line, with name, parameters and
// escapes as written, so that tests compare the format itself and not a decoded value. An absent
// property gives "", which is how the tests check that something was not written.
std::string Property(icalcomponent* comp, icalproperty_kind kind) {
  icalproperty* p = icalcomponent_get_first_property(comp, kind);
  if (!p) {
    return "";
  }
  // The _r variant hands over memory that the caller must free, so the text is copied into a
  // string first.
  char* text = icalproperty_as_ical_string_r(p);
  std::string line = text;
  free(text);
  // Only the line end is dropped. libical folds lines longer than 75 octets, and such a break
  // would stay in the middle of the result; the lines compared here are shorter.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  return line;
}

// Builds a local date and time for a record. wDayOfWeek stays 0 whatever the date is, so a rule
// such as BYDAY=WE can only come from the store working out the weekday itself.
SYSTEMTIME At(int y, int m, int d, int h = 0, int mi = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  return t;
}

// Shared helpers for the write tests. A test typically changes the store through a CPimSession,
// then checks the result twice: in the file's text or parsed tree, and through a query that reads
// it back.
class StoreWriteTest : public StoreTest {
 protected:
  // Asks for one day, first and last day being the same, through a session of its own. Some tests
  // pass the ids from this list to another session, so they rely on ids meaning the same in both.
  AppointmentList QueryDay(int y, int m, int d) {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({y, m, d}, {y, m, d}, list, RecordText::withSubjects);
    return list;
  }
  // Uses EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
  // With no file it returns "", and with several it goes on with the first after recording the
  // failure.
  std::string OnlyFile(const std::string& collection) {
    const auto files = ItemFiles(collection);
    EXPECT_EQ(files.size(), 1u) << collection;
    return files.empty() ? "" : files[0];
  }
  // The collection's only file, parsed.
  Tree OnlyFileParsed(const std::string& collection) { return Parse(ReadText(OnlyFile(collection))); }
};

TEST_F(StoreWriteTest, NewAppointmentIsStandardICalendarAndReadsBackTheSame) {
  AppointmentRecord record;
  record.start = At(2008, 3, 5, 10, 30);  // a Wednesday
  record.end = At(2008, 3, 5, 11, 15);
  // Kind 2 is the weekly one; the other kinds and their rules are in the table of
  // RecurrenceKindsBecomeRulesAndReadBack.
  record.recurrence = 2;
  record.reminderMinutes = 15;
  // Semicolon, comma and line break all need escaping in iCalendar text, and the umlaut needs more
  // than ASCII, so the comparison after the query covers both directions of the conversion.
  record.subject = CWideString(u"Zahnarzt; Termin, \u00e4\n2");
  {
    // The session ends with this block, so the file is examined after its destructor has run.
    CPimSession session;
    EXPECT_EQ(session.AddAppointment(record), 1);
  }
  const std::string path = OnlyFile("calendar");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Calendar data is private: the file is readable and writable by its owner alone, and its folder
  // below is closed to others as well.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((root + "/calendar").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string text = ReadText(path);
  Tree tree = Parse(text);
  ASSERT_TRUE(tree);
  EXPECT_EQ(icalcomponent_count_errors(tree.get()), 0);
  icalcomponent* event = First(tree.get(), ICAL_VEVENT_COMPONENT);
  ASSERT_NE(event, nullptr);
  const std::string uid = icalcomponent_get_uid(event);
  EXPECT_EQ(uid.size(), 36u);  // 128 bits as a UUID
  // The file is named after the UID inside it, so the two must be made from the same value.
  EXPECT_EQ(path.substr(path.rfind('/') + 1), uid + ".ics");
  // These stamps have to be in UTC, which iCalendar marks with a trailing Z. None of the three
  // property names contains that letter, so a match cannot come from the name.
  for (icalproperty_kind kind : {ICAL_DTSTAMP_PROPERTY, ICAL_CREATED_PROPERTY, ICAL_LASTMODIFIED_PROPERTY}) {
    EXPECT_NE(Property(event, kind).find("Z"), std::string::npos) << kind;
  }
  // Start and end are written as local time with a zone name, not converted to UTC, so a series
  // keeps its clock time over the change to summer time. The name needs the matching VTIMEZONE in
  // the same file, checked below.
  EXPECT_EQ(Property(event, ICAL_DTSTART_PROPERTY), "DTSTART;TZID=Europe/Berlin:20080305T103000");
  EXPECT_EQ(Property(event, ICAL_DTEND_PROPERTY), "DTEND;TZID=Europe/Berlin:20080305T111500");
  EXPECT_EQ(Property(event, ICAL_RRULE_PROPERTY), "RRULE:FREQ=WEEKLY;BYDAY=WE");
  icalcomponent* zone = First(tree.get(), ICAL_VTIMEZONE_COMPONENT);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(Property(zone, ICAL_TZID_PROPERTY), "TZID:Europe/Berlin");
  icalcomponent* alarm = First(event, ICAL_VALARM_COMPONENT);
  ASSERT_NE(alarm, nullptr);
  // The lead is relative to the start and negative: 15 minutes before becomes -PT15M.
  EXPECT_EQ(Property(alarm, ICAL_TRIGGER_PROPERTY), "TRIGGER:-PT15M");
  EXPECT_EQ(Property(alarm, ICAL_ACTION_PROPERTY), "ACTION:DISPLAY");

  // One week after the start, so the entry is found only if the rule is read back and expanded: 5
  // March plus 7 days is 12 March.
  const AppointmentList later = QueryDay(2008, 3, 12);
  ASSERT_EQ(later.GetCount(), 1);
  EXPECT_EQ(Describe(later)[0], "2008-03-12 10:30 -> 2008-03-12 11:15 k2 Zahnarzt; Termin, \u00e4\n2");
  // Counted from Sunday as 0, so 3 is Wednesday. The record went in with 0, hence the value is
  // derived from the date on reading.
  EXPECT_EQ(later[0].start.wDayOfWeek, 3);
}

// Copies by length rather than up to a terminator, into a type that gtest can compare by content.
std::u16string Text(const CWideString& text) {
  return std::u16string(text.GetText(), static_cast<size_t>(text.GetLength()));
}

// A new item's location and notes are its LOCATION and DESCRIPTION (escaped as the format asks),
// and read back for editing as given; empty ones write no property at all.
TEST_F(StoreWriteTest, NewItemsKeepTheirLocationAndNotes) {
  AppointmentRecord appointment;
  appointment.start = At(2008, 3, 5, 10, 30);
  appointment.end = At(2008, 3, 5, 11, 0);
  appointment.subject = CWideString(u"Dentist");
  appointment.location = CWideString(u"Hauptstra\u00dfe 5, Berlin");
  appointment.notes = CWideString(u"Bring the card;\nask about the bill");
  TaskRecord task;
  task.start = At(2008, 3, 5);
  task.due = At(2008, 3, 6);
  task.subject = CWideString(u"Call back");
  task.notes = CWideString(u"After ten");
  // A copy of the task with the same dates, so that the empty notes are what makes its file
  // differ.
  TaskRecord bare = task;
  bare.subject = CWideString(u"Bare");
  bare.notes = CWideString();
  CPimSession session;
  ASSERT_EQ(session.AddAppointment(appointment), 1);
  ASSERT_EQ(session.AddTask(task), 1);
  Tree tree = OnlyFileParsed("calendar");
  icalcomponent* event = First(tree.get(), ICAL_VEVENT_COMPONENT);
  ASSERT_NE(event, nullptr);
  // The comma is escaped with one backslash in the file; the literal doubles it for C++. In the
  // notes below, the semicolon gets a backslash too and the line break becomes a backslash and an
  // n.
  EXPECT_EQ(Property(event, ICAL_LOCATION_PROPERTY), "LOCATION:Hauptstra\u00dfe 5\\, Berlin");
  EXPECT_EQ(Property(event, ICAL_DESCRIPTION_PROPERTY), "DESCRIPTION:Bring the card\\;\\nask about the bill");

  const AppointmentList day = QueryDay(2008, 3, 5);
  ASSERT_EQ(day.GetCount(), 1);
  AppointmentRecord read;
  // The id comes from the session inside QueryDay, while the reading is done by this one.
  ASSERT_EQ(session.ReadAppointmentForEdit(day[0].oid, EditScope::all, read), 1);
  EXPECT_EQ(Text(read.location), Text(appointment.location));
  EXPECT_EQ(Text(read.notes), Text(appointment.notes));
  TaskList tasks;
  session.QueryTasks({2008, 3, 5}, {2008, 3, 5}, tasks, RecordText::withSubjects);
  ASSERT_EQ(tasks.GetCount(), 1);
  TaskRecord readTask;
  ASSERT_EQ(session.ReadTaskForEdit(tasks[0].oid, EditScope::all, readTask), 1);
  EXPECT_EQ(Text(readTask.notes), Text(task.notes));

  // Clears away the first task's file, since OnlyFileParsed expects exactly one. The store has to
  // make the folder again for the next task.
  std::filesystem::remove_all(root + "/tasks");
  ASSERT_EQ(session.AddTask(bare), 1);
  Tree bareTree = OnlyFileParsed("tasks");
  icalcomponent* todo = First(bareTree.get(), ICAL_VTODO_COMPONENT);
  ASSERT_NE(todo, nullptr);
  // An empty string here means the property is missing; one written without a value would come
  // back as its name and a colon.
  EXPECT_EQ(Property(todo, ICAL_DESCRIPTION_PROPERTY), "");
  EXPECT_EQ(Property(todo, ICAL_LOCATION_PROPERTY), "");
}

// The date form reaches back years, so a reminder's lead may exceed what an int holds in
// seconds.
TEST_F(StoreWriteTest, AReminderACenturyAheadIsWrittenWhole) {
  AppointmentRecord record;
  record.subject = CWideString(u"Centenary");
  record.start = At(2108, 3, 12, 9, 30);
  record.end = record.start;
  // The product is 52,596,000 minutes, or 3,155,760,000 seconds, which is beyond the 2,147,483,647
  // a 32-bit int can hold. The minutes themselves still fit.
  record.reminderMinutes = 36525 * 1440;  // 2008-03-12 09:30 to 2108-03-12 09:30
  {
    CPimSession session;
    ASSERT_TRUE(session.IsLoggedOn());
    session.AddAppointment(record);
  }
  const std::string text = ReadText(OnlyFile("calendar"));
  EXPECT_NE(text.find("\r\nDTSTART;TZID=Europe/Berlin:21080312T093000\r\n"), std::string::npos) << text;
  // The line breaks on both sides make this match the complete line, so a shortened or wrapped
  // number cannot pass. A lead of whole days is written in days.
  EXPECT_NE(text.find("\r\nTRIGGER:-P36525D\r\n"), std::string::npos) << text;
}

// Each case writes one appointment, checks the exact rule in its file, and then finds the series
// on a later day, so both the writing and the expansion of a kind are covered.
TEST_F(StoreWriteTest, RecurrenceKindsBecomeRulesAndReadBack) {
  struct Case {
    int kind;
    SYSTEMTIME start;
    const char* rule;  // empty: none
    int readBack;
    SYSTEMTIME later;  // a day the series also falls on (the start day for none)
  };
  // Kinds 4 and 6 count the weekday within its month: 12 March 2008 is the second Wednesday, so
  // 2WE, which falls on 9 April and, yearly, on 11 March 2009. 29 February 2008 is a fifth Friday,
  // which many months lack, so it is written as the last one, -1FR, and next falls on 28 March.
  // The unknown kinds 7 and -1 are stored as single appointments and read back as 0.
  const Case cases[] = {
      {1, At(2008, 3, 5, 9), "RRULE:FREQ=DAILY", 1, At(2008, 3, 6)},
      {2, At(2008, 3, 5, 9), "RRULE:FREQ=WEEKLY;BYDAY=WE", 2, At(2008, 3, 19)},
      {3, At(2008, 3, 5, 9), "RRULE:FREQ=MONTHLY;BYMONTHDAY=5", 3, At(2008, 4, 5)},
      {4, At(2008, 3, 12, 9), "RRULE:FREQ=MONTHLY;BYDAY=2WE", 4, At(2008, 4, 9)},
      {4, At(2008, 2, 29, 9), "RRULE:FREQ=MONTHLY;BYDAY=-1FR", 4, At(2008, 3, 28)},
      {5, At(2008, 2, 29, 9), "RRULE:FREQ=YEARLY;BYMONTHDAY=29;BYMONTH=2", 5, At(2012, 2, 29)},
      {6, At(2008, 3, 12, 9), "RRULE:FREQ=YEARLY;BYDAY=2WE;BYMONTH=3", 6, At(2009, 3, 11)},
      {7, At(2008, 3, 5, 9), "", 0, At(2008, 3, 5)},
      {-1, At(2008, 3, 5, 9), "", 0, At(2008, 3, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Without this the earlier cases' files would remain, and both the single file and the count
    // of one below would fail.
    std::filesystem::remove_all(root + "/calendar");
    AppointmentRecord record;
    record.start = c.start;
    record.end = c.start;
    record.end.wHour = static_cast<WORD>(record.end.wHour + 1);
    record.recurrence = c.kind;
    record.subject = CWideString(u"r");
    CPimSession session;
    session.AddAppointment(record);
    Tree tree = OnlyFileParsed("calendar");
    ASSERT_TRUE(tree);
    // For the kinds without a rule, the empty string matches because Property returns "" for an
    // absent property.
    EXPECT_EQ(Property(First(tree.get(), ICAL_VEVENT_COMPONENT), ICAL_RRULE_PROPERTY), c.rule);
    const AppointmentList list = QueryDay(c.later.wYear, c.later.wMonth, c.later.wDay);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list[0].recurrence, c.readBack);
    // The cases that come back in April lie in summer time while their start lies in winter time,
    // so this also checks that the local hour stays at 9.
    EXPECT_EQ(list[0].start.wHour, 9);
  }
  // 29 February yearly skips the common years.
  EXPECT_EQ(QueryDay(2009, 2, 28).GetCount(), 0);
  EXPECT_EQ(QueryDay(2009, 3, 1).GetCount(), 0);
}

// A record's all-day end is its last day, while DTEND is the day after. The test follows one trip
// through both forms, over a leap day.
TEST_F(StoreWriteTest, AllDayIsADateRangeWithTheExclusiveEndAndNoReminderAtZero) {
  AppointmentRecord record;
  record.start = At(2024, 2, 26);
  record.end = At(2024, 2, 29);
  record.allDay = 1;
  record.subject = CWideString(u"Trip");
  CPimSession session;
  session.AddAppointment(record);
  Tree tree = OnlyFileParsed("calendar");
  icalcomponent* event = First(tree.get(), ICAL_VEVENT_COMPONENT);
  EXPECT_EQ(Property(event, ICAL_DTSTART_PROPERTY), "DTSTART;VALUE=DATE:20240226");
  // The last day, 29 February 2024, becomes 1 March, the first day no longer covered.
  EXPECT_EQ(Property(event, ICAL_DTEND_PROPERTY), "DTEND;VALUE=DATE:20240301");
  EXPECT_EQ(First(event, ICAL_VALARM_COMPONENT), nullptr);
  // Plain dates belong to no zone, so no zone definition is written.
  EXPECT_EQ(First(tree.get(), ICAL_VTIMEZONE_COMPONENT), nullptr);
  AppointmentList list;
  session.QueryAppointments({2024, 2, 1}, {2024, 2, 29}, list, RecordText::withSubjects);
  // Reading takes the extra day off again, back to 29 February. The four-day trip is one entry in
  // the list, not one for each day.
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"2024-02-26 00:00 -> 2024-02-29 00:00 k0 all-day Trip"}));
}

TEST_F(StoreWriteTest, NewTasksHaveDatesStatusAndNeverAReminder) {
  struct Case {
    int complete;
    const char* status;
    bool completedStamp;
  };
  // The same task is written once open and once done; status, completion stamp and percentage have
  // to agree in both.
  for (const Case& c : {Case{0, "STATUS:NEEDS-ACTION", false}, Case{1, "STATUS:COMPLETED", true}}) {
    std::filesystem::remove_all(root + "/tasks");
    TaskRecord record;
    record.start = At(2024, 3, 1);
    record.due = At(2024, 3, 4);
    record.complete = c.complete;
    record.subject = CWideString(u"Call back");
    CPimSession session;
    EXPECT_EQ(session.AddTask(record), 1);
    Tree tree = OnlyFileParsed("tasks");
    icalcomponent* todo = First(tree.get(), ICAL_VTODO_COMPONENT);
    ASSERT_NE(todo, nullptr);
    // Unlike an appointment's all-day end, the due day is written as it is: 4 March stays
    // 20240304.
    EXPECT_EQ(Property(todo, ICAL_DUE_PROPERTY), "DUE;VALUE=DATE:20240304");
    EXPECT_EQ(Property(todo, ICAL_STATUS_PROPERTY), c.status);
    // Only the presence is compared, because the stamp's time depends on when the test runs.
    EXPECT_EQ(!Property(todo, ICAL_COMPLETED_PROPERTY).empty(), c.completedStamp);
    EXPECT_EQ(Property(todo, ICAL_PERCENTCOMPLETE_PROPERTY), c.completedStamp ? "PERCENT-COMPLETE:100" : "");
    EXPECT_EQ(First(todo, ICAL_VALARM_COMPONENT), nullptr);
    TaskList tasks;
    // The query asks for the start day alone, and the task is found there although it is due on 4
    // March.
    session.QueryTasks({2024, 3, 1}, {2024, 3, 1}, tasks, RecordText::withSubjects);
    EXPECT_EQ(Describe(tasks), (std::vector<std::string>{std::string("2024-03-01 due 2024-03-04 k0 ") +
                                                         (c.complete ? "done" : "open") + " Call back"}));
  }
}

// Completes and then reopens the same file. The second round builds on what the first one wrote,
// so the order of the two values matters.
TEST_F(StoreWriteTest, ToggleKeepsEveryOtherPropertyAndBumpsTheRevision) {
  AddCollection("thunderbird");
  const std::string path = root + "/thunderbird/rent.ics";
  for (int complete : {1, 0}) {
    CPimSession session;
    TaskList tasks;
    ASSERT_EQ(session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects), 1);
    EXPECT_EQ(session.SetTaskComplete(complete, tasks[0].oid), 1);
    session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects);
    ASSERT_EQ(tasks.GetCount(), 1);
    EXPECT_EQ(tasks[0].complete, complete);
    Tree tree = Parse(ReadText(path));
    icalcomponent* todo = First(tree.get(), ICAL_VTODO_COMPONENT);
    EXPECT_EQ(Property(todo, ICAL_STATUS_PROPERTY), complete ? "STATUS:COMPLETED" : "STATUS:NEEDS-ACTION");
    // Reopening has to take the completion stamp away again; otherwise the file would say both
    // open and completed.
    EXPECT_EQ(Property(todo, ICAL_COMPLETED_PROPERTY).empty(), complete == 0);
    // The revision grows with each change, in either direction, and does not return to its old
    // value when the task is reopened.
    EXPECT_EQ(Property(todo, ICAL_SEQUENCE_PROPERTY), complete ? "SEQUENCE:1" : "SEQUENCE:2");
    // Asked of the property and not of the whole text, because X-MOZ-LASTACK carries the same time
    // and must keep it, as checked below.
    EXPECT_EQ(Property(todo, ICAL_LASTMODIFIED_PROPERTY).find("20240201T090000Z"), std::string::npos);
    EXPECT_EQ(Property(todo, ICAL_DUE_PROPERTY), "DUE;TZID=Europe/Berlin:20240215T170000");
    EXPECT_EQ(Property(todo, ICAL_SUMMARY_PROPERTY), "SUMMARY:Pay rent");
    const std::string text = ReadText(path);
    // Another program's own properties mean nothing to the toggle, but that program needs them, so
    // they have to survive the rewriting.
    EXPECT_NE(text.find("X-MOZ-GENERATION:3"), std::string::npos);
    EXPECT_NE(text.find("X-MOZ-LASTACK:20240201T090000Z"), std::string::npos);
    EXPECT_NE(First(tree.get(), ICAL_VTIMEZONE_COMPONENT), nullptr);
  }
}

// Deletes two occurrences of a series, one plain and one that had been moved, and checks both the
// remaining list and how the file records the gaps.
TEST_F(StoreWriteTest, DeletingOccurrencesAddsExdatesAndDropsOverrides) {
  AddCollection("google");
  const std::string path = root + "/google/weekly_standup.ics";
  CPimSession session;
  AppointmentList before;
  session.QueryAppointments({2024, 1, 1}, {2024, 1, 31}, before, RecordText::withSubjects);
  ASSERT_EQ(before.GetCount(), 8);                         // seven standups and the late call
  EXPECT_EQ(session.DeleteAppointment(before[1].oid), 1);  // 10 January
  EXPECT_EQ(session.DeleteAppointment(before[4].oid), 1);  // the moved one, 25 January

  AppointmentList after;
  session.QueryAppointments({2024, 1, 1}, {2024, 1, 31}, after, RecordText::withSubjects);
  std::vector<int32_t> expectedIds;
  // The indexes left after taking out 1 and 4.
  for (int i : {0, 2, 3, 5, 6, 7}) {
    expectedIds.push_back(before[i].oid);
  }
  std::vector<int32_t> ids;
  for (const AppointmentRecord& r : after) {
    ids.push_back(r.oid);
  }
  EXPECT_EQ(ids, expectedIds);  // the others keep their ids

  const std::string text = ReadText(path);
  Tree tree = Parse(text);
  int events = 0;
  std::vector<std::string> exdates;
  // Counts the events and gathers their EXDATE lines in file order. The outer and inner loop can
  // be nested because libical keeps separate iterators for components and for properties.
  for (icalcomponent* c = First(tree.get(), ICAL_VEVENT_COMPONENT); c;
       c = icalcomponent_get_next_component(tree.get(), ICAL_VEVENT_COMPONENT)) {
    ++events;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
      char* line = icalproperty_as_ical_string_r(p);
      // Copies the line without its line end before the memory is freed.
      exdates.emplace_back(line, strcspn(line, "\r\n"));
      free(line);
    }
  }
  EXPECT_EQ(events, 1);  // the override went
  // The moved occurrence was shown on 25 January, but the exclusion names its original place in
  // the series, 24 January at 09:30; excluding the 25th would leave the 24th in the list. The 17th
  // was not deleted here, so it was in the file before, and the new dates follow it.
  EXPECT_EQ(exdates, (std::vector<std::string>{"EXDATE;TZID=Europe/Berlin:20240117T093000",
                                               "EXDATE;TZID=Europe/Berlin:20240110T093000",
                                               "EXDATE;TZID=Europe/Berlin:20240124T093000"}));
  EXPECT_NE(text.find("X-GOOGLE-CONFERENCE:https://meet.google.com/abc-defg-hij"), std::string::npos);
  EXPECT_NE(text.find("X-WR-CALNAME:Work"), std::string::npos);
  EXPECT_NE(text.find("SEQUENCE:4"), std::string::npos);  // 2, bumped twice
}

// Three deletions with different results: an exclusion in a series, an item taken out of a file
// that stays, and a file that goes with its only item.
TEST_F(StoreWriteTest, DeletesInAFileOfSeveralItemsKeepTheOthers) {
  AddCollection("outlook");
  AddCollection("misc");
  AddCollection("nextcloud");
  // Keeps what is written to stderr out of the test's output. The capture has to be ended by
  // GetCapturedStderr below before another can begin.
  testing::internal::CaptureStderr();
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2024, 2, 6}, {2024, 2, 6}, list, RecordText::withSubjects);
  ASSERT_EQ(list.GetCount(), 1);
  session.DeleteAppointment(list[0].oid);
  session.QueryAppointments({2024, 1, 20}, {2024, 1, 20}, list, RecordText::withSubjects);
  // An item without a UID is still listed with an id, and can be deleted by it.
  ASSERT_EQ(Describe(list), (std::vector<std::string>{"2024-01-20 10:00 -> 2024-01-20 10:00 k0 No UID"}));
  session.DeleteAppointment(list[0].oid);
  session.QueryAppointments({2024, 1, 15}, {2024, 1, 15}, list, RecordText::withSubjects);
  ASSERT_EQ(list.GetCount(), 1);
  session.DeleteAppointment(list[0].oid);  // the one item of its file
  testing::internal::GetCapturedStderr();

  EXPECT_FALSE(std::filesystem::exists(root + "/nextcloud/lunch.ics"));
  const std::string noUid = ReadText(root + "/misc/no_uid.ics");
  EXPECT_EQ(noUid.find("No UID"), std::string::npos);
  EXPECT_NE(noUid.find("No start at all"), std::string::npos);  // not an item to us, kept
  const std::string outlook = ReadText(root + "/outlook/export.ics");
  // The exclusion uses the zone name this file uses, not Europe/Berlin, since it has to match the
  // start of the series it belongs to.
  EXPECT_NE(outlook.find("EXDATE;TZID=W. Europe Standard Time:20240206T080000"), std::string::npos);
  for (const char* kept : {"Planung", "Leap birthday", "Mother's day", "X-MICROSOFT-CDO-BUSYSTATUS:BUSY",
                           "X-MS-OLK-FORCEINSPECTOROPEN:TRUE", "TRIGGER:-PT15M"}) {
    EXPECT_NE(outlook.find(kept), std::string::npos) << kept;
  }
  session.QueryAppointments({2024, 2, 5}, {2024, 2, 7}, list, RecordText::withSubjects);
  EXPECT_EQ(list.GetCount(), 2);
}

// Another program writes twice, once after the query and once during the toggle itself. The final
// file has to hold both of its changes and the completion.
TEST_F(StoreWriteTest, AnotherWritersChangeIsNeverOverwritten) {
  AddCollection("thunderbird");
  const std::string path = root + "/thunderbird/rent.ics";
  CPimSession session;
  TaskList tasks;
  ASSERT_EQ(session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects), 1);

  // Between the query and the toggle another program renames the task.
  EditFile(path, "SUMMARY:Pay rent", "SUMMARY:Pay the rent");
  // And once more while the toggle's new file is being put in place.
  int hookCalls = 0;
  // The hook runs just before the new file is put in place and is given the path of the file about
  // to be replaced. Only the first call edits; an edit on every call would make each new attempt
  // out of date as well.
  SetBeforeReplaceHookForTesting([&](const std::string& target) {
    if (hookCalls++ == 0) {
      EditFile(target, "X-MOZ-GENERATION:3", "X-MOZ-GENERATION:4\r\nX-OTHER-WRITER:yes");
    }
  });
  // The id from before the rename still finds the task.
  EXPECT_EQ(session.SetTaskComplete(1, tasks[0].oid), 1);
  // The lambda refers to locals of this test, so it must not stay installed after they are gone.
  SetBeforeReplaceHookForTesting(nullptr);

  EXPECT_EQ(hookCalls, 2);  // the first attempt gave way, the second went through
  const std::string result = ReadText(path);
  // The first two come from the two edits and the last from the toggle. A write based on the text
  // as first read would lose X-OTHER-WRITER.
  for (const char* kept : {"SUMMARY:Pay the rent", "X-OTHER-WRITER:yes", "X-MOZ-GENERATION:4", "STATUS:COMPLETED"}) {
    EXPECT_NE(result.find(kept), std::string::npos) << kept;
  }
  session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects);
  EXPECT_EQ(Describe(tasks), (std::vector<std::string>{"2024-02-15 due 2024-02-15 k0 done Pay the rent"}));
}

TEST_F(StoreWriteTest, StaleAndForeignIdsChangeNothing) {
  AddCollection("thunderbird");
  AddCollection("nextcloud");
  CPimSession session;
  TaskList tasks;
  session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects);
  ASSERT_EQ(tasks.GetCount(), 1);
  // Kept apart because the list is filled anew later, while the id is needed after its task is
  // gone.
  const int32_t taskId = tasks[0].oid;
  AppointmentList appointments;
  session.QueryAppointments({2024, 1, 15}, {2024, 1, 15}, appointments, RecordText::withSubjects);
  ASSERT_EQ(appointments.GetCount(), 1);

  // The call returns 1 even though it deletes nothing, so the result does not tell whether an item
  // was found; the files have to be checked.
  EXPECT_EQ(session.DeleteAppointment(taskId), 1);  // a task's id is no appointment's
  EXPECT_EQ(session.DeleteTask(appointments[0].oid), 1);
  EXPECT_TRUE(std::filesystem::exists(root + "/thunderbird/rent.ics"));
  EXPECT_TRUE(std::filesystem::exists(root + "/nextcloud/lunch.ics"));

  EXPECT_EQ(session.DeleteTask(taskId), 1);
  EXPECT_FALSE(std::filesystem::exists(root + "/thunderbird/rent.ics"));
  // Maps each path under the root to its content, with "" for a folder. Comparing two such maps
  // finds changed text as well as files or folders that appeared or vanished, such as a leftover
  // temporary file.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    files[entry.path().string()] = entry.is_regular_file() ? ReadText(entry.path().string()) : "";
  }
  EXPECT_EQ(session.SetTaskComplete(1, taskId), 1);
  // A number that no query in this test returned, as opposed to the id above, which once belonged
  // to a task.
  EXPECT_EQ(session.SetTaskComplete(1, 0x7FFFFFF0), 1);
  std::map<std::string, std::string> afterwards;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    afterwards[entry.path().string()] = entry.is_regular_file() ? ReadText(entry.path().string()) : "";
  }
  EXPECT_EQ(afterwards, files);

  // A new item never gets a used id back.
  TaskRecord record;
  record.start = At(2024, 2, 15);
  record.due = At(2024, 2, 15);
  session.AddTask(record);
  session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects);
  ASSERT_EQ(tasks.GetCount(), 1);
  // If the id were given out again, a caller still holding the old one would change the new task
  // instead.
  EXPECT_NE(tasks[0].oid, taskId);
}

// The file holds an appointment and a journal entry. Once the appointment is deleted, no item the
// store lists is left, yet the journal entry must keep the file alive.
TEST_F(StoreWriteTest, DeletingTheLastItemKeepsAFileThatHoldsOtherComponents) {
  std::filesystem::create_directories(root + "/c");
  const std::string path = root + "/c/mixed.ics";
  WriteText(path,
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:e\r\n"
            "DTSTAMP:20240101T000000Z\r\nDTSTART:20240105T100000\r\nSUMMARY:Meeting\r\nEND:VEVENT\r\n"
            "BEGIN:VJOURNAL\r\nUID:j\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240105T100000\r\n"
            "SUMMARY:Minutes\r\nEND:VJOURNAL\r\nEND:VCALENDAR\r\n");
  AppointmentList list = QueryDay(2024, 1, 5);
  // The journal entry has the same start, so a count of one shows that it is not listed as an
  // appointment.
  ASSERT_EQ(list.GetCount(), 1);
  CPimSession session;
  EXPECT_EQ(session.DeleteAppointment(list[0].oid), 1);
  EXPECT_EQ(QueryDay(2024, 1, 5).GetCount(), 0);
  const std::string text = ReadText(path);
  EXPECT_EQ(text.find("Meeting"), std::string::npos);
  EXPECT_NE(text.find("SUMMARY:Minutes"), std::string::npos);
}

TEST_F(StoreWriteTest, ChangesThroughALinkReachTheLinkedFileAndNeverLeaveTheRoot) {
  // A collection's item may be a link to a file elsewhere in the root; a change lands in that
  // file and the link stays.
  std::filesystem::create_directories(root + "/tasks/kept");
  const std::string real = root + "/tasks/kept/rent.ics";
  const std::string link = root + "/tasks/rent.ics";
  WriteText(real, ReadText(DataDir() + "/thunderbird/rent.ics"));
  std::filesystem::create_symlink(real, link);
  CPimSession session;
  TaskList tasks;
  ASSERT_EQ(session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects), 1);
  EXPECT_EQ(session.SetTaskComplete(1, tasks[0].oid), 1);
  // Renaming a new file onto the link's own path would replace the link with a plain file and
  // leave the linked one unchanged, so both the link and the target's text are checked.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(ReadText(real).find("STATUS:COMPLETED"), std::string::npos);
  session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects);
  // The linked file lies in a subfolder of the same collection, and the task is still listed only
  // once.
  ASSERT_EQ(tasks.GetCount(), 1);
  EXPECT_EQ(tasks[0].complete, 1);

  // Swapped for a link out of the root after the query: nothing there is read or copied in.
  const std::string outside = root + "-outside.ics";
  // The file outside gets a valid, completed task, so reopening it would visibly change the text.
  // It is left alone because of where it lies, not because of what it holds.
  const std::string foreign = ReadText(real);
  // The path starts with the same characters as the root but lies beside it, so comparing the
  // beginnings of the two strings would not tell them apart.
  WriteText(outside, foreign);
  std::filesystem::remove(link);
  std::filesystem::create_symlink(outside, link);
  // The return value is not checked; what counts is that the link and the file behind it stay as
  // they were.
  session.SetTaskComplete(0, tasks[0].oid);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadText(outside), foreign);
  std::filesystem::remove(outside);

  // Deleting the item removes the linked file with its link.
  std::filesystem::remove(link);
  // Points the link back into the root, so that the deletion below works on a file the store may
  // change.
  std::filesystem::create_symlink(real, link);
  ASSERT_EQ(session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects), 1);
  EXPECT_EQ(session.DeleteTask(tasks[0].oid), 1);
  // symlink_status looks at the link itself. A plain exists(link) would follow it and report false
  // for a link left dangling, hiding that it was still there.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  EXPECT_FALSE(std::filesystem::exists(real));
}

}  // namespace
