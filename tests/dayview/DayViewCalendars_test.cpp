// The day view over a store of three calendars: each entry's calendar colour as a bar at its left
// edge, the menu of an entry of a read-only calendar, and a tick or delete the store refuses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

constexpr int kListTop = 29;
constexpr int kRowHeight = 32;

pelmora::test::UiOptions Options(const CLanguage& language) {
  pelmora::test::UiOptions options;
  options.zone = "Europe/Berlin";
  options.language = &language;
  return options;
}

void TapRow(int row) { HeadlessTap(100, kListTop + row * kRowHeight + kRowHeight / 2); }

// Taps `row`, and once its menu is in front notes the menu's choices in `menus` and taps `value`.
void TapAndChoose(std::vector<std::function<void()>>& steps, std::vector<Choices>& menus, int row, int value) {
  steps.push_back([row] { TapRow(row); });
  for (int chance = 0; chance < 2; ++chance) {
    steps.push_back([&menus, value] {
      CMenuForm* menu = ForegroundMenu();
      if (menu && menu->GetList().GetCount() > 0) {
        menus.push_back(ChoicesOf(*menu));
        EXPECT_TRUE(TapChoice(*menu, value)) << value;
      }
    });
  }
}

// What the day view of 12 March did with a tick or delete the store refused: `refuse` runs once
// the list is filled, then `row` is tapped and `value` chosen.
struct Refusal {
  std::vector<Choices> menus;
  bool boxShown = false;
  std::string boxText;  // as the box wrote it on stderr
  bool viewInFrontAfter = false;
  std::vector<Row> before, after;
};

Refusal RefusedOnTheDay(pelmora::test::UiHarness& ui, int row, int32_t value, const std::function<void()>& refuse) {
  Refusal seen;
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<std::function<void()>> steps{[&] {
    seen.before = RowsOf(form.GetList());
    refuse();
    testing::internal::CaptureStderr();
  }};
  TapAndChoose(steps, seen.menus, row, value);
  steps.push_back([&] {
    seen.boxShown = MessageBoxInFront(form.GetHandle());
    HeadlessKeyPress(VK_ESCAPE);
  });
  steps.push_back([&] {
    seen.boxText = testing::internal::GetCapturedStderr();
    seen.viewInFrontAfter = GetForegroundWindow() == form.GetHandle();
    seen.after = RowsOf(form.GetList());
    form.EndModal(IDCANCEL);
  });
  RunDayView(ui, form, 12, steps);
  return seen;
}

void ExpectRefused(const Refusal& seen, int32_t value, const WriteResult& reason) {
  ASSERT_EQ(seen.menus.size(), 1u);
  EXPECT_TRUE(std::any_of(seen.menus[0].begin(), seen.menus[0].end(), [&](const auto& c) { return c.second == value; }))
      << "the menu offered no change";
  EXPECT_TRUE(seen.boxShown);
  EXPECT_NE(seen.boxText.find(Utf8(WriteFailureText(*pelmora::test::HarnessFormContext().language, reason))),
            std::string::npos)
      << seen.boxText;
  EXPECT_TRUE(seen.viewInFrontAfter);
  ASSERT_EQ(seen.after.size(), seen.before.size());
  for (size_t i = 0; i < seen.after.size(); ++i) {
    EXPECT_EQ(seen.after[i].text, seen.before[i].text) << i;
    EXPECT_EQ(seen.after[i].checked, seen.before[i].checked) << i;
  }
}

struct RefusedCase {
  const char* name;
  int row;
  int32_t value;
  const char* uid;
};
const RefusedCase kRefusedCases[] = {{"tick", kSlides, kEntryToggleState, "slides"},
                                     {"delete", kReview, kEntryDelete, "review"}};

class DayViewCalendarsTest : public ::testing::Test {
 protected:
  DayViewCalendarsTest() : ui(Options(english)) {}

