// The program's edits of stored files change only what they change: every other line of the
// file, what libical does not know included (VLOCATION, X- components, unknown parameters),
// stays byte for byte, and so does the file's mode.

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>

#include "tests/pim/StoreFixture.h"
#include "tests/support/IcsWriter.h"

namespace {

// A file holding a weekly series with what other programs put in events, a recurring and a
// single task with a nested X- component, and a top-level X- property.
const char kRichFile[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Other program//EN\r\n"
    "X-CAL-EXTRA;X-P=1:keep the calendar's own property\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:series-1\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "DTSTART:20240304T100000\r\n"
    "DTEND:20240304T110000\r\n"
    "RRULE:FREQ=WEEKLY\r\n"
    "SUMMARY:Planning\r\n"
    "ORGANIZER;CN=\"Boss, The\":mailto:boss@example.org\r\n"
    "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED;ROLE=REQ-PARTICIPANT;RSVP=TRUE:mailto:ann@ex\r\n"
    " ample.org\r\n"
    "CATEGORIES:Work,Planning\r\n"
    "UNKNOWN-IANA-PROP;FOO=bar:value\r\n"
    "BEGIN:VLOCATION\r\n"
    "UID:room-1\r\n"
    "NAME:Room 1\r\n"
    "END:VLOCATION\r\n"
    "BEGIN:X-VENDOR-BLOB\r\n"
    "X-DATA:abc\r\n"
    "END:X-VENDOR-BLOB\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:DISPLAY\r\n"
    "TRIGGER:-PT15M\r\n"
    "DESCRIPTION:first\r\n"
    "END:VALARM\r\n"
    "BEGIN:VALARM\r\n"
    "ACTION:AUDIO\r\n"
    "TRIGGER;RELATED=END:PT0S\r\n"
    "END:VALARM\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VTODO\r\n"
    "UID:review-1\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "DTSTART;VALUE=DATE:20240305\r\n"
    "RRULE:FREQ=WEEKLY\r\n"
    "SUMMARY:Weekly review\r\n"
    "END:VTODO\r\n"
    "BEGIN:VTODO\r\n"
    "UID:taxes-1\r\n"
    "DTSTAMP:20240101T000000Z\r\n"
    "DUE;VALUE=DATE:20240306\r\n"
    "SUMMARY:Taxes\r\n"
    "BEGIN:X-TODO-BLOB\r\n"
    "X-DATA:zzz\r\n"
    "END:X-TODO-BLOB\r\n"
    "END:VTODO\r\n"
    "END:VCALENDAR\r\n";

// The logical lines of a file (a line with its continuations).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    end = end == std::string::npos ? text.size() : end + 2;
    if (!lines.empty() && (text[pos] == ' ' || text[pos] == '\t')) {
      lines.back() += text.substr(pos, end - pos);
    } else {
      lines.push_back(text.substr(pos, end - pos));
    }
    pos = end;
  }
  return lines;
}

std::string NameOf(const std::string& line) { return line.substr(0, line.find_first_of(";:")); }

class StoreLosslessTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::filesystem::create_directories(root + "/cal");
    path = root + "/cal/rich.ics";
    WriteText(path, kRichFile);
    chmod(path.c_str(), 0644);
  }

  int32_t OidOf(bool task, int day, const std::string& subject) {
    CPimSession session;
    AppointmentList appointments;
    TaskList tasks;
    session.QueryAppointments({2024, 3, day}, {2024, 3, day}, appointments, RecordText::withSubjects);
    session.QueryTasks({2024, 3, day}, {2024, 3, day}, tasks, RecordText::withSubjects);
    if (task) {
      for (const TaskRecord& r : tasks) {
        if (Utf8(r.subject) == subject) return r.oid;
      }
    } else {
      for (const AppointmentRecord& r : appointments) {
        if (Utf8(r.subject) == subject) return r.oid;
      }
    }
    ADD_FAILURE() << "no " << subject << " on day " << day;
    return 0;
  }

  std::string path;
};

struct EditCase {
  const char* what;
  std::function<int32_t(CPimSession&, int32_t)> edit;
  bool task;
  int day;
  const char* subject;
  std::set<std::string> mayAdd;   // the names of the lines the edit may add or change
  std::set<std::string> mayDrop;  // the names of the lines it may take away or change
};

