// Where the store places alarms: every trigger form on events and tasks, series with their
// exclusions and moved occurrences, all-day items and a DST change in Europe/Berlin.

#include "pim/store/IcsAlarms.h"
#include "tests/remind/RemindFixture.h"

namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. The components may be several VEVENT or VTODO blocks in one item.
struct TriggerCase {
  std::string name;
  std::string components;
  std::vector<std::string> expected;  // --next lines from 2027-03-01 00:00 local
};

// The start begins right after the property name, so it brings its own separator:
// ":20270305T120000Z" or ";VALUE=DATE:20270320". The rest must be whole lines ending in CRLF. The
// UID doubles as the summary, which is the text after the tab in the expected lines.
std::string Event(const std::string& uid, const std::string& start, const std::string& rest) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\nDTSTART" + start + "\r\n" + rest + "END:VEVENT\r\n";
}
// The trigger follows the same rule as the start in Event: ":-PT15M" or ";RELATED=END:-PT5M".
// Extra lines go inside the alarm and need their own CRLF.
std::string Alarm(const std::string& trigger, const std::string& extra = "", const std::string& action = "DISPLAY") {
  return "BEGIN:VALARM\r\nACTION:" + action + "\r\nDESCRIPTION:x\r\nTRIGGER" + trigger + "\r\n" + extra +
         "END:VALARM\r\n";
}

class TriggerTest : public RemindTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerTest, FiresAtTheMomentsTheTriggerNames) {
  const TriggerCase& c = GetParam();
  WriteItem("item", c.components);
  std::unique_ptr<IItemStore> store = CreateItemStore();
  ASSERT_TRUE(store->Logon());
  std::vector<std::string> lines;
  // The limit of 20 leaves room for wrong extras: an absolute trigger on an endless daily series
  // must give one line, and firing per occurrence would give many.
  for (const StoreReminder& r : UpcomingReminders(*store, Local(2027, 3, 1, 0, 0), 20)) lines.push_back(NextLine(r));
  EXPECT_EQ(lines, c.expected);
}

constexpr char kBerlin[] = ";TZID=Europe/Berlin:";

// In the weekly case COUNT=4 gives 1, 8, 15 and 22 March. The 8th is excluded, and the 15th is
// moved to the 16th at 14:00 with its own alarm, 13:50. The others fire at 08:45.
std::vector<TriggerCase> Cases() {
  const std::string b = kBerlin;
  // REPEAT:2 means two firings after the first, so 11:30 is followed by 11:40 and 11:50. Across
  // the DST change, one day before 10:00 on the 28th is 10:00 on the 27th, but 24 hours before is
  // 09:00. The last case expects nothing, because an EMAIL alarm and a completed task show no
  // reminder.
  return {
      {"RelativeToStart", Event("a", b + "20270310T100000", Alarm(":-PT15M")), {"2027-03-10T09:45\ta"}},
      {"RelativeToEnd",
       Event("a", b + "20270310T100000", "DTEND" + b + "20270310T113000\r\n" + Alarm(";RELATED=END:-PT5M")),
       {"2027-03-10T11:25\ta"}},
      {"EndFromDuration",
       Event("a", b + "20270310T100000", "DURATION:PT2H\r\n" + Alarm(";RELATED=END:PT0S")),
       {"2027-03-10T12:00\ta"}},
      {"Absolute",
       Event("a", b + "20270310T100000", Alarm(";VALUE=DATE-TIME:20270312T080000Z")),
       {"2027-03-12T09:00\ta"}},
      {"AbsoluteOnceForASeries",
       Event("a", b + "20270310T100000", "RRULE:FREQ=DAILY\r\n" + Alarm(";VALUE=DATE-TIME:20270312T080000Z")),
       {"2027-03-12T09:00\ta"}},
      {"Repeat",
       Event("a", b + "20270311T120000", Alarm(":-PT30M", "REPEAT:2\r\nDURATION:PT10M\r\n", "AUDIO")),
       {"2027-03-11T11:30\ta", "2027-03-11T11:40\ta", "2027-03-11T11:50\ta"}},
      {"WeeklyWithExdateAndMovedOccurrence",
       Event("a", b + "20270301T090000",
             "RRULE:FREQ=WEEKLY;COUNT=4\r\nEXDATE" + b + "20270308T090000\r\n" + Alarm(":-PT15M")) +
           "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:a moved\r\nRECURRENCE-ID" + b + "20270315T090000\r\nDTSTART" + b +
           "20270316T140000\r\n" + Alarm(":-PT10M") + "END:VEVENT\r\n",
       {"2027-03-01T08:45\ta", "2027-03-16T13:50\ta moved", "2027-03-22T08:45\ta"}},
      {"AllDayFromLocalMidnight",
       Event("a", ";VALUE=DATE:20270320", Alarm(":-PT15M") + Alarm(":PT9H")),
       {"2027-03-19T23:45\ta", "2027-03-20T09:00\ta"}},
      {"TaskDue",
       "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:t\r\nDTSTART" + b + "20270324T080000\r\nDUE" + b + "20270325T170000\r\n" +
           Alarm(";RELATED=END:-PT1H") + Alarm(":PT0S") + "END:VTODO\r\n",
       {"2027-03-24T08:00\tt", "2027-03-25T16:00\tt"}},
      {"TaskWithDueOnly",
       "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:t\r\nDUE" + b + "20270325T170000\r\n" + Alarm(":-PT15M") + "END:VTODO\r\n",
       {"2027-03-25T16:45\tt"}},
      // 2027-03-28 02:00 CET becomes 03:00 CEST: a day before is the same wall time, 24 hours are not.
      {"DaysAreNominalAcrossDst",
       Event("a", b + "20270328T100000", Alarm(":-P1D") + Alarm(":-PT24H")),
       {"2027-03-27T09:00\ta", "2027-03-27T10:00\ta"}},
      {"UtcStart", Event("a", ":20270305T120000Z", Alarm(":-PT1H")), {"2027-03-05T12:00\ta"}},
      {"NoShowingAlarms",
       Event("a", b + "20270310T100000", Alarm(":-PT15M", "SUMMARY:x\r\nATTENDEE:mailto:a@example.com\r\n", "EMAIL")) +
           "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:t\r\nDUE" + b + "20270325T170000\r\nSTATUS:COMPLETED\r\n" +
           Alarm(":-PT15M") + "END:VTODO\r\n",
       {}},
  };
}

