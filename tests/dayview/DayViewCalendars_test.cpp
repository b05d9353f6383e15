// The day view over a store of three calendars: each entry's calendar colour as a bar at its left
// edge, the menu of an entry of a read-only calendar, and a tick or delete the store refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/AppSettings.h"
#include "dayview/DayItemActions.h"
#include "forms/WriteFailureText.h"
#include "tests/dayview/DayViewFixture.h"
#include "tests/forms/ThreeCalendars.h"

namespace dayview_test {
namespace {

using calendars_test::MessageBoxInFront;
using calendars_test::ThreeCalendars;
using Choices = std::vector<std::pair<std::string, int>>;

constexpr COLORREF kPersonal = RGB(0x33, 0x66, 0xcc);
constexpr COLORREF kWork = RGB(0xcc, 0x33, 0x33);

// Rows of 12 March: the appointments by start, then the tasks by subject.
constexpr int kSchoolRun = 1, kReview = 2, kGym = 3, kShoes = 5, kSlides = 6;

const Choices kReadOnlyMenu = {{"Read-only calendar", kEntryReadOnly},
                               {"New appointment", kEntryNewAppointment},
                               {"New task", kEntryNewTask},
                               {"Cancel", kEntryCancel}};

class DayViewCalendarsTest : public ::testing::Test {
 protected:
  static constexpr int kListTop = 29;
  static constexpr int kRowHeight = 32;

  DayViewCalendarsTest() : ui(Options()) {}
  static pelmora::test::UiOptions Options() {
    pelmora::test::UiOptions options;
    options.zone = "Europe/Berlin";
    return options;
  }
  static void SetUpTestSuite() { LoadShippedLanguage(); }

  static int RowMiddle(int row) { return kListTop + row * kRowHeight + kRowHeight / 2; }
  static void TapRow(int row) { HeadlessTap(100, RowMiddle(row)); }

  // Taps `row`, and once its menu is in front notes the menu's choices and taps `value`.
  void TapAndChoose(std::vector<std::function<void()>>& steps, int row, int value) {
    steps.push_back([row] { TapRow(row); });
    for (int chance = 0; chance < 2; ++chance) {
      steps.push_back([this, value] {
        CMenuForm* menu = ForegroundMenu();
        if (menu && menu->GetList().GetCount() > 0) {
          menus.push_back(ChoicesOf(*menu));
          EXPECT_TRUE(TapChoice(*menu, value)) << value;
        }
      });
    }
  }

