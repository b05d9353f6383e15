// The appointment form on the headless backend, driven through taps and keys on the virtual
// clock; each test ends with what the store holds. The language table is empty here, so texts
// are their keys ("addmodify.Weekly", "Hour").

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "base/AppSettings.h"
#include "base/DateTime.h"
#include "forms/AppointmentForm.h"
#include "forms/DurationText.h"
#include "forms/MenuForm.h"
#include "forms/TimeInputForm.h"
#include "platform/wm/Headless.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/forms/RecordFormDriver.h"
#include "tests/forms/RecordFormLayouts.h"
#include "tests/support/ShippedLanguage.h"
#include "tests/support/UiHarness.h"

namespace {

using namespace record_forms_test;
using pelmora::test::UiHarness;

// Rows top to bottom.
constexpr int kSubject = 0, kLocation = 1, kNotes = 2, kAllDay = 3, kStart = 4, kEnd = 5, kReminder = 6, kRecurrence = 7;

// The harness's today: Wednesday 12 March 2008, 09:30, en_GB; a new appointment lasts an hour.
constexpr const char* kStartText = "12/03/2008 09:30";
// This is the start plus the hour, 09:30 + 60 minutes. Tests that change the clock, the default
// duration or either row have to spell out their own texts instead.
constexpr const char* kEndText = "12/03/2008 10:30";

// Runs the form once per screen layout and closes it with Cancel. The rows, fonts and record are
// read from the form object after the modal run has returned, so the form has to keep them beyond
// its own closing.
TEST(AppointmentFormTest, LayoutRowsAndNewRecordAtBothWidths) {
  // The reminder row's font: 11 pixels on the small screen, scaled as the rest.
  const int reminderFonts[] = {11, 22, 33};
  // The fonts are paired with the layouts by index. A layout added without its font then fails to
  // compile instead of reading past the end of the array.
  static_assert(std::size(reminderFonts) == std::size(kRecordFormLayouts));
  for (size_t i = 0; i < std::size(kRecordFormLayouts); ++i) {
    const ScreenLayout& c = kRecordFormLayouts[i];
    SCOPED_TRACE(c.width);
    // Declared ahead of the harness and the form, the store is destroyed after both, and each pass
    // of the loop starts with an empty one.
    calendar_test::TempStore store;
    UiHarness ui({.width = c.width, .height = c.height});
    CAppointmentForm form{pelmora::test::HarnessFormContext()};
    form.SetDate({2008, 3, 12});
    // The callback expects a list without rows at the moment the helper calls it, while the checks
    // further down find all eight. Filling the list earlier, say in SetDate, could break this
    // expectation.
    EXPECT_EQ(RunToCheckLayout(ui, form, c.layout, [&] { EXPECT_EQ(form.GetList().GetCount(), 0); }), IDCANCEL);
    // The backgrounds alternate from row to row, colorBg on even rows and colorBg2 on odd ones, so
    // a row inserted in the middle changes the expected colour of those below it.
    const AddModifyFormColors& colors = pelmora::test::HarnessFormContext().skin.addModifyForm;
    // Only the reminder row has a font of its own.
    ExpectRows(form, {{0, 111, 0, colors.colorBg, "", false},
                      {6, 0, 0, colors.colorBg2, "addmodify.Location", false},
                      {7, 0, 0, colors.colorBg, "addmodify.Notes", false},
                      {4, 0, 1, colors.colorBg2, "addmodify.AlldayEvent", false},
                      {1, 109, 0, colors.colorBg, kStartText, false},
                      {2, 110, 0, colors.colorBg2, kEndText, false},
                      {10, 107, 0, colors.colorBg, "-", true},
                      {3, 108, 0, colors.colorBg2, "addmodify.Once", false}});
    CListItem item;
    ASSERT_TRUE(form.GetList().GetItem(0, item));
    EXPECT_EQ(item.iconOffsetX, pelmora::test::HarnessFormContext().ScaleForScreen(3));
    EXPECT_EQ(item.iconOffsetY, pelmora::test::HarnessFormContext().ScaleForScreen(6));
    ASSERT_TRUE(form.GetList().GetItem(kReminder, item));
    LOGFONTW font{};
    // GetObjectW returns the number of bytes it wrote and 0 when the handle is no usable object.
    // The assertion stops the test before the zeroed LOGFONTW is compared.
    ASSERT_NE(GetObjectW(item.font, sizeof font, &font), 0);
    EXPECT_EQ(font.lfHeight, reminderFonts[i]);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    // The record is filled although the form was cancelled: 09:30 to 10:30 on the 12th, with 0
    // reminder minutes behind the "-" that the row shows. Only the store has to stay empty, which
    // the last line checks.
    const AppointmentRecord& record = form.GetRecord();
    EXPECT_EQ(record.start.wHour, 9);
    EXPECT_EQ(record.start.wMinute, 30);
    EXPECT_EQ(record.start.wSecond, 0);
    EXPECT_EQ(record.end.wDay, 12);
    EXPECT_EQ(record.end.wHour, 10);
    EXPECT_EQ(record.end.wMinute, 30);
    EXPECT_EQ(record.reminderMinutes, 0);
    EXPECT_EQ(AppointmentsOn(2008, 3, 12).GetCount(), 0);
  }
}

// Follows one series of taps on the virtual clock, where each TapRow lets 200 ms pass before it
// taps. With the first tap at A, the next ones come at A + 200, A + 200 + 100 + 200 = A + 500, and
// A + 700. The last is accepted only because neither the ignored taps nor the Return key restart
// the interval; counted from the tap at A + 500 it would be just 200 ms old.
TEST(AppointmentFormTest, ATapWithin500MsOfTheLastIsIgnoredButReturnIsNot) {
  calendar_test::TempStore store;
  UiHarness ui;
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<std::string> seen;
  // Called at the start of a step, this records what the step before it did to the row.
  auto note = [&] { seen.push_back(RowText(form, kRecurrence)); };
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, kSubject, u"Jour fixe"));
  Append(steps, {
                    [&] { TapRow(form, kRecurrence); },  // accepted at A (after its 200 ms pause): Weekly
                    [&] {
                      note();
                      TapRow(form, kRecurrence);  // at A + 200: ignored
                    },
                    [&] {
                      note();
                      HeadlessAdvance(100);
                      TapRow(form, kRecurrence);  // at A + 500: still ignored
                    },
                    [&] {
                      note();
                      ui.ForwardKey(VK_RETURN);  // never throttled: Monthly
                    },
                    [&] {
                      note();
                      TapRow(form, kRecurrence);  // at A + 700: Yearly
                    },
                    [&] {
                      note();
                      TapCentre(form.GetOkButton());
                    },
                });
  EXPECT_EQ(ui.RunModal(form, steps), IDOK);
  // One accepted tap and two ignored ones leave Weekly three times, the key then gives Monthly and
  // the last tap Yearly. If the limit excluded exactly 500 ms, the third entry would already be
  // Monthly.
  EXPECT_EQ(seen, (std::vector<std::string>{"addmodify.Weekly", "addmodify.Weekly", "addmodify.Weekly",
                                            "addmodify.Monthly", "addmodify.Yearly"}));
  const AppointmentList stored = AppointmentsOn(2008, 3, 12);
  ASSERT_EQ(stored.GetCount(), 1);
  EXPECT_EQ(Utf8(stored[0].subject), "Jour fixe");
  // Yearly is stored as 5, not 4: the form's cycle runs through the values 0, 2, 3 and 5.
  EXPECT_EQ(stored[0].recurrence, 5);
}