// Every edit, from a tick to the forms' edits of an occurrence or a series, keeps every line of
// the file it does not change, and the file's mode.
TEST_F(StoreLosslessTest, EveryEditKeepsEveryLineItDoesNotChange) {
  const std::set<std::string> stamps = {"DTSTAMP", "LAST-MODIFIED", "SEQUENCE"};
  const auto with = [&](std::set<std::string> more) {
    more.insert(stamps.begin(), stamps.end());
    return more;
  };
  // An override copies the series' lines: all of them may stand twice, and none may go.
  std::set<std::string> overrideLines = with({"RECURRENCE-ID", "BEGIN", "END"});
  for (const std::string& line : Lines(kRichFile)) overrideLines.insert(NameOf(line));
  const std::set<std::string> tick = with({"STATUS", "COMPLETED", "PERCENT-COMPLETE"});
  const EditCase cases[] = {
      {"tick a single task", [](CPimSession& s, int32_t oid) { return s.SetTaskComplete(1, oid); }, true, 6, "Taxes",
       tick, tick},
      {"delete one occurrence", [](CPimSession& s, int32_t oid) { return s.DeleteAppointment(oid); }, false, 11,
       "Planning", with({"EXDATE"}), with({"EXDATE"})},
      // The override is a new component; the series' own lines stay.
      {"tick one occurrence", [](CPimSession& s, int32_t oid) { return s.SetTaskComplete(1, oid); }, true, 12,
       "Weekly review",
       with({"STATUS", "COMPLETED", "PERCENT-COMPLETE", "BEGIN", "END", "UID", "DTSTART", "SUMMARY", "RECURRENCE-ID"}),
       stamps},
      {"edit one occurrence",
       [](CPimSession& s, int32_t oid) {
         AppointmentRecord r;
         if (!s.ReadAppointmentForEdit(oid, EditScope::occurrence, r)) return 0;
         r.subject = CWideString(u"Planning, in the big room");
         return s.WriteAppointmentEdit(r);
       },
       false, 11, "Planning", overrideLines, stamps},
      {"edit the series",
       [](CPimSession& s, int32_t oid) {
         AppointmentRecord r;
         if (!s.ReadAppointmentForEdit(oid, EditScope::all, r)) return 0;
         r.subject = CWideString(u"Planning (new)");
         r.end.wHour = 12;
         return s.WriteAppointmentEdit(r);
       },
       false, 11, "Planning", with({"SUMMARY", "DTEND"}), with({"SUMMARY", "DTEND"})},
      {"delete this and later", [](CPimSession& s, int32_t oid) { return s.DeleteAppointmentIn(oid, EditScope::thisAndLater); },
       false, 18, "Planning", with({"RRULE"}), with({"RRULE"})},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(path, kRichFile);
    ResetStoreCacheForTesting();
    const int32_t oid = OidOf(c.task, c.day, c.subject);
    {
      CPimSession session;
      ASSERT_EQ(c.edit(session, oid), 1) << static_cast<int>(session.LastWriteResult().error);
    }
    const std::string after = ReadText(path);
    ASSERT_NE(after, kRichFile);
    const std::vector<std::string> afterLines = Lines(after);
    std::multiset<std::string> left(afterLines.begin(), afterLines.end());
    std::vector<std::string> lost;
    for (const std::string& line : Lines(kRichFile)) {
      if (auto it = left.find(line); it != left.end()) {
        left.erase(it);
      } else if (!c.mayDrop.contains(NameOf(line))) {
        lost.push_back(line);
      }
    }
    EXPECT_TRUE(lost.empty()) << lost.front();
    for (const std::string& line : left) {
      EXPECT_TRUE(c.mayAdd.contains(NameOf(line))) << "unexpected line " << line;
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
}

// A form's write over a file another program changed since the form was filled is refused,
// and the stored version is what the next read shows; an undo writes the file back byte for byte.
TEST_F(StoreLosslessTest, AConflictingWriteIsRefusedAndUndoRestoresTheFile) {
  const int32_t oid = OidOf(true, 6, "Taxes");
  CPimSession session;
  TaskRecord r;
  ASSERT_EQ(session.ReadTaskForEdit(oid, EditScope::all, r), 1);
  EXPECT_EQ(Utf8(r.subject), "Taxes");
  EditFile(path, "SUMMARY:Taxes", "SUMMARY:Taxes 2023");
  const std::string theirs = ReadText(path);
  r.subject = CWideString(u"My taxes");
  EXPECT_EQ(session.WriteTaskEdit(r), 0);
  EXPECT_EQ(session.LastWriteResult().error, WriteError::changed);
  EXPECT_EQ(ReadText(path), theirs);
  ASSERT_EQ(session.ReadTaskForEdit(oid, EditScope::all, r), 1);
  EXPECT_EQ(Utf8(r.subject), "Taxes 2023");
  r.subject = CWideString(u"My taxes");
  r.notes = CWideString(u"Receipts in the blue folder");
  ASSERT_EQ(session.WriteTaskEdit(r), 1);
  EXPECT_NE(ReadText(path).find("DESCRIPTION:Receipts in the blue folder"), std::string::npos);
  ASSERT_EQ(session.UndoLastWrite(), 1);
  EXPECT_EQ(ReadText(path), theirs);
  // A delete, undone.
  ASSERT_EQ(session.DeleteTask(OidOf(true, 6, "Taxes 2023")), 1);
  EXPECT_EQ(ReadText(path).find("taxes-1"), std::string::npos);
  ASSERT_EQ(session.UndoLastWrite(), 1);
  EXPECT_EQ(ReadText(path), theirs);
}

// What the edits of a series do, as the store reads them back: one occurrence moved, the
// series ended after the next.
TEST_F(StoreLosslessTest, AnOccurrenceMovedAndASeriesEndedReadBackAsEdited) {
  {
    CPimSession session;
    AppointmentRecord r;
    ASSERT_EQ(session.ReadAppointmentForEdit(OidOf(false, 11, "Planning"), EditScope::occurrence, r), 1);
    EXPECT_EQ(Utf8(r.location), "");
    EXPECT_TRUE(r.reminderCustom);  // two alarms: the form cannot show them
    EXPECT_EQ(r.recurrence, 2);
    EXPECT_FALSE(r.recurrenceCustom);
    r.subject = CWideString(u"Moved planning");
    r.start.wHour = 14;
    r.end.wHour = 15;
    ASSERT_EQ(session.WriteAppointmentEdit(r), 1);
    ASSERT_EQ(session.DeleteAppointmentIn(OidOf(false, 25, "Planning"), EditScope::thisAndLater), 1);
  }
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2024, 3, 1}, {2024, 4, 30}, list, RecordText::withSubjects);
  EXPECT_EQ(Describe(list), (std::vector<std::string>{"2024-03-04 10:00 -> 2024-03-04 11:00 k2 Planning",
                                                     "2024-03-11 14:00 -> 2024-03-11 15:00 k2 Moved planning",
                                                     "2024-03-18 10:00 -> 2024-03-18 11:00 k2 Planning"}));
}