  ThreeCalendars store;
  pelmora::test::UiHarness ui;
  std::vector<Choices> menus;
};

// What the screen shows at x of an entry's row, from its top to its bottom edge.
struct Column {
  COLORREF top, middle, bottom;
  bool operator==(const Column&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Column& c) {
  return out << std::hex << c.top << "/" << c.middle << "/" << c.bottom;
}

Column ColumnAt(int x, int row) {
  const int top = 29 + row * 32;
  return {HeadlessScreenPixel(x, top + 1), HeadlessScreenPixel(x, top + 16), HeadlessScreenPixel(x, top + 30)};
}

// With several calendars each entry has a 4-pixel bar of its calendar's colour inside the list's
// border, 2 pixels clear of the row's top and bottom; a calendar without a colour gets none, and
// so does every entry of a store with one calendar.
TEST_F(DayViewCalendarsTest, EachEntryShowsItsCalendarsColourAtItsLeftEdge) {
  const DetailViewColors& colors = skinColors.detailView;
  struct Entry {
    int row;
    COLORREF bar;  // 0: none
    COLORREF back;
  };
  const Entry entries[] = {{kSchoolRun, 0, colors.colorBg},     {kReview, kWork, colors.colorBg2},
                           {kGym, kPersonal, colors.colorBg},   {kShoes, 0, colors.colorBg},
                           {kSlides, kWork, colors.colorBg2}};
  for (bool single : {false, true}) {
    SCOPED_TRACE(single ? "one calendar" : "three calendars");
    if (single) {
      std::filesystem::remove_all(store.Folder("family"));
      std::filesystem::remove_all(store.Folder("personal"));
    }
    CDayViewForm form;
    std::vector<std::pair<int, std::vector<Column>>> seen;  // row: x = 1, 4, 5
    RunDayView(ui, form, 12, {[&] {
                 for (const Entry& e : entries) {
                   if (single && e.row != kReview && e.row != kSlides) continue;
                   // Without family and personal, Review and Slides are the first of their lists.
                   const int row = single ? (e.row == kReview ? 1 : 3) : e.row;
                   seen.push_back({e.row, {ColumnAt(1, row), ColumnAt(4, row), ColumnAt(5, row)}});
                 }
                 form.EndModal(IDCANCEL);
               }});
    for (const auto& [row, columns] : seen) {
      SCOPED_TRACE(row);
      const Entry& e = *std::find_if(std::begin(entries), std::end(entries), [&](const Entry& x) { return x.row == row; });
      const COLORREF back = single ? colors.colorBg : e.back;
      const COLORREF bar = single ? 0 : e.bar;
      const Column inside = bar ? Column{back, bar, back} : Column{back, back, back};
      EXPECT_EQ(columns[0], inside);
      EXPECT_EQ(columns[1], inside);
      EXPECT_EQ(columns[2].middle, back) << "the bar is wider than 4 pixels";
    }
    EXPECT_EQ(seen.size(), single ? 2u : 5u);
  }
}

// An entry of a read-only calendar offers neither toggle nor delete: one row says so, and
// choosing it changes nothing. Entries of the writable calendars keep their menus.
TEST_F(DayViewCalendarsTest, AnEntryOfAReadOnlyCalendarSaysSoInItsMenu) {
  ThreeCalendars::ReadOnly({"work"});
  const std::string review = store.Read("work", "review");
  const std::string slides = store.Read("work", "slides");
  CDayViewForm form;
  std::vector<Row> before, after;
  std::vector<std::function<void()>> steps{[&] { before = RowsOf(form.GetList()); }};
  TapAndChoose(steps, kReview, kEntryReadOnly);
  steps.push_back([] { HeadlessAdvance(600); });
  TapAndChoose(steps, kSlides, kEntryReadOnly);
  steps.push_back([] { HeadlessAdvance(600); });
  TapAndChoose(steps, kGym, kEntryCancel);
  steps.push_back([&] {
    after = RowsOf(form.GetList());
    form.EndModal(IDCANCEL);
  });
  RunDayView(ui, form, 12, steps);
  const Choices writable = {{"Delete", kEntryDelete},
                            {"New appointment", kEntryNewAppointment},
                            {"New task", kEntryNewTask},
                            {"Cancel", kEntryCancel}};
  EXPECT_EQ(menus, (std::vector<Choices>{kReadOnlyMenu, kReadOnlyMenu, writable}));
  EXPECT_EQ(store.Read("work", "review"), review);
  EXPECT_EQ(store.Read("work", "slides"), slides);
  EXPECT_EQ(after.size(), before.size());
}

// The calendar became read-only while the day view was open (the setting changed): the tick
// and the delete are refused, a box says why, the files stay as they were and the entries too.
TEST_F(DayViewCalendarsTest, ARefusedTickOrDeleteIsSaidAndChangesNothing) {
  struct Case {
    const char* name;
    int row;
    int32_t value;
    const char* uid;
  } const cases[] = {{"tick", kSlides, kEntryToggleState, "slides"}, {"delete", kReview, kEntryDelete, "review"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menus.clear();
    const std::string file = store.Read("work", c.uid);
    CDayViewForm form;
    std::vector<Row> before, after;
    bool boxShown = false, viewInFrontAfter = false;
    std::string boxText;
    std::vector<std::function<void()>> steps{[&] {
      before = RowsOf(form.GetList());
      ThreeCalendars::ReadOnly({"work"});
      testing::internal::CaptureStderr();
    }};
    TapAndChoose(steps, c.row, c.value);
    steps.push_back([&] {
      boxShown = MessageBoxInFront(form.GetHandle());
      HeadlessKeyPress(VK_ESCAPE);
    });
    steps.push_back([&] {
      boxText = testing::internal::GetCapturedStderr();
      viewInFrontAfter = GetForegroundWindow() == form.GetHandle();
      after = RowsOf(form.GetList());
      form.EndModal(IDCANCEL);
    });
    RunDayView(ui, form, 12, steps);
    ThreeCalendars::ReadOnly({});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0][0].second, c.row == kSlides ? kEntryToggleState : kEntryDelete) << "the menu offered no change";
    EXPECT_TRUE(boxShown);
    EXPECT_NE(boxText.find(Utf8(WriteFailureText({WriteError::readOnly, 0}))), std::string::npos) << boxText;
    EXPECT_TRUE(viewInFrontAfter);
    EXPECT_EQ(store.Read("work", c.uid), file);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].text, before[i].text) << i;
      EXPECT_EQ(after[i].checked, before[i].checked) << i;
    }
  }
}

}  // namespace
}  // namespace dayview_test