TEST(AppointmentFormTest, RecurrenceCyclesOnceWeeklyMonthlyYearlyOnce) {
  calendar_test::TempStore store;
  UiHarness ui;
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<std::string> seen;
  // The second step reads the row before any tap, so four taps give five texts, and the first and
  // the last must both be Once.
  Steps steps = {[] {}, [&] { seen.push_back(RowText(form, kRecurrence)); }};
  for (int i = 0; i < 4; ++i) {
    Append(steps, {[&] { TapRow(form, kRecurrence); },
                   [&] {
                     seen.push_back(RowText(form, kRecurrence));
                     // A tap exactly at the limit is still ignored, so the clock moves one
                     // millisecond beyond it. Without this the following tap would be dropped and
                     // the cycle would end short of Once.
                     HeadlessAdvance(CRecordForm::kTapThrottleMs + 1);
                   }});
  }
  Append(steps, EnterSubject(ui, form, kSubject, u"Once again"));
  steps.push_back([&] { TapCentre(form.GetOkButton()); });
  EXPECT_EQ(ui.RunModal(form, steps), IDOK);
  EXPECT_EQ(seen, (std::vector<std::string>{"addmodify.Once", "addmodify.Weekly", "addmodify.Monthly",
                                            "addmodify.Yearly", "addmodify.Once"}));
  const AppointmentList stored = AppointmentsOn(2008, 3, 12);
  ASSERT_EQ(stored.GetCount(), 1);
  EXPECT_EQ(stored[0].recurrence, 0);
  const std::vector<std::string> files = FilesIn(store.root / "calendar");
  ASSERT_EQ(files.size(), 1u);
  // Having gone round the whole cycle, the appointment must be written like one whose recurrence
  // was left alone, with no rule remaining from the values passed on the way.
  EXPECT_EQ(files[0].find("RRULE"), std::string::npos);
}

