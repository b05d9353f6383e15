// The task form on the headless backend, driven through taps and keys on the virtual clock;
// each test ends with what the store holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/TaskForm.h"
#include "platform/wm/Headless.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/forms/RecordFormDriver.h"
#include "tests/forms/RecordFormLayouts.h"
#include "tests/support/ShippedLanguage.h"
#include "tests/support/UiHarness.h"

namespace {

using namespace record_forms_test;
using pelmora::test::UiHarness;

// Row numbers in the form's list, top to bottom, in the order the layout test expects the rows.
// TapRow, RowText and GetItem all take them, so a row inserted or moved in the form must be
// matched here or the taps land on another field.
constexpr int kSubject = 0, kNotes = 1, kComplete = 2, kDue = 3;

// Every length scales with the screen, as on the appointment form.
TEST(TaskFormTest, TheLayoutScalesWithTheScreen) {
  // Store, harness and form are made anew for each layout, so the empty task folder checked at the
  // end speaks for this screen size alone.
  for (const ScreenLayout& c : kRecordFormLayouts) {
    SCOPED_TRACE(c.width);
    calendar_test::TempStore store;
    UiHarness ui({.width = c.width, .height = c.height});
    CTaskForm form{pelmora::test::HarnessFormContext()};
    form.SetDate({2008, 3, 12});
    EXPECT_EQ(RunToCheckLayout(ui, form, c.layout, [] {}), IDCANCEL);
    const AddModifyFormColors& colors = pelmora::test::HarnessFormContext().skin.addModifyForm;
    // The label texts expected here are language keys, not words; the test with two contexts below
    // checks the shipped wording. Backgrounds alternate between colorBg and colorBg2 from row to
    // row, and the due row shows the date given to SetDate, day first.
    ExpectRows(form, {{0, 111, 0, colors.colorBg, "", false},
                      {7, 0, 0, colors.colorBg2, "addmodify.Notes", false},
                      {4, 0, 1, colors.colorBg, "addmodify.Complete", false},
                      {2, 112, 0, colors.colorBg2, "12/03/2008", false}});
    const TaskRecord& task = form.GetRecord();
    // SetDate is given a day without a time, yet the due time reads 9:30. The due-date test below
    // relies on the same pair when it checks that a new date leaves the time alone.
    EXPECT_EQ(task.due.wHour, 9);
    EXPECT_EQ(task.due.wMinute, 30);
    EXPECT_EQ(task.complete, 0);
    EXPECT_TRUE(FilesIn(store.root / "tasks").empty());
  }
}

// Two forms made side by side in one process, each from its own context, show the texts and
// lengths of their own context: neither the language nor the scale of one reaches the other.
TEST(TaskFormTest, EachFormSpeaksAndScalesAsItsOwnContextSays) {
  calendar_test::TempStore store;
  // The contexts below hold plain pointers to these two objects. Declared first, they are
  // destroyed after both forms.
  const ShippedLanguage english("en"), german("de");
  UiHarness ui({.width = 480, .height = 800});
  // A copy, not a reference: the changes to language and scale stay in this context and leave the
  // harness's own context as it was.
  FormContext small = pelmora::test::HarnessFormContext();
  small.language = &english;
  // The scale deliberately differs from the harness screen, which is 480 x 800. A form that
  // measured the screen instead of reading its context would get the large row height of 68 here
  // instead of 34.
  small.scale = LayoutScale::ForScreen(240, 320);
  FormContext large = pelmora::test::HarnessFormContext();
  large.language = &german;
  large.scale = LayoutScale::ForScreen(480, 800);
  // Both forms exist before either is run. A language or scale kept in shared state would by now
  // hold the second form's values, and the first form would show them.
  CTaskForm first{small}, second{large};
  first.SetDate({2008, 3, 12});
  second.SetDate({2008, 3, 12});
  const struct {
    CTaskForm& form;
    const char* complete;
    int rowHeight, headerHeight;
  } cases[] = {{first, "Completed", 34, 28}, {second, "Erledigt", 68, 56}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.complete);
    std::string complete;
    int rowHeight = 0, headerHeight = 0;
    ui.RunModal(c.form, {[] {},
                         [&] {
                           complete = RowText(c.form, kComplete);
                           rowHeight = c.form.GetList().GetRowHeight();
                           const RECT header = RectOf(c.form.GetHeader().GetHandle());
                           headerHeight = header.bottom - header.top;
                           // Text and heights are read before this tap, because Cancel ends the
                           // form and its windows.
                           TapCentre(c.form.GetCancelButton());
                         }});
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(rowHeight, c.rowHeight);
    EXPECT_EQ(headerHeight, c.headerHeight);
  }
}