// A series that recurs less often keeps only the overrides of occurrences it still has: a daily
// series made weekly drops Tuesday's override and keeps the next Monday's.
TEST_F(StoreLosslessTest, ASeriesMadeWeeklyKeepsOnlyTheOverridesItStillHas) {
  const std::string daily = root + "/cal/daily.ics";
  const auto override = [](const char* day, const char* subject) {
    return std::string("BEGIN:VEVENT\r\nUID:standup-1\r\nDTSTAMP:20240101T000000Z\r\n"
                       "RECURRENCE-ID;TZID=Europe/Berlin:202403") + day + "T090000\r\n"
                       "DTSTART;TZID=Europe/Berlin:202403" + day + "T093000\r\n"
                       "DTEND;TZID=Europe/Berlin:202403" + day + "T094500\r\n"
                       "SUMMARY:" + subject + "\r\nEND:VEVENT\r\n";
  };
  WriteText(daily, std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                               "BEGIN:VEVENT\r\nUID:standup-1\r\nDTSTAMP:20240101T000000Z\r\n"
                               "DTSTART;TZID=Europe/Berlin:20240304T090000\r\n"
                               "DTEND;TZID=Europe/Berlin:20240304T091500\r\n"
                               "RRULE:FREQ=DAILY\r\nSUMMARY:Standup\r\nEND:VEVENT\r\n") +
                       override("05", "Late standup") + override("11", "Long standup") + "END:VCALENDAR\r\n");
  ASSERT_NE(OidOf(false, 5, "Late standup"), 0);
  ASSERT_NE(OidOf(false, 11, "Long standup"), 0);
  {
    CPimSession session;
    AppointmentRecord r;
    ASSERT_EQ(session.ReadAppointmentForEdit(OidOf(false, 4, "Standup"), EditScope::all, r), 1);
    ASSERT_EQ(r.recurrence, static_cast<int32_t>(RecurrenceKind::daily));
    r.recurrence = static_cast<int32_t>(RecurrenceKind::weekly);
    ASSERT_EQ(session.WriteAppointmentEdit(r), 1);
  }
  const std::string text = ReadText(daily);
  EXPECT_EQ(text.find("RECURRENCE-ID;TZID=Europe/Berlin:20240305T090000"), std::string::npos) << text;
  EXPECT_NE(text.find("RECURRENCE-ID;TZID=Europe/Berlin:20240311T090000"), std::string::npos) << text;
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2024, 3, 4}, {2024, 3, 12}, list, RecordText::withSubjects);
  std::vector<std::string> shown;
  for (const AppointmentRecord& r : list) {
    if (Utf8(r.subject).find("tandup") != std::string::npos) shown.push_back(Utf8(r.subject));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Standup", "Long standup"}));
}