// Values outside the cycle 0, 2, 3, 5 can still reach the function. One that lies between two
// members moves up to the next member, 1 to 2 and 4 to 5; anything above 5, and a negative value,
// goes back to 0.
TEST(AppointmentFormTest, RecurrenceValuesTheFormNeverSetsMoveOnToTheCycle) {
  struct Case {
    int32_t from, to;
  } const cases[] = {{0, 2}, {1, 2}, {2, 3}, {3, 5}, {4, 5}, {5, 0}, {6, 0}, {7, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(NextRecurrence(c.from), c.to) << c.from;
  const ShippedLanguage english;
  EXPECT_EQ(Utf8(RecurrenceText(english, 1)), "every day");
  EXPECT_EQ(Utf8(RecurrenceText(english, 4)), "every n month");
  EXPECT_EQ(Utf8(RecurrenceText(english, 6)), "every n year");
  // A value without a text gives an empty string, while 1, 4 and 6 have texts although the form's
  // own cycle skips them.
  EXPECT_EQ(Utf8(RecurrenceText(english, 7)), "");
}

// Late in the evening the new appointment's hour runs past midnight; made all-day it covers its
// own day only, and made timed again it takes back its length.
TEST(AppointmentFormTest, AllDayOfALateAppointmentCoversItsDay) {
  calendar_test::TempStore store;
  UiHarness ui;
  SYSTEMTIME late{};
  MakeSystemTime(late, 2008, 3, 12, 23, 20, 0);
  // The clock is set before the form exists, so whenever the form reads it, it finds 23:20. The
  // start then becomes 23:30 and the end, an hour later, 00:30 on the 13th.
  HeadlessSetLocalTime(late);
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<std::string> timed, allDay, timedAgain;
  Steps steps = {[] {}, [&] {
                   timed = RowTexts(form);
                   TapRow(form, kAllDay);
                 }};
  Append(steps, WaitPastThrottle());
  Append(steps, {[&] {
                   allDay = RowTexts(form);
                   TapRow(form, kAllDay);
                 }});
  Append(steps, WaitPastThrottle());
  // The third tap makes the appointment all-day once more, so the file shows what is stored after
  // the length has been dropped and restored once.
  Append(steps, {[&] {
                   timedAgain = RowTexts(form);
                   TapRow(form, kAllDay);
                 }});
  Append(steps, WaitPastThrottle());
  Append(steps, EnterSubject(ui, form, kSubject, u"Night train"));
  Append(steps, {[&] { TapCentre(form.GetOkButton()); }});
  EXPECT_EQ(ui.RunModal(form, steps), IDOK);
  ASSERT_EQ(timed.size(), 8u);
  EXPECT_EQ(timed[kStart], "12/03/2008 23:30");
  EXPECT_EQ(timed[kEnd], "13/03/2008 00:30");
  ASSERT_EQ(allDay.size(), 8u);
  EXPECT_EQ(allDay[kStart], "12/03/2008");
  EXPECT_EQ(allDay[kEnd], "12/03/2008");
  ASSERT_EQ(timedAgain.size(), 8u);
  // The end is back at 00:30 on the 13th although the row showed the 12th in between, so the
  // switch to all-day must not lose the hour's length.
  EXPECT_EQ(timedAgain[kEnd], "13/03/2008 00:30");
  const std::vector<std::string> files = FilesIn(store.root / "calendar");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(HasLine(files[0], "DTSTART;VALUE=DATE:20080312")) << files[0];
  // In iCalendar the DTEND of an all-day event is the first day it no longer covers. An event on
  // the 12th alone therefore ends on the 13th, the same date that a wrongly kept 00:30 end would
  // give as last day, which is why the row's own text is checked as well.
  EXPECT_TRUE(HasLine(files[0], "DTEND;VALUE=DATE:20080313")) << files[0];
}

TEST(AppointmentFormTest, AllDayShowsDatesIgnoresTheStartRowAndIsStoredAsDates) {
  calendar_test::TempStore store;
  UiHarness ui;
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  HWND foregroundAfterStartTap = nullptr;
  std::vector<std::string> rows;
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, kSubject, u"Holiday"));
  Append(steps, {[&] { TapRow(form, kAllDay); },
                 [&] {
                   rows = RowTexts(form);
                   // Without this wait the tap on the start row would be dropped by the throttle,
                   // and the test would pass without showing that an all-day appointment refuses
                   // it.
                   HeadlessAdvance(CRecordForm::kTapThrottleMs + 1);
                   TapRow(form, kStart);
                 },
                 [&] {
                   // The foreground window tells whether the tap opened a date form: it must still
                   // be the appointment form itself.
                   foregroundAfterStartTap = GetForegroundWindow();
                   ui.ForwardKey(VK_RETURN);  // Return on the start row does nothing either
                 },
                 [&] {
                   EXPECT_EQ(GetForegroundWindow(), form.GetHandle());
                   HeadlessAdvance(CRecordForm::kTapThrottleMs + 1);
                   TapRow(form, kEnd);  // the date form, without the time
                 }});
  // Two steps to the right lead from the 12th to the 14th. No ChooseTime follows, because for an
  // all-day appointment the date form returns straight to this form; the next step already taps
  // OK.
  Append(steps, ChooseDate(ui, {VK_RIGHT, VK_RIGHT}));
  Append(steps, {[&] { TapCentre(form.GetOkButton()); }});
  EXPECT_EQ(ui.RunModal(form, steps), IDOK);
  EXPECT_EQ(foregroundAfterStartTap, form.GetHandle());
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[kStart], "12/03/2008");
  EXPECT_EQ(rows[kEnd], "12/03/2008");

  // The 12th to the 14th; the store gives the last covered day as the end.
  const AppointmentList stored = AppointmentsOn(2008, 3, 12);
  ASSERT_EQ(stored.GetCount(), 1);
  EXPECT_EQ(Utf8(stored[0].subject), "Holiday");
  EXPECT_EQ(stored[0].allDay, 1);
  EXPECT_EQ(stored[0].start.wDay, 12);
  EXPECT_EQ(stored[0].end.wDay, 14);
  const std::vector<std::string> files = FilesIn(store.root / "calendar");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(HasLine(files[0], "DTSTART;VALUE=DATE:20080312")) << files[0];
  // The same span has two forms: the record names the 14th, the last day covered, and the file the
  // 15th, the day after it.
  EXPECT_TRUE(HasLine(files[0], "DTEND;VALUE=DATE:20080315")) << files[0];
}

