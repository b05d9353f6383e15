// The entry texts of the day view: the time-line rules and recurrence labels over a table of
// appointments, in a 12-hour and a 24-hour locale, with the shipped English texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/DateTime.h"
#include "base/Language.h"
#include "dayview/DayEntryText.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale_control.h"
#include "tests/support/ShippedLanguage.h"

namespace {

// ICU writes a narrow no-break space before AM and PM.
const std::string kNarrow = "\u202F";

// Passes the length along with the pointer, so the conversion does not depend on a terminator.
// Comparing as UTF-8 lets the expected texts be plain literals and keeps failure messages
// readable.
std::string Utf8(const CWideString& text) {
  return WideToUtf8(std::u16string_view(text.GetText(), static_cast<size_t>(text.GetLength())));
}

// Seconds default to 0; the case that needs two times within one minute passes them.
SYSTEMTIME At(int y, int m, int d, int h, int mi, int s = 0) {
  SYSTEMTIME t{};
  MakeSystemTime(t, y, m, d, h, mi, s);
  return t;
}

// Builds the record in memory, so no store is involved. `recurrence` takes the same codes as the
// table in the label test, with 0 for an appointment that does not repeat.
AppointmentRecord Appointment(const char* subject, SYSTEMTIME start, SYSTEMTIME end, int recurrence = 0,
                              int allDay = 0) {
  AppointmentRecord r;
  r.subject = CWideString(subject);
  r.start = start;
  r.end = end;
  r.recurrence = recurrence;
  r.allDay = allDay;
  return r;
}

class DayEntryTextTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so a missing language text shows up
  // once instead of as a mismatch in every expected line.
  void SetUp() override {
    ASSERT_EQ(Utf8(english.Translate("dayview.Allday")), "All day");  // the fixture is the shipped text
  }
  // The locale outlives a single test. TearDown also runs after a fatal assertion, so the next
  // test does not inherit it.
  void TearDown() override { SetUserLocaleName(nullptr); }
  const ShippedLanguage english;
};

// Codes 1 to 6 have a label; 0 and codes outside that range give an empty one. The "n" in 4 and 6
// is literal text, not a placeholder for a number.
TEST_F(DayEntryTextTest, RecurrenceLabelsAreTranslatedOrFixed) {
  const struct {
    int recurrence;
    const char* label;
  } cases[] = {{0, ""},       {1, "every day"},    {2, "weekly"}, {3, "monthly"}, {4, "every n month"},
               {5, "yearly"}, {6, "every n year"}, {7, ""},       {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(RecurrenceLabel(english, c.recurrence)), c.label) << c.recurrence;
  }
}

// A line ends in a space or in the label in brackets. Brackets depend on the code being non-zero,
// not on a label existing, hence "()" for 9. Start and end are compared to the minute, and an end
// on another date brings that date along.
TEST_F(DayEntryTextTest, TimeLinesInATwelveHourLocale) {
  SetUserLocaleName("en_US.UTF-8");
  const struct {
    const char* what;
    AppointmentRecord record;
    // A std::string, because the expected lines are concatenated with kNarrow at run time.
    std::string line;
  } cases[] = {
      {"start equal to end", Appointment("a", At(2008, 3, 12, 9, 30), At(2008, 3, 12, 9, 30)),
       "9:30" + kNarrow + "AM "},
      {"same minute, other second", Appointment("a", At(2008, 3, 12, 9, 30), At(2008, 3, 12, 9, 30, 40)),
       "9:30" + kNarrow + "AM "},
      {"same day", Appointment("a", At(2008, 3, 12, 9, 30), At(2008, 3, 12, 10, 15)),
       "9:30" + kNarrow + "AM - 10:15" + kNarrow + "AM "},
      {"into the next day", Appointment("a", At(2008, 3, 12, 22, 0), At(2008, 3, 13, 1, 0)),
       "10:00" + kNarrow + "PM - 3/13/2008 1:00" + kNarrow + "AM "},
      {"same time a year later", Appointment("a", At(2008, 3, 12, 9, 0), At(2009, 3, 12, 9, 0)),
       "9:00" + kNarrow + "AM - 3/12/2009 9:00" + kNarrow + "AM "},
      {"all day", Appointment("a", At(2008, 3, 12, 0, 0), At(2008, 3, 12, 0, 0), 0, 1), "All day "},
      {"all day over two days, weekly", Appointment("a", At(2008, 3, 12, 0, 0), At(2008, 3, 13, 0, 0), 2, 1),
       "All day (weekly)"},
      {"every month on the n-th weekday", Appointment("a", At(2008, 3, 12, 8, 0), At(2008, 3, 12, 8, 0), 4),
       "8:00" + kNarrow + "AM (every n month)"},
      {"yearly", Appointment("a", At(2008, 3, 12, 8, 0), At(2008, 3, 12, 9, 0), 5),
       "8:00" + kNarrow + "AM - 9:00" + kNarrow + "AM (yearly)"},
      {"unknown kind: empty brackets", Appointment("a", At(2008, 3, 12, 8, 0), At(2008, 3, 12, 8, 0), 9),
       "8:00" + kNarrow + "AM ()"},
  };
  // The shown day is the record's own start, so these cases never reach the "Continued" wording.
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(AppointmentTimeLine(english, c.record, c.record.start)), c.line) << c.what;
  }
}