// The generator puts the case's name in the test's name in place of an index, so a failure names
// its trigger form.
INSTANTIATE_TEST_SUITE_P(Alarms, TriggerTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TriggerCase>& info) { return info.param.name; });

// The index keeps the alarms: a second process reading the index places them alike.
TEST_F(RemindTest, RemindersSurviveTheStoreIndex) {
  for (int i = 0; i < 80; ++i) {  // enough files for the index to be written
    // Without DTEND or DURATION the event ends when it starts, so the alarm is due at 09:55. Each
    // location differs, so entries mixed up by the index would show in the comparison below.
    WriteItem("e" + std::to_string(i),
              Event("e" + std::to_string(i), std::string(kBerlin) + "20270310T100000",
                    "LOCATION:Room " + std::to_string(i) + "\r\n" + Alarm(";RELATED=END:-PT5M")));
  }
  // Files changed just before the index was written are not trusted from it.
  for (const auto& entry : std::filesystem::directory_iterator(root + "/calendar")) {
    std::filesystem::last_write_time(entry.path(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  // Each call makes and logs on a new store. The check is EXPECT_TRUE because a fatal assertion
  // cannot be used in a lambda that returns a value.
  const auto listing = [&] {
    std::unique_ptr<IItemStore> store = CreateItemStore();
    EXPECT_TRUE(store->Logon());
    return store->Reminders(Local(2027, 3, 10, 0, 0), Local(2027, 3, 11, 0, 0));
  };
  const std::vector<StoreReminder> parsed = listing();
  ASSERT_EQ(parsed.size(), 80u);
  EXPECT_EQ(parsed[0].dueUnix, Local(2027, 3, 10, 9, 55));
  // The reset makes the second listing start without the first one's cache. The parse count is
  // taken after the first listing, so only files parsed by the second can change it.
  ResetStoreCacheForTesting();
  const uint64_t before = StoreFilesParsedForTesting();
  const std::vector<StoreReminder> indexed = listing();
  EXPECT_EQ(StoreFilesParsedForTesting(), before) << "the second start parsed files instead of using the index";
  // Fatal, because the loop below uses one index for both lists; it also requires the same order.
  ASSERT_EQ(indexed.size(), parsed.size());
  for (size_t i = 0; i < parsed.size(); ++i) {
    EXPECT_EQ(indexed[i].dueUnix, parsed[i].dueUnix);
    EXPECT_EQ(indexed[i].location, parsed[i].location);
    EXPECT_EQ(indexed[i].key, parsed[i].key);
  }
}

TEST(IcsRemindersText, DecodeRefusesWhatEncodeDidNotWrite) {
  IcsReminders r;
  r.alarms.push_back({IcsAlarm::Anchor::end, -1, -300, 0, 2, 600});
  r.hasEnd = true;
  r.endSeconds = 3600;
  // Spaces and a bar inside the location must not be taken for separators when the text is read
  // back.
  r.location = "Room 1 | with spaces";
  IcsReminders back;
  ASSERT_TRUE(DecodeReminders(EncodeReminders(r), back));
  EXPECT_EQ(back, r);
  // An empty text, a letter, too few numbers, a negative number in front and a 9 among zeros: each
  // must be refused and not half read.
  for (const char* bad : {"", "x", "1 0 0", "-1 0 0 0 ", "1 9 0 0 0 0 0 0 0 0 "}) {
    EXPECT_FALSE(DecodeReminders(bad, back)) << bad;
  }
}

}  // namespace