TEST(AppointmentFormTest, AnEndBeforeTheStartKeepsTheEndAndMovesTheStartToIt) {
  calendar_test::TempStore store;
  UiHarness ui;
  // With no default length the new appointment starts and ends at 09:30, so two hours on the
  // picker give 11:30 and not 12:30. It is set before the form is built, so that the form can't
  // have taken the usual hour already.
  pelmora::test::HarnessFormContext().defaultDurationMinutes = 0;  // the harness puts it back
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<std::string> afterLaterEnd, afterEarlierEnd;
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, kSubject, u"Fair"));
  steps.push_back([&] { TapRow(form, kEnd); });
  Append(steps, ChooseDate(ui, {VK_RIGHT}));  // the 13th
  Append(steps, ChooseTime(ui, +2));          // 11:30
  steps.push_back([&] {
    afterLaterEnd = RowTexts(form);
    TapRow(form, kEnd);
  });
  // The first change left the end on the 13th at 11:30. Three days back is the 10th at 11:30,
  // earlier than the start on the 12th at 09:30. The form drops this date, keeps the 13th at 11:30
  // as the end and pulls the start up to it.
  Append(steps, ChooseDate(ui, {VK_LEFT, VK_LEFT, VK_LEFT}));  // the 10th, before the start
  Append(steps, ChooseTime(ui, 0));
  steps.push_back([&] {
    afterEarlierEnd = RowTexts(form);
    TapCentre(form.GetOkButton());
  });
  EXPECT_EQ(ui.RunModal(form, steps), IDOK);
  ASSERT_EQ(afterLaterEnd.size(), 8u);
  EXPECT_EQ(afterLaterEnd[kStart], kStartText);
  EXPECT_EQ(afterLaterEnd[kEnd], "13/03/2008 11:30");
  ASSERT_EQ(afterEarlierEnd.size(), 8u);
  EXPECT_EQ(afterEarlierEnd[kStart], "13/03/2008 11:30");
  EXPECT_EQ(afterEarlierEnd[kEnd], "13/03/2008 11:30");

  // Moving the start also moves the appointment to another day, so the store must list it under
  // the 13th and no longer under the 12th.
  EXPECT_EQ(AppointmentsOn(2008, 3, 12).GetCount(), 0);
  const AppointmentList stored = AppointmentsOn(2008, 3, 13);
  ASSERT_EQ(stored.GetCount(), 1);
  EXPECT_EQ(stored[0].start.wHour, 11);
  EXPECT_EQ(stored[0].start.wMinute, 30);
}