// Moving an item to another calendar writes it there under the same UID, then removes it here;
// a file that holds only the item moves as it is, byte for byte.
TEST_F(StoreLosslessTest, MovingAnItemToAnotherCalendarTakesItWhole) {
  std::filesystem::create_directories(root + "/other");
  const std::string single = root + "/cal/dentist.ics";
  const std::string dentist = ics::Calendar(ics::Component(
      "VEVENT", "dentist-1", {"DTSTART:20240307T090000", "DTEND:20240307T100000", "SUMMARY:Dentist",
                              "X-ODD;Q=\"a;b\":kept"}));
  WriteText(single, dentist);
  {
    CPimSession session;
    TaskRecord task;
    ASSERT_EQ(session.ReadTaskForEdit(OidOf(true, 6, "Taxes"), EditScope::all, task), 1);
    EXPECT_EQ(task.collection, "cal");
    task.collection = "other";
    ASSERT_EQ(session.WriteTaskEdit(task), 1);
    AppointmentRecord appointment;
    ASSERT_EQ(session.ReadAppointmentForEdit(OidOf(false, 7, "Dentist"), EditScope::all, appointment), 1);
    appointment.collection = "other";
    ASSERT_EQ(session.WriteAppointmentEdit(appointment), 1);
  }
  std::string expected = kRichFile;
  const size_t begin = expected.find("BEGIN:VTODO\r\nUID:taxes-1");
  const size_t end = expected.find("END:VTODO\r\n", begin) + std::string("END:VTODO\r\n").size();
  const std::string taxes = expected.substr(begin, end - begin);
  expected.erase(begin, end - begin);
  EXPECT_EQ(ReadText(path), expected);
  EXPECT_FALSE(std::filesystem::exists(single));
  EXPECT_EQ(ReadText(root + "/other/dentist.ics"), dentist);
  const std::string moved = ReadText(root + "/other/rich.ics");
  EXPECT_NE(moved.find("UID:taxes-1"), std::string::npos);
  EXPECT_NE(moved.find("X-DATA:zzz"), std::string::npos) << moved;
  EXPECT_EQ(moved.find("series-1"), std::string::npos);
  CPimSession session;
  TaskList tasks;
  session.QueryTasks({2024, 3, 6}, {2024, 3, 6}, tasks, RecordText::withSubjects);
  ASSERT_EQ(tasks.GetCount(), 1);
  EXPECT_EQ(tasks[0].collection, "other");
}

// Deleting one item of several takes its component's lines and nothing else.
TEST_F(StoreLosslessTest, DeletingOneItemOfAFileRemovesExactlyItsComponent) {
  const int32_t oid = OidOf(true, 6, "Taxes");
  {
    CPimSession session;
    ASSERT_EQ(session.DeleteTask(oid), 1);
  }
  std::string expected = kRichFile;
  const size_t begin = expected.find("BEGIN:VTODO\r\nUID:taxes-1");
  const size_t end = expected.find("END:VTODO\r\n", begin) + std::string("END:VTODO\r\n").size();
  expected.erase(begin, end - begin);
  EXPECT_EQ(ReadText(path), expected);
}

}  // namespace