  void TapAndChoose(std::vector<std::function<void()>>& steps, int row, int value) {
    dayview_test::TapAndChoose(steps, menus, row, value);
  }

  ThreeCalendars store;
  const ShippedLanguage english;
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
  const int top = kListTop + row * kRowHeight;
  return {HeadlessScreenPixel(x, top + 1), HeadlessScreenPixel(x, top + 16), HeadlessScreenPixel(x, top + 30)};
}

// With several calendars each entry has a 4-pixel bar of its calendar's colour inside the list's
// border, 2 pixels clear of the row's top and bottom; a calendar without a colour gets none, and
// so does every entry of a store with one calendar.
TEST_F(DayViewCalendarsTest, EachEntryShowsItsCalendarsColourAtItsLeftEdge) {
  const DetailViewColors& colors = pelmora::test::HarnessFormContext().skin.detailView;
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
    CDayViewForm form{pelmora::test::HarnessFormContext()};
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
  CDayViewForm form{pelmora::test::HarnessFormContext()};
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
  const Choices writable = {{"Edit", kEntryEdit},
                            {"New appointment", kEntryNewAppointment},
                            {"New task", kEntryNewTask},
                            {"Cancel", kEntryCancel},
                            {"Delete", kEntryDelete}};
  EXPECT_EQ(menus, (std::vector<Choices>{kReadOnlyMenu, kReadOnlyMenu, writable}));
  EXPECT_EQ(store.Read("work", "review"), review);
  EXPECT_EQ(store.Read("work", "slides"), slides);
  EXPECT_EQ(after.size(), before.size());
}

// The calendar became read-only while the day view was open (the setting changed): the tick
// and the delete are refused, a box says why, the files stay as they were and the entries too.
TEST_F(DayViewCalendarsTest, ARefusedTickOrDeleteIsSaidAndChangesNothing) {
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.name);
    const std::string file = store.Read("work", c.uid);
    ExpectRefused(RefusedOnTheDay(ui, c.row, c.value, [] { ThreeCalendars::ReadOnly({"work"}); }), c.value,
                  {WriteError::readOnly, 0});
    ThreeCalendars::ReadOnly({});
    EXPECT_EQ(store.Read("work", c.uid), file);
  }
}

// ---- a user whose calendar folder stops being writable while the day view is open ----

// In the child, as nobody, who owns the store: the work folder loses its write permission once
// the list is filled.
TEST(DayViewCalendarsAsNobody, Child) {
  if (!ThreeCalendars::UseNobodyChildStore()) GTEST_SKIP() << "started by ARefusedTickOrDeleteByPermissionIsSaid";
  ASSERT_NE(geteuid(), 0u);
  const ShippedLanguage english;
  pelmora::test::UiHarness ui(Options(english));
  const std::string work = std::string(std::getenv("PELMORA_STORE")) + "/work";
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(work.c_str(), 0755), 0);
    ExpectRefused(RefusedOnTheDay(ui, c.row, c.value, [&] { ASSERT_EQ(chmod(work.c_str(), 0555), 0); }), c.value,
                  {WriteError::noPermission, EACCES});
  }
}

TEST(DayViewCalendarsAsNobody, ARefusedTickOrDeleteByPermissionIsSaid) {
  if (ThreeCalendars::IsNobodyChild()) GTEST_SKIP() << "the child";
  if (const std::string why = ThreeCalendars::NobodyUnavailable(); !why.empty()) GTEST_SKIP() << why;
  ThreeCalendars store;
  const std::string review = store.Read("work", "review");
  const std::string slides = store.Read("work", "slides");
  std::string out;
  EXPECT_EQ(store.RunAsNobody("DayViewCalendarsAsNobody.Child", ThreeCalendars::Owner::nobody, &out), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(store.Read("work", "review"), review);
  EXPECT_EQ(store.Read("work", "slides"), slides);
}

}  // namespace
}  // namespace dayview_test