// A change of the start shifts the end by the same amount. In the last case the end first goes
// from 10:30 to 12:30, making three hours; the start then moves to the 11th at 10:30, and the end
// follows to 13:30 that day.
TEST(AppointmentFormTest, TheStartTakesADateAndATimeAndTheEndKeepsTheLength) {
  struct Case {
    const char* name;
    int endHours;  // taps on the end's hour first
    std::vector<int> startKeys;
    int startHours;
    const char *start, *end;
  } const cases[] = {
      {"a later time", 0, {}, +1, "12/03/2008 10:30", "12/03/2008 11:30"},
      {"an earlier time", 0, {}, -2, "12/03/2008 07:30", "12/03/2008 08:30"},
      {"another day", 0, {VK_RIGHT}, 0, "13/03/2008 09:30", "13/03/2008 10:30"},
      {"a longer appointment", +2, {VK_LEFT}, +1, "11/03/2008 10:30", "11/03/2008 13:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own store, which is what lets the check below expect exactly one file.
    calendar_test::TempStore store;
    UiHarness ui;
    CAppointmentForm form{pelmora::test::HarnessFormContext()};
    form.SetDate({2008, 3, 12});
    std::vector<std::string> rows;
    Steps steps = {[] {}};
    Append(steps, EnterSubject(ui, form, kSubject, u"Call"));
    if (c.endHours != 0) {
      steps.push_back([&] { TapRow(form, kEnd); });
      // No keys means the date is accepted as it stands, which is the way through to the time
      // form.
      Append(steps, ChooseDate(ui, {}));
      Append(steps, ChooseTime(ui, c.endHours));
    }
    steps.push_back([&] { TapRow(form, kStart); });
    Append(steps, ChooseDate(ui, c.startKeys));
    Append(steps, ChooseTime(ui, c.startHours));
    steps.push_back([&] {
      rows = RowTexts(form);
      TapCentre(form.GetOkButton());
    });
    EXPECT_EQ(ui.RunModal(form, steps), IDOK);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[kStart], c.start);
    EXPECT_EQ(rows[kEnd], c.end);
    const std::vector<std::string> files = FilesIn(store.root / "calendar");
    ASSERT_EQ(files.size(), 1u);
    // What was shown is what was stored, in the file's own terms.
    auto stamp = [](const char* shown) {
      const std::string s(shown);  // dd/mm/yyyy hh:mm
      // Cuts the shown text at fixed positions: "12/03/2008 10:30" gives 2008, 03, 12, then 10 and
      // 30, joined to "20080312T103000". It relies on two-digit days, months and hours.
      return s.substr(6, 4) + s.substr(3, 2) + s.substr(0, 2) + "T" + s.substr(11, 2) + s.substr(14, 2) + "00";
    };
    EXPECT_NE(files[0].find("DTSTART:" + stamp(c.start)), std::string::npos) << files[0];
    EXPECT_NE(files[0].find("DTEND:" + stamp(c.end)), std::string::npos) << files[0];
  }
}

// The VALARM of the one file the form wrote; empty when it has none, "two" when it has more.
std::string OnlyAlarm(const calendar_test::TempStore& store) {
  const std::vector<std::string> files = FilesIn(store.root / "calendar");
  // Any other number of files comes back as a text no alarm can equal, so a caller's comparison
  // fails and shows the count.
  if (files.size() != 1u) return "files: " + std::to_string(files.size());
  const std::string& file = files[0];
  const size_t alarm = file.find("BEGIN:VALARM\n");
  if (alarm == std::string::npos) return "";
  if (file.find("BEGIN:VALARM", alarm + 1) != std::string::npos) return "two";
  // The result runs from the BEGIN line up to the END line, which is left out. If there is no END
  // line, find gives npos and substr takes the rest of the file.
  return file.substr(alarm, file.find("END:VALARM\n") - alarm);
}