// The shown day decides the wording. For 12 March 22:00 to 13 March 01:00, the 12th gives both
// times, while the 13th gives "until 01:00" without a date because the end falls on that day.
// All-day entries name the end date even on the last day, having no time to show.
TEST_F(DayEntryTextTest, TimeLinesInATwentyFourHourLocale) {
  SetUserLocaleName("en_GB.UTF-8");
  const struct {
    const char* what;
    AppointmentRecord record;
    // Noon in each case, which is past the 01:00 end on 13 March: that entry still reads as
    // continued, so the date counts and not the hour.
    SYSTEMTIME shown;
    std::string line;
  } cases[] = {
      {"into the next day, on its first", Appointment("a", At(2008, 3, 12, 22, 0), At(2008, 3, 13, 1, 0)),
       At(2008, 3, 12, 12, 0), "22:00 - 13/03/2008 01:00 "},
      {"daily", Appointment("a", At(2008, 3, 12, 9, 30), At(2008, 3, 12, 10, 15), 1), At(2008, 3, 12, 12, 0),
       "09:30 - 10:15 (every day)"},
      // The later days of an appointment over several days say that it continues.
      {"into the next day, on its second", Appointment("a", At(2008, 3, 12, 22, 0), At(2008, 3, 13, 1, 0)),
       At(2008, 3, 13, 12, 0), "Continued, until 01:00 "},
      {"three days, on the middle one", Appointment("a", At(2008, 3, 31, 10, 0), At(2008, 4, 2, 18, 0)),
       At(2008, 4, 1, 12, 0), "Continued, until 02/04/2008 18:00 "},
      {"all day over three days, on the last", Appointment("a", At(2008, 3, 12, 0, 0), At(2008, 3, 14, 0, 0), 0, 1),
       At(2008, 3, 14, 12, 0), "Continued, until 14/03/2008 "},
      {"all day over two days, weekly, on the second",
       Appointment("a", At(2008, 3, 12, 0, 0), At(2008, 3, 13, 0, 0), 2, 1), At(2008, 3, 13, 12, 0),
       "Continued, until 13/03/2008 (weekly)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(AppointmentTimeLine(english, c.record, c.shown)), c.line) << c.what;
  }
}

// The clock the settings force, over the locale's.
TEST_F(DayEntryTextTest, TimeLinesOnTheForcedClock) {
  // 14:15 differs between the clocks as 2:15 and 14:15, and 9:30 shows whether the hour gets a
  // leading zero.
  const AppointmentRecord r = Appointment("a", At(2008, 3, 12, 9, 30), At(2008, 3, 12, 14, 15));
  SetUserLocaleName("en_GB.UTF-8");
  SetClockChoice(ClockChoice::twelveHour);
  // The forced clock changes the hours, but the lower-case am and pm still come from the British
  // locale.
  EXPECT_EQ(Utf8(AppointmentTimeLine(english, r, r.start)), "9:30" + kNarrow + "am - 2:15" + kNarrow + "pm ");
  SetUserLocaleName("en_US.UTF-8");
  SetClockChoice(ClockChoice::twentyFourHour);
  EXPECT_EQ(Utf8(AppointmentTimeLine(english, r, r.start)), "09:30 - 14:15 ");
  // TearDown resets only the locale, so the clock is put back here. The checks above are EXPECTs,
  // so this line is reached even when they fail.
  SetClockChoice(ClockChoice::locale);
}

TEST_F(DayEntryTextTest, MarkupOfTheDentistExample) {
  SetUserLocaleName("en_US.UTF-8");
  const AppointmentRecord dentist = Appointment("Dentist", At(2008, 3, 12, 9, 30), At(2008, 3, 12, 10, 15), 1);
  EXPECT_EQ(
      Utf8(AppointmentMarkup(english, CWideString(u"#000000"), dentist, dentist.start)),
      "<font color='#000000'><b>Dentist</b><br>9:30" + kNarrow + "AM - 10:15" + kNarrow + "AM (every day)</font>");
}

TEST_F(DayEntryTextTest, SubjectsGoInUnescapedAndLongOnesAreCut) {
  SetUserLocaleName("en_US.UTF-8");
  // A closing tag, an entity and printf specifiers must all come out unchanged: the subject is
  // neither escaped nor read as a format string.
  AppointmentRecord r = Appointment("</font><b>&amp; %s %d", At(2008, 3, 12, 9, 0), At(2008, 3, 12, 9, 0));
  EXPECT_EQ(Utf8(AppointmentMarkup(english, CWideString(u"#123456"), r, r.start)),
            "<font color='#123456'><b></font><b>&amp; %s %d</b><br>9:00" + kNarrow + "AM </font>");
  r.subject = CWideString(std::string(10000, 'x').c_str());
  const CWideString markup = AppointmentMarkup(english, CWideString(u"#000000"), r, r.start);
  // The opening tags take 25 characters, which leaves at most 998 of the 1023 for everything after
  // them.
  EXPECT_EQ(markup.GetLength(), 1023);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(Utf8(markup).rfind("<font color='#000000'><b>xxx", 0), 0u);
}

}  // namespace