TEST(TaskFormTest, CompleteTogglesOnAcceptedTapsAndOnReturnOnly) {
  calendar_test::TempStore store;
  UiHarness ui;
  CTaskForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<int> seen;
  // Reads the check mark from the list item, which is what the user sees. Each call stands at the
  // start of the step after an action, when that action has taken effect.
  auto note = [&] {
    CListItem item;
    form.GetList().GetItem(kComplete, item);
    seen.push_back(item.checked);
  };
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, kSubject, u"Tax return"));
  Append(steps, {[&] { TapRow(form, kComplete); },  // accepted: done
                 [&] {
                   note();
                   // The virtual clock has not moved far enough since the first tap, so the mark
                   // must stay at 1. Were this tap accepted, the second value noted would be 0.
                   TapRow(form, kComplete);  // within 500 ms: ignored
                 },
                 [&] {
                   note();
                   // Return is not held back by the interval that swallowed the second tap. No
                   // other row has been tapped since, so it still acts on the Complete row.
                   ui.ForwardKey(VK_RETURN);  // open again
                 },
                 [&] {
                   note();
                   ui.ForwardKey(VK_RETURN);  // done again
                 },
                 [&] {
                   note();
                   // The record follows the list while the form is still open, before Ok stores
                   // anything.
                   EXPECT_EQ(form.GetRecord().complete, 1);
                   TapCentre(form.GetOkButton());
                 }});
  EXPECT_EQ(ui.RunModal(form, steps), IDOK);
  // Tap gives 1, the ignored tap leaves 1, Return gives 0, and the second Return gives 1.
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 0, 1}));
  const TaskList stored = TasksOn(2008, 3, 12);
  ASSERT_EQ(stored.GetCount(), 1);
  EXPECT_EQ(Utf8(stored[0].subject), "Tax return");
  EXPECT_EQ(stored[0].complete, 1);
  const std::vector<std::string> files = FilesIn(store.root / "tasks");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(HasLine(files[0], "STATUS:COMPLETED")) << files[0];
  EXPECT_EQ(files[0].find("VALARM"), std::string::npos) << "new tasks carry no reminder";
}

TEST(TaskFormTest, TheDueDateFromTheDateFormReplacesOnlyTheDate) {
  calendar_test::TempStore store;
  UiHarness ui;
  CTaskForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::string dueRow;
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, kSubject, u"Pay rent"));
  steps.push_back([&] { TapRow(form, kDue); });
  // 12 March plus 21 days is day 33 of a 31-day month, so both the day and the month change and a
  // form that copied just one of them would fail.
  Append(steps, ChooseDate(ui, {VK_DOWN, VK_DOWN, VK_DOWN}));  // three weeks on: 2 April
  steps.push_back([&] {
    // No time form follows: the task form is in front again.
    EXPECT_EQ(GetForegroundWindow(), form.GetHandle());
    dueRow = RowText(form, kDue);
    TapCentre(form.GetOkButton());
  });
  EXPECT_EQ(ui.RunModal(form, steps), IDOK);
  EXPECT_EQ(dueRow, "02/04/2008");
  // The form object outlives its window, so the record can be read after the modal run. The date
  // is the chosen one; 9:30 is what the due time was before.
  const TaskRecord& task = form.GetRecord();
  EXPECT_EQ(task.due.wYear, 2008);
  EXPECT_EQ(task.due.wMonth, 4);
  EXPECT_EQ(task.due.wDay, 2);
  EXPECT_EQ(task.due.wHour, 9);
  EXPECT_EQ(task.due.wMinute, 30);
  // The start stays on the day the form was opened for.
  EXPECT_EQ(task.start.wDay, 12);
  // The task is still found under 12 March, the day the form was opened for, although it is now
  // due on 2 April.
  const TaskList stored = TasksOn(2008, 3, 12);
  ASSERT_EQ(stored.GetCount(), 1);
  EXPECT_EQ(stored[0].due.wMonth, 4);
  EXPECT_EQ(stored[0].due.wDay, 2);
  const std::vector<std::string> files = FilesIn(store.root / "tasks");
  ASSERT_EQ(files.size(), 1u);
  // The file holds the due day as a plain date, so the 9:30 in the record does not appear in this
  // line.
  EXPECT_TRUE(HasLine(files[0], "DUE;VALUE=DATE:20080402")) << files[0];
}

TEST(TaskFormTest, KeysGiveTheListTheFocusFirst) {
  calendar_test::TempStore store;
  UiHarness ui;
  CTaskForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  HWND focusBefore = nullptr, focusAfter = nullptr;
  ui.RunModal(form, {[] {},
                     [&] {
                       // Moves the focus away from the list on purpose; otherwise the forwarded
                       // key would have nothing to change.
                       SetFocus(form.GetOkButton());
                       focusBefore = GetFocus();
                       ui.ForwardKey(VK_LEFT);  // does nothing else
                     },
                     [&] {
                       // Read one step later, once the forwarded key has been handled.
                       focusAfter = GetFocus();
                       TapCentre(form.GetCancelButton());
                     }});
  EXPECT_EQ(focusBefore, form.GetOkButton());
  EXPECT_EQ(focusAfter, form.GetList().GetHandle());
  // The key brought the focus to the list but selected no row: -1 means no selection.
  EXPECT_EQ(form.GetList().GetSelection(), -1);
  EXPECT_TRUE(FilesIn(store.root / "tasks").empty());
}

}  // namespace