// Goes through the menu's fixed leads, one appointment each. The trigger uses the largest unit
// that fits, so 60 minutes are PT1H and a day is P1D. A reminder at the start is still an alarm,
// with a zero duration, and must not be confused with row 0, which writes none.
TEST(AppointmentFormTest, ReminderMenuLeadsAreStoredAsTriggersBeforeTheStart) {
  const ShippedLanguage english;
  struct Case {
    int row;
    const char* shown;
    const char* trigger;  // empty: no alarm
  } const cases[] = {
      {0, "-", ""},
      {1, "At the start", "TRIGGER:PT0S"},
      {2, "5 minutes before", "TRIGGER:-PT5M"},
      {3, "10 minutes before", "TRIGGER:-PT10M"},
      {4, "15 minutes before", "TRIGGER:-PT15M"},
      {5, "30 minutes before", "TRIGGER:-PT30M"},
      {6, "1 hour before", "TRIGGER:-PT1H"},
      {7, "2 hours before", "TRIGGER:-PT2H"},
      {8, "1 day before", "TRIGGER:-P1D"},
      {9, "2 days before", "TRIGGER:-P2D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    calendar_test::TempStore store;
    UiHarness ui({.language = &english});
    CAppointmentForm form{pelmora::test::HarnessFormContext()};
    form.SetDate({2008, 3, 12});
    std::vector<std::string> menu;
    std::string shown;
    Steps steps = {[] {}};
    Append(steps, EnterSubject(ui, form, kSubject, u"Dentist"));
    steps.push_back([&] { TapRow(form, kReminder); });
    Append(steps, ChooseMenuRow(ui, c.row));
    steps.push_back([&] {
      shown = RowText(form, kReminder);
      TapCentre(form.GetOkButton());
    });
    EXPECT_EQ(ui.RunModal(form, steps), IDOK);
    EXPECT_EQ(shown, c.shown);
    const std::string alarm = OnlyAlarm(store);
    if (*c.trigger) {
      EXPECT_TRUE(HasLine(alarm, "ACTION:DISPLAY")) << alarm;
      EXPECT_TRUE(HasLine(alarm, c.trigger)) << alarm;
    } else {
      // An empty text also proves that the appointment was saved, since OnlyAlarm reports a
      // missing file as "files: 0".
      EXPECT_EQ(alarm, "");
    }
  }
}

TEST(AppointmentFormTest, TheDefaultReminderPresetsANewAppointment) {
  const ShippedLanguage english;
  const struct {
    int32_t minutes;
    // In this setting 0 minutes is a real reminder, at the start; having none takes the separate
    // constant. Treating 0 as "not set" would break the second case.
    const char* shown;
  } cases[] = {{kNoDefaultReminder, "-"}, {0, "At the start"}, {10, "10 minutes before"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    calendar_test::TempStore store;
    UiHarness ui({.language = &english});
    pelmora::test::HarnessFormContext().defaultReminderMinutes = c.minutes;  // the harness puts it back
    CAppointmentForm form{pelmora::test::HarnessFormContext()};
    form.SetDate({2008, 3, 12});
    std::string shown;
    EXPECT_EQ(ui.RunModal(form, {[] {},
                                 [&] {
                                   shown = RowText(form, kReminder);
                                   TapCentre(form.GetCancelButton());
                                 }}),
              IDCANCEL);
    EXPECT_EQ(shown, c.shown);
  }
}

TEST(AppointmentFormTest, ReminderMenuOffersTheLeadsAndOtherAsksForAMomentBeforeTheStart) {
  const ShippedLanguage english;
  calendar_test::TempStore store;
  UiHarness ui({.language = &english});
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<std::string> seen, menu;
  auto note = [&] { seen.push_back(RowText(form, kReminder)); };
  // Other, then the start's moment moved by `hours` on the picker.
  auto reminderMoment = [&](int hours) {
    // The chain runs from the menu to the date form to the time form and back, and the note at its
    // end reads the row once the appointment form has the result.
    Steps s = ChooseMenuRow(ui, kOtherReminderRow);
    Append(s, ChooseDate(ui, {}));
    Append(s, ChooseTime(ui, hours));
    s.push_back(note);
    return s;
  };
  auto tapReminder = [&] { TapRow(form, kReminder); };
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, kSubject, u"Dentist"));
  steps.push_back(tapReminder);
  steps.push_back([] {});  // the menu's slide
  steps.push_back([&] {
    // The window's user data holds its CWindow, and the cast gives null when another kind of form
    // is in front. A failed ASSERT leaves only this step, not the test: the steps after it still
    // run.
    auto* shown = dynamic_cast<CMenuForm*>(reinterpret_cast<CWindow*>(GetWindowLongW(GetForegroundWindow(), DWL_USER)));
    ASSERT_NE(shown, nullptr);
    for (int i = 0; i < shown->GetList().GetCount(); ++i) {
      CListItem item;
      shown->GetList().GetItem(i, item);
      menu.push_back(Utf8(item.texts[0]));
    }
    ui.ForwardKey(VK_RETURN);  // None
  });
  steps.push_back(note);
  // Return closes the menu quickly, and the next tap on the row must not fall within the throttle
  // of the tap that opened it.
  Append(steps, WaitPastThrottle());
  steps.push_back(tapReminder);
  Append(steps, reminderMoment(-1));  // 08:30: 60 minutes
  steps.push_back(tapReminder);
  // The picker starts from the reminder already set, not from the start of the appointment. A
  // moment equal to the start counts as no reminder here, unlike the menu's own row for it.
  Append(steps, reminderMoment(+1));  // preset 08:30, now 09:30: at the start, none
  steps.push_back(tapReminder);
  // With the reminder gone the picker starts from 09:30 again, so three hours more give 12:30,
  // which is after the start and is turned down.
  Append(steps, reminderMoment(+3));  // after the start: none
  steps.push_back(tapReminder);
  Append(steps, reminderMoment(-2));  // 07:30: 120 minutes
  // The menu opens on the reminder as it stands: the lead of 2 hours, then None.
  std::vector<int> openedOn;
  auto noteSelection = [&] {
    auto* shown = dynamic_cast<CMenuForm*>(reinterpret_cast<CWindow*>(GetWindowLongW(GetForegroundWindow(), DWL_USER)));
    ASSERT_NE(shown, nullptr);
    openedOn.push_back(shown->GetList().GetSelection());
  };
  Append(steps, {tapReminder, [] {}, noteSelection});
  Append(steps, ChooseMenuRow(ui, kNoReminderRow));
  Append(steps, {note, tapReminder, [] {}, noteSelection});
  Append(steps, ChooseMenuRow(ui, 3));  // 10 minutes
  Append(steps, {note, [&] { TapCentre(form.GetOkButton()); }});
  EXPECT_EQ(ui.RunModal(form, steps), IDOK);
  EXPECT_EQ(menu, (std::vector<std::string>{"None", "At the start", "5 minutes", "10 minutes", "15 minutes", "30 minutes",
                                            "1 hour", "2 hours", "1 day", "2 days", "Other…"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"-", "1 hour before", "-", "-", "2 hours before", "-", "10 minutes before"}));
  // The 120 minutes came in through Other, yet the menu opens on row 7, the lead of 2 hours: the
  // selection goes by the length and not by how it was entered.
  EXPECT_EQ(openedOn, (std::vector<int>{7, kNoReminderRow}));
  EXPECT_TRUE(HasLine(OnlyAlarm(store), "TRIGGER:-PT10M")) << OnlyAlarm(store);
}

