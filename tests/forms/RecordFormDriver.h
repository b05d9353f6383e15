#pragma once
// Driving the appointment and task forms on the headless backend: where their rows are, the
// scripted steps of the input forms they open, and what the store holds afterwards.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/WideString.h"
#include "forms/MenuForm.h"
#include "forms/RecordForm.h"
#include "forms/TextInputForm.h"
#include "pim/PimSession.h"
#include "platform/win32.h"
#include "platform/wm/Headless.h"
#include "tests/support/UiHarness.h"

namespace record_forms_test {

using Steps = std::vector<std::function<void()>>;

inline std::string Utf8(const CWideString& text) {
  return WideToUtf8(std::u16string_view(text.GetText(), static_cast<size_t>(text.GetLength())));
}

using pelmora::test::RectOf;
using pelmora::test::Same;
using pelmora::test::TapCentre;

// A tap on the middle of row `row` of the form's list, as seen on the screen; a row below or
// above the rows shown is first scrolled into view, as the user would drag the list.
inline void TapRow(const CRecordForm& form, int row) {
  auto& shown = const_cast<CColorMarkList&>(form.GetList());
  const int visible = std::max(shown.GetVisibleRows(), 1);
  if (row >= shown.GetFirstVisible() + visible) shown.Scroll(row - (shown.GetFirstVisible() + visible) + 1);
  if (row < shown.GetFirstVisible()) shown.Scroll(row - shown.GetFirstVisible());
  const RECT list = RectOf(shown.GetHandle());
  const int height = shown.GetRowHeight();
  HeadlessTap((list.left + list.right) / 2, list.top + (row - shown.GetFirstVisible()) * height + height / 2);
}

// Column 1 of row `row`.
inline std::string RowText(const CRecordForm& form, int row) {
  CListItem item;
  if (!form.GetList().GetItem(row, item)) return "<no row>";
  return Utf8(item.texts[1]);
}

inline std::vector<std::string> RowTexts(const CRecordForm& form) {
  std::vector<std::string> texts;
  for (int i = 0; i < form.GetList().GetCount(); ++i) texts.push_back(RowText(form, i));
  return texts;
}

// Where the form's controls lie on the screen.
struct Layout {
  RECT header, list, ok, cancel;
  int rowHeight, headerFontHeight;
};

inline void ExpectLayout(const CRecordForm& form, const Layout& layout) {
  EXPECT_TRUE(Same(RectOf(form.GetHeader().GetHandle()), layout.header));
  EXPECT_TRUE(Same(RectOf(form.GetList().GetHandle()), layout.list));
  EXPECT_TRUE(Same(RectOf(form.GetOkButton()), layout.ok));
  EXPECT_TRUE(Same(RectOf(form.GetCancelButton()), layout.cancel));
  EXPECT_EQ(form.GetList().GetRowHeight(), layout.rowHeight);
  EXPECT_EQ(form.GetHeader().GetFontHeight(), layout.headerFontHeight);
  EXPECT_EQ(Utf8(form.GetHeader().GetText()), "Wednesday, 12 March 2008");
}

// One row as the list holds it.
struct ExpectedRow {
  int id, icon, checkBox;
  COLORREF back;
  std::string text;
  bool ownFont;
};

inline void ExpectRows(const CRecordForm& form, const std::vector<ExpectedRow>& rows) {
  ASSERT_EQ(form.GetList().GetCount(), static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    CListItem item;
    ASSERT_TRUE(form.GetList().GetItem(static_cast<int>(i), item));
    EXPECT_EQ(item.data, rows[i].id);
    EXPECT_EQ(item.iconId, rows[i].icon);
    EXPECT_EQ(item.hasCheckBox, rows[i].checkBox);
    EXPECT_EQ(item.backColor, rows[i].back);
    EXPECT_EQ(Utf8(item.texts[1]), rows[i].text);
    EXPECT_EQ(item.font != nullptr, rows[i].ownFont);
    EXPECT_EQ(item.textFormat, 100u);
    EXPECT_EQ(item.selectable, 1);
  }
}

inline void Append(Steps& steps, const Steps& more) { steps.insert(steps.end(), more.begin(), more.end()); }

// Lets the throttle pass before the next tap.
inline Steps WaitPastThrottle() {
  return {[] { HeadlessAdvance(CRecordForm::kTapThrottleMs + 1); }};
}

// Taps row `row` (the subject row), types `subject` into the text form that slides in, and
// takes it with Return.
inline Steps EnterSubject(pelmora::test::UiHarness& ui, const CRecordForm& form, int row, const char16_t* subject) {
  return {[&form, row] { TapRow(form, row); }, [] {},  // the text form's slide
          [subject] { HeadlessType(subject); }, [&ui] { ui.ForwardKey(VK_RETURN); },
          [] { HeadlessAdvance(CRecordForm::kTapThrottleMs + 1); }};
}

// The menu that slides in after a tap on a row: its row `row`, reached with Down from the row
// it starts on (Down wraps), then Return.
inline Steps ChooseMenuRow(pelmora::test::UiHarness& ui, int row) {
  Steps steps = {[] {}};  // the menu's slide
  steps.push_back([&ui, row] {
    HWND window = GetForegroundWindow();
    auto* menu = window ? dynamic_cast<CMenuForm*>(reinterpret_cast<CWindow*>(GetWindowLongW(window, DWL_USER))) : nullptr;
    ASSERT_NE(menu, nullptr) << "no menu in front";
    const int count = menu->GetList().GetCount();
    ASSERT_LT(row, count);
    const int downs = (row - menu->GetList().GetSelection() + count) % count;
    for (int i = 0; i < downs; ++i) ui.ForwardKey(VK_DOWN);
  });
  steps.push_back([&ui] { ui.ForwardKey(VK_RETURN); });
  steps.push_back([] { HeadlessAdvance(CRecordForm::kTapThrottleMs + 1); });
  return steps;
}

// The reminder menu's rows, top to bottom: None, At the start, the leads, then Other.
constexpr int kNoReminderRow = 0;
constexpr int kHourBeforeRow = 6;
constexpr int kOtherReminderRow = 10;

// The text form in front, once it has slid in.
inline CTextInputForm* ForegroundTextForm() {
  HWND window = GetForegroundWindow();
  return window ? dynamic_cast<CTextInputForm*>(reinterpret_cast<CWindow*>(GetWindowLongW(window, DWL_USER)))
                : nullptr;
}

// The same for the Notes row, whose text form takes Return as a line break: its Ok ends it.
inline Steps EnterNotes(const CRecordForm& form, int row, const char16_t* notes) {
  return {[&form, row] { TapRow(form, row); }, [] {},
          [notes] { HeadlessType(notes); },
          [] {
            CTextInputForm* text = ForegroundTextForm();
            ASSERT_NE(text, nullptr) << "no text form in front";
            TapCentre(text->GetOkButton());
          },
          [] { HeadlessAdvance(CRecordForm::kTapThrottleMs + 1); }};
}

// The date form that slides in after a tap on a row: `keys` move its selection, Return takes it.
inline Steps ChooseDate(pelmora::test::UiHarness& ui, std::vector<int> keys) {
  Steps steps = {[] {}};  // the date form's slide
  for (int key : keys) steps.push_back([&ui, key] { ui.ForwardKey(key); });
  steps.push_back([&ui] { ui.ForwardKey(VK_RETURN); });
  return steps;
}

// The time form that follows the date form: `hours` taps on the upper (positive) or lower
// (negative) half of the hour units cell, then Return.
inline Steps ChooseTime(pelmora::test::UiHarness& ui, int hours) {
  Steps steps = {[] {}};  // the time form's slide
  for (int i = 0; i < (hours < 0 ? -hours : hours); ++i) {
    steps.push_back([&ui, hours] {
      // The picker lies 2 pixels inside the form from y 5 to 95 (no task bar, scaled with the
      // screen) in four cells; the hour units are the second.
      const int cell = (ui.Options().width - 4) / 4;
      const FormContext& context = pelmora::test::HarnessFormContext();
      const int top = context.ScaleForScreen(5), height = context.ScaleForScreen(90);
      HeadlessTap(2 + cell + cell / 2, top + (hours > 0 ? height / 4 : height * 3 / 4));
    });
  }
  steps.push_back([&ui] { ui.ForwardKey(VK_RETURN); });
  steps.push_back([] { HeadlessAdvance(CRecordForm::kTapThrottleMs + 1); });
  return steps;
}

// What a session finds in the store on one day.
inline AppointmentList AppointmentsOn(int year, int month, int day) {
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({year, month, day}, {year, month, day}, list, RecordText::withSubjects);
  return list;
}

inline TaskList TasksOn(int year, int month, int day) {
  CPimSession session;
  TaskList list;
  session.QueryTasks({year, month, day}, {year, month, day}, list, RecordText::withSubjects);
  return list;
}

// The texts of every .ics file in a collection folder, unfolded (a line break followed by a
// blank joins the lines), CR LF made LF.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> texts;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".ics") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    std::string text;
    const std::string s = raw.str();
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r') continue;
      if (s[i] == '\n' && i + 1 < s.size() && (s[i + 1] == ' ' || s[i + 1] == '\t')) {
        ++i;
        continue;
      }
      text += s[i];
    }
    texts.push_back(text);
  }
  return texts;
}

inline bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace record_forms_test
