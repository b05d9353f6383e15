// The reminders a start finds from the store's index (which decodes only the items whose alarms
// can fall due in the range asked for) are the ones parsing the files finds: series before and
// after the index's horizon and across it, leads and lags of days, a series just ended, absolute
// triggers far from any occurrence, an override's own alarm, a completed task, and a snoozed
// reminder restored.

#include "pim/store/StoreState.h"
#include "remind/ShownReminders.h"
#include "tests/remind/RemindFixture.h"

namespace {

constexpr char kBerlin[] = ";TZID=Europe/Berlin:";

std::string Event(const std::string& uid, const std::string& start, const std::string& rest) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\nDTSTART" + start + "\r\n" + rest + "END:VEVENT\r\n";
}
std::string Alarm(const std::string& trigger, const std::string& extra = "") {
  return "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\nTRIGGER" + trigger + "\r\n" + extra + "END:VALARM\r\n";
}

struct Window {
  std::string name;
  int from[5];  // local y, m, d, h, min
  int to[5];
  std::vector<std::string> expected;  // --next lines
};

class IndexedRemindersTest : public RemindTest {
 protected:
  void WriteStore() {
    const std::string b = kBerlin;
    WriteItem("weekly", Event("weekly", b + "20270301T100000", "RRULE:FREQ=WEEKLY\r\n" + Alarm(":-PT15M")));
    WriteItem("lead", Event("lead", b + "20270520T100000", "RRULE:FREQ=YEARLY\r\n" + Alarm(":-P40D")));
    WriteItem("lag",
              Event("lag", b + "20270601T100000",
                    "DTEND" + b + "20270601T110000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n" + Alarm(";RELATED=END:P2D")));
    WriteItem("absoluteSeries", Event("absoluteSeries", b + "20300107T100000",
                                      "RRULE:FREQ=WEEKLY\r\n" + Alarm(";VALUE=DATE-TIME:20270401T080000Z")));
    WriteItem("absoluteSingle",
              Event("absoluteSingle", b + "20290107T100000", Alarm(";VALUE=DATE-TIME:20270402T080000Z")));
    WriteItem("repeat", Event("repeat", b + "20270701T120000", Alarm(":-PT30M", "REPEAT:3\r\nDURATION:P1D\r\n")));
    WriteItem("override", Event("override", b + "20270802T090000", "RRULE:FREQ=WEEKLY;COUNT=10\r\n") +
                              "BEGIN:VEVENT\r\nUID:override\r\nSUMMARY:override moved\r\nRECURRENCE-ID" + b +
                              "20270816T090000\r\nDTSTART" + b + "20270817T140000\r\n" + Alarm(":-PT10M") +
                              "END:VEVENT\r\n");
    WriteItem("allDay", Event("allDay", ";VALUE=DATE:20270810", "RRULE:FREQ=YEARLY\r\n" + Alarm(":-PT15M")));
    WriteItem("dst", Event("dst", b + "20270328T100000", "RRULE:FREQ=YEARLY\r\n" + Alarm(":-P1D")));
    // A series that has ended, and after it in the index one without alarms that goes on.
    WriteItem("ended", Event("ended", b + "20271001T100000", "RRULE:FREQ=DAILY;COUNT=3\r\n" + Alarm(":-PT15M")));
    WriteItem("endedNext", Event("endedNext", b + "20271004T080000", "RRULE:FREQ=WEEKLY\r\n"));
    WriteItem("done", "BEGIN:VTODO\r\nUID:done\r\nSUMMARY:done\r\nDUE" + b + "20270905T170000\r\nSTATUS:COMPLETED\r\n" +
                          Alarm(":-PT15M") + "END:VTODO\r\n");
    for (int i = 0; i < 80; ++i) {  // enough files for the index to be written
      WriteItem("filler" + std::to_string(i),
                Event("filler" + std::to_string(i), b + "20270310T100000", "DTEND" + b + "20270310T110000\r\n"));
    }
    // Files changed just before the index was written are not trusted from it.
    for (const auto& entry : std::filesystem::directory_iterator(root + "/calendar")) {
      std::filesystem::last_write_time(entry.path(),
                                       std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
  }
  static int64_t At(const int (&t)[5]) { return Local(t[0], t[1], t[2], t[3], t[4]); }
};

TEST_F(IndexedRemindersTest, TheIndexFindsWhatParsingFinds) {
  WriteStore();
  const std::vector<Window> windows = {
      {"SeriesBeforeTheHorizon", {2031, 6, 2, 0, 0}, {2031, 6, 3, 0, 0}, {"2031-06-02T09:45\tweekly"}},
      {"SeriesAfterTheHorizon", {2040, 6, 4, 0, 0}, {2040, 6, 5, 0, 0}, {"2040-06-04T09:45\tweekly"}},
      {"AcrossTheHorizon",
       {2037, 12, 27, 0, 0},
       {2038, 1, 5, 0, 0},
       {"2037-12-28T09:45\tweekly", "2038-01-04T09:45\tweekly"}},
      {"LeadOfFortyDays", {2030, 4, 10, 0, 0}, {2030, 4, 11, 0, 0}, {"2030-04-10T10:00\tlead"}},
      {"LagAfterTheLastEnd", {2027, 6, 7, 10, 0}, {2027, 6, 7, 12, 0}, {"2027-06-07T11:00\tlag"}},
      {"AbsoluteFarFromTheSeries", {2027, 4, 1, 0, 0}, {2027, 4, 2, 0, 0}, {"2027-04-01T10:00\tabsoluteSeries"}},
      {"AbsoluteFarFromTheSingle", {2027, 4, 2, 0, 0}, {2027, 4, 3, 0, 0}, {"2027-04-02T10:00\tabsoluteSingle"}},
      {"RepeatedDaysLater", {2027, 7, 4, 0, 0}, {2027, 7, 5, 0, 0}, {"2027-07-04T11:30\trepeat"}},
      {"OverridesOwnAlarm", {2027, 8, 17, 0, 0}, {2027, 8, 18, 0, 0}, {"2027-08-17T13:50\toverride moved"}},
      {"AllDayTheEveningBefore", {2035, 8, 9, 23, 0}, {2035, 8, 10, 0, 0}, {"2035-08-09T23:45\tallDay"}},
      // 2032-03-28 is the day Berlin moves to summer time: a day before is the same wall time.
      {"DaysAreNominalAcrossDst", {2032, 3, 27, 0, 0}, {2032, 3, 28, 0, 0}, {"2032-03-27T10:00\tdst"}},
      {"AfterTheSeriesEnded", {2027, 10, 3, 12, 0}, {2027, 10, 5, 0, 0}, {"2027-10-04T09:45\tweekly"}},
      {"CompletedTaskHasNone", {2027, 9, 5, 0, 0}, {2027, 9, 6, 0, 0}, {}},
      {"NothingBetween", {2027, 4, 3, 0, 0}, {2027, 4, 4, 0, 0}, {}},
  };
  const auto listing = [&](IItemStore& store) {
    std::vector<std::vector<std::string>> all;
    for (const Window& w : windows) {
      std::vector<std::string> lines;
      for (const StoreReminder& r : store.Reminders(At(w.from), At(w.to))) lines.push_back(NextLine(r));
      all.push_back(lines);
    }
    return all;
  };
  std::unique_ptr<IItemStore> parsing = CreateItemStore();
  ASSERT_TRUE(parsing->Logon());
  const auto parsed = listing(*parsing);
  ResetStoreCacheForTesting();
  const uint64_t before = StoreFilesParsedForTesting();
  std::unique_ptr<IItemStore> indexed = CreateItemStore();
  ASSERT_TRUE(indexed->Logon());
  const auto fromIndex = listing(*indexed);
  ASSERT_EQ(StoreFilesParsedForTesting(), before) << "the second start parsed files instead of using the index";
  for (size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(parsed[i], windows[i].expected) << windows[i].name << ", parsed";
    EXPECT_EQ(fromIndex[i], windows[i].expected) << windows[i].name << ", from the index";
  }
}

// A reminder snoozed before a restart is found again from the index by its one second.
TEST_F(IndexedRemindersTest, ASnoozedReminderIsRestoredFromTheIndex) {
  WriteStore();
  const int64_t due = Local(2033, 6, 6, 9, 45);  // a Monday of the weekly series
  {
    std::unique_ptr<IItemStore> store = CreateItemStore();
    ASSERT_TRUE(store->Logon());
    CShownReminders shown(StatePath());
    CReminderPlanner planner(*store, shown, 12, 5);
    std::vector<DueReminder> taken = planner.TakeDue(due, PlanReason::start);
    ASSERT_EQ(taken.size(), 1u);
    planner.MarkShown(taken[0], due);
    planner.Snooze(taken[0].reminder, due + 60);
  }
  ResetStoreCacheForTesting();
  const uint64_t before = StoreFilesParsedForTesting();
  std::unique_ptr<IItemStore> store = CreateItemStore();
  ASSERT_TRUE(store->Logon());
  CShownReminders shown(StatePath());
  CReminderPlanner planner(*store, shown, 12, 5);
  const std::vector<DueReminder> again = planner.TakeDue(due + 60 + 5 * 60, PlanReason::start);
  EXPECT_EQ(StoreFilesParsedForTesting(), before);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0].snoozed);
  EXPECT_EQ(again[0].reminder.subject, "weekly");
  EXPECT_EQ(again[0].reminder.dueUnix, due + 60 + 5 * 60);
}

}  // namespace