TEST(AppointmentFormTest, ReminderWithoutChangeKeepsTheRecordWhenTheMomentIsCancelled) {
  calendar_test::TempStore store;
  UiHarness ui;
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  Steps steps = {[] {}, [&] { TapRow(form, kReminder); }};
  // Other leads to the date form. Cancelling there must return to the appointment form with the
  // reminder still "-", and nothing is saved, as this form is cancelled too.
  Append(steps, ChooseMenuRow(ui, kOtherReminderRow));
  Append(steps, {[] {},
                 [] {
                   // The date form's Cancel, bottom right.
                   HeadlessTap(180, 300);
                 },
                 [&] {
                   EXPECT_EQ(RowText(form, kReminder), "-");
                   TapCentre(form.GetCancelButton());
                 }});
  EXPECT_EQ(ui.RunModal(form, steps), IDCANCEL);
  EXPECT_EQ(form.GetRecord().reminderMinutes, 0);
  EXPECT_TRUE(FilesIn(store.root / "calendar").empty());
}

TEST(AppointmentFormTest, CancelOnTheStartsDateFormKeepsTheStartAndTheEnd) {
  calendar_test::TempStore store;
  UiHarness ui;
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<std::string> rows;
  // The right arrow has already moved the date form to the 13th when Cancel is tapped, so this
  // shows that a changed date is dropped, not just an untouched one.
  Steps steps = {[] {}, [&] { TapRow(form, kStart); }, [] {}, [&] { ui.ForwardKey(VK_RIGHT); },
                 [] { HeadlessTap(180, 300); },  // the date form's Cancel, bottom right
                 [&] {
                   rows = RowTexts(form);
                   TapCentre(form.GetCancelButton());
                 }};
  EXPECT_EQ(ui.RunModal(form, steps), IDCANCEL);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[kStart], kStartText);
  EXPECT_EQ(rows[kEnd], kEndText);
}

// A date chosen and its time form cancelled ends the date form with 0, not IDCANCEL: the end and
// the reminder stay as they were, not even taking the date.
TEST(AppointmentFormTest, ADateWhoseTimeFormIsCancelledChangesNothing) {
  // Dates that the opener would take: a later end, and a reminder a day before the start.
  for (auto [row, key] : {std::pair{kStart, VK_RIGHT}, std::pair{kEnd, VK_RIGHT}, std::pair{kReminder, VK_LEFT}}) {
    SCOPED_TRACE(row == kStart ? "start" : row == kEnd ? "end" : "reminder");
    calendar_test::TempStore store;
    UiHarness ui;
    CAppointmentForm form{pelmora::test::HarnessFormContext()};
    form.SetDate({2008, 3, 12});
    std::string before, after;
    Steps steps = {[] {}, [&] {
                     before = RowText(form, row);
                     TapRow(form, row);
                   }};
    // The reminder row opens its menu first, and only Other leads on to the date form; the start
    // and end rows open that form directly.
    if (row == kReminder) Append(steps, ChooseMenuRow(ui, kOtherReminderRow));
    Append(steps, ChooseDate(ui, {key}));
    steps.push_back([] {});  // the time form's slide
    steps.push_back([] {
      HWND window = GetForegroundWindow();
      // The cast makes sure that the time form is in front before its Cancel is tapped; a date
      // form still open there would give null and fail the step.
      auto* time = dynamic_cast<CTimeInputForm*>(reinterpret_cast<CWindow*>(GetWindowLongW(window, DWL_USER)));
      ASSERT_NE(time, nullptr) << "no time form after the date";
      TapCentre(time->GetCancelButton());
    });
    steps.push_back([&] {
      after = RowText(form, row);
      TapCentre(form.GetCancelButton());
    });
    EXPECT_EQ(ui.RunModal(form, steps), IDCANCEL);
    EXPECT_EQ(after, before);
    const AppointmentRecord& record = form.GetRecord();
    // This matters for the start's case as well: had the start taken the 13th, the end would have
    // moved along with it.
    EXPECT_EQ(record.end.wDay, 12);
    EXPECT_EQ(record.reminderMinutes, 0);
  }
}

// The text splits minutes into weeks, days, hours and minutes, leaves out units that are zero, and
// takes the singular for 1. For 200,000,000 minutes, 19841 weeks take 199,997,280 and leave 2720:
// 1 day (1440), 21 hours (1260) and 20 minutes. Working in 32-bit seconds would overflow, as this
// is 12,000,000,000 seconds.
TEST(AppointmentFormTest, DurationTextsWithTheBuiltInWords) {
  struct Case {
    uint32_t minutes;
    const char* text;
  } const cases[] = {
      {0, ""},
      {1, "1 Minute"},
      {59, "59 Minutes"},
      {60, "1 Hour"},
      {90, "1 Hour, 30 Minutes"},
      {1440, "1 Day"},
      {6 * 1440 + 23 * 60 + 59, "6 Days, 23 Hours, 59 Minutes"},
      {10080, "1 Week"},
      {10080 + 1, "1 Week, 1 Minute"},
      {2 * 10080 + 2 * 1440 + 2 * 60 + 2, "2 Weeks, 2 Days, 2 Hours, 2 Minutes"},
      // Longer than the seconds of 32 bits: still whole weeks.
      {200'000'000, "19841 Weeks, 1 Day, 21 Hours, 20 Minutes"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8(FormatDuration(CLanguage::Untranslated(), c.minutes)), c.text) << c.minutes;
}

}  // namespace
