// The pop-up menu form on the headless backend: its layout worked out from the screen size and
// the number of choices, the slide to its own line, choosing by tap and by key, and a drag that
// scrolls the choices without choosing.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "forms/MenuForm.h"
#include "platform/wm/Headless.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::PositionRecording;
using pelmora::test::UiHarness;
using pelmora::test::UiOptions;

constexpr int kValues[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012};

CItemList Choices(int count) {
  static const WCHAR* const kTexts[] = {u"Today",   u"New appointment", u"New task", u"About",
                                        u"Exit",    u"Six",             u"Seven",    u"Eight",
                                        u"Nine",    u"Ten",             u"Eleven",   u"Twelve"};
  CItemList items;
  for (int i = 0; i < count; ++i) items.Add(kTexts[i], kValues[i]);
  return items;
}

using pelmora::test::RectOf;

// 240 x 320, five choices: the form 160 x 170, rows 33; its line 154, its list 1 pixel inside.
struct Menu240 {
  static constexpr int kTop = 320 + 2 - 168;
  static constexpr int kListTop = kTop + 1;
  static constexpr int kRow = 33;
  static int RowY(int row) { return kListTop + row * kRow + kRow / 2; }
  static constexpr int kX = 120;
};

// Five choices on 240 x 320; the steps of RunAfterSlide start once the menu is on its line.
class MenuFormTest : public ::testing::Test {
 protected:
  MenuFormTest() { menu.SetChoices(Choices(5)); }
  INT_PTR RunAfterSlide(std::vector<std::function<void()>> steps) {
    steps.insert(steps.begin(), [] {});
    return ui.RunModal(menu, std::move(steps));
  }

  UiHarness ui;
  CMenuForm menu{pelmora::test::HarnessFormContext()};
};

struct LayoutCase {
  int screenWidth, screenHeight, choices;
  int taskBarHeight;
  RECT form;  // after the slide
  RECT list;
  int rowHeight;
};

TEST(MenuFormLayoutTest, LayoutFollowsTheScreenAndTheNumberOfChoices) {
  const LayoutCase cases[] = {
      // Width 240 / 1.5 = 160 at x 120 - 80; height 5 x 34; rows (170 - 2) / 5 = 33; line 320 + 2 - 168.
      {240, 320, 5, 0, {40, 154, 200, 324}, {41, 155, 199, 323}, 33},
      // Width 480 / 1.5 = 320 at x 240 - 160; height 5 x 68; rows (340 - 4) / 5 = 67; line 640 + 4 - 336.
      {480, 640, 5, 0, {80, 308, 400, 648}, {82, 310, 398, 646}, 67},
      // Three choices on 240 x 320: 102 tall, rows 33, line 322 - 100.
      {240, 320, 3, 0, {40, 222, 200, 324}, {41, 223, 199, 323}, 33},
      // Seven choices on 320 x 240 (a landscape kiosk): 213 wide at 160 - 106; 7 x 34 = 238 fits, line 242 - 236.
      {320, 240, 7, 0, {54, 6, 267, 244}, {55, 7, 266, 243}, 33},
      // Twelve choices: 320 / 34 = 9 rows fit, 306 tall, rows (306 - 2) / 9 = 33, line 322 - 304.
      {240, 320, 12, 0, {40, 18, 200, 324}, {41, 19, 199, 323}, 33},
      // Below a 26-pixel strip only 294 / 34 = 8 rows: 272 tall, rows 33, line 322 - 270.
      {240, 320, 12, 26, {40, 52, 200, 324}, {41, 53, 199, 323}, 33},
      // Seven choices on 320 x 240 below the strip: 214 / 34 = 6 rows, 204 tall, line 242 - 202.
      {320, 240, 7, 26, {54, 40, 267, 244}, {55, 41, 266, 243}, 33},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screenWidth << " x " << c.screenHeight << ", " << c.choices << " choices");
    UiHarness ui({.width = c.screenWidth, .height = c.screenHeight, .taskBarHeight = c.taskBarHeight});
    CMenuForm menu{pelmora::test::HarnessFormContext()};
    menu.SetChoices(Choices(c.choices));
    RECT form{}, list{};
    int rowHeight = 0, rows = 0, selected = -2;
    ui.RunModal(menu, {[] {},
                       [&] {
                         form = RectOf(menu.GetHandle());
                         list = RectOf(menu.GetList().GetHandle());
                         rowHeight = menu.GetList().GetRowHeight();
                         rows = menu.GetList().GetCount();
                         selected = menu.GetList().GetSelection();
                         ui.ForwardKey(VK_RETURN);
                       }});
    EXPECT_EQ(form.left, c.form.left);
    EXPECT_EQ(form.top, c.form.top);
    EXPECT_EQ(form.right, c.form.right);
    EXPECT_EQ(form.bottom, c.form.bottom);
    EXPECT_EQ(list.left, c.list.left);
    EXPECT_EQ(list.top, c.list.top);
    EXPECT_EQ(list.right, c.list.right);
    EXPECT_EQ(list.bottom, c.list.bottom);
    EXPECT_EQ(rowHeight, c.rowHeight);
    EXPECT_EQ(rows, c.choices);
    EXPECT_EQ(selected, 0);
  }
}

TEST(MenuFormLayoutTest, TwoChoicesAppearAtOnceAndThreeSlide) {
  UiHarness ui;
  PositionRecording<CMenuForm> two{pelmora::test::HarnessFormContext()};
  two.SetChoices(Choices(2));
  ui.RunModal(two, {[] {}, [&] { ui.ForwardKey(VK_RETURN); }});
  // Placed below the screen, then straight to its line 322 - 66.
  EXPECT_EQ(two.tops, (std::vector<int>{320, 256}));

  PositionRecording<CMenuForm> three{pelmora::test::HarnessFormContext()};
  three.SetChoices(Choices(3));
  ui.RunModal(three, {[] {}, [&] { ui.ForwardKey(VK_RETURN); }});
  // Travel 320 - 222 = 98: steps 90, 7, 1.
  EXPECT_EQ(three.tops, (std::vector<int>{320, 230, 223, 222}));
}

TEST_F(MenuFormTest, ReturnChoosesTheFirstRowWithoutATouch) {
  EXPECT_EQ(menu.GetChosenValue(), CMenuForm::kNothingChosen);
  const INT_PTR result = RunAfterSlide({[&] { ui.ForwardKey(VK_RETURN); }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(menu.GetChosenValue(), 1001);
}

TEST_F(MenuFormTest, UpAndDownWrapAroundAndLeftRightDoNothing) {
  std::vector<int> selections;
  auto note = [&] { selections.push_back(menu.GetList().GetSelection()); };
  const INT_PTR result = RunAfterSlide({
      [&] { ui.ForwardKey(VK_UP); },  // first -> last
      [&] {
        note();
        ui.ForwardKey(VK_DOWN);  // last -> first
      },
      [&] {
        note();
        ui.ForwardKey(VK_DOWN);
      },
      [&] {
        note();
        ui.ForwardKey(VK_LEFT);
        ui.ForwardKey(VK_RIGHT);
      },
      [&] {
        note();
        ui.ForwardKey(VK_UP);
        ui.ForwardKey(VK_UP);  // 1 -> 0 -> 4
      },
      [&] {
        note();
        ui.ForwardKey(VK_RETURN);
      },
  });
  EXPECT_EQ(selections, (std::vector<int>{4, 0, 1, 1, 4}));
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(menu.GetChosenValue(), 1005);
}

TEST_F(MenuFormTest, ATapSelectsOnPressAndChoosesOnRelease) {
  int selectedWhilePressed = -2;
  bool runningWhilePressed = false;
  const INT_PTR result = RunAfterSlide({
      [&] { HeadlessPointerDown(Menu240::kX, Menu240::RowY(2)); },
      [&] {
        selectedWhilePressed = menu.GetList().GetSelection();
        runningWhilePressed = IsWindow(menu.GetHandle());
        HeadlessPointerUp(Menu240::kX, Menu240::RowY(2));
      },
  });
  EXPECT_EQ(selectedWhilePressed, 2);
  EXPECT_TRUE(runningWhilePressed);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(menu.GetChosenValue(), 1003);
}

TEST_F(MenuFormTest, APressReleasedOnAnotherRowChoosesNothing) {
  int selectedAfter = -2;
  const INT_PTR result = RunAfterSlide({
      [&] {
        // The list activates only a release on the pressed row.
        HeadlessPointerDown(Menu240::kX, Menu240::RowY(1));
        HeadlessPointerMove(Menu240::kX, Menu240::RowY(1) + 5);
        HeadlessPointerUp(Menu240::kX, Menu240::RowY(3));
      },
      [&] {
        selectedAfter = menu.GetList().GetSelection();
        ui.ForwardKey(VK_RETURN);
      },
  });
  // Still open after the release, with the pressed row selected; Return then chose it.
  EXPECT_EQ(selectedAfter, 1);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(menu.GetChosenValue(), 1002);
}

TEST_F(MenuFormTest, CommandsAndTapsBesideThePanelDoNotCloseIt) {
  bool stillOpen = false;
  const INT_PTR result = RunAfterSlide({
      [&] {
        PostMessageW(menu.GetHandle(), WM_COMMAND, IDOK, 0);
        PostMessageW(menu.GetHandle(), WM_COMMAND, IDCANCEL, 0);
        HeadlessTap(10, 10);  // the main window, disabled under the menu
        HeadlessTap(Menu240::kX, 2);
      },
      [&] {
        stillOpen = IsWindow(menu.GetHandle());
        ui.ForwardKey(VK_DOWN);
        ui.ForwardKey(VK_RETURN);
      },
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(menu.GetChosenValue(), 1002);
  EXPECT_TRUE(ui.Parent().reports.empty());
}

TEST_F(MenuFormTest, AMenuWithoutChoicesEndsAtOnceInsteadOfTrappingTheUser) {
  menu.SetChoices(CItemList{});
  const INT_PTR result = ui.RunModal(menu, {});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(menu.GetChosenValue(), CMenuForm::kNothingChosen);
}

}  // namespace

TEST(MenuFormLayoutTest, RowsBeyondTheScreenScrollIntoView) {
  UiHarness ui;
  CMenuForm menu{pelmora::test::HarnessFormContext()};
  menu.SetChoices(Choices(12));
  int visible = 0, firstAfterUp = -1, selectedAfterUp = -1;
  const INT_PTR result = ui.RunModal(menu, {[] {},
                                            [&] {
                                              visible = menu.GetList().GetVisibleRows();
                                              ui.ForwardKey(VK_UP);  // first -> last, below the panel
                                            },
                                            [&] {
                                              firstAfterUp = menu.GetList().GetFirstVisible();
                                              selectedAfterUp = menu.GetList().GetSelection();
                                              ui.ForwardKey(VK_RETURN);
                                            }});
  EXPECT_EQ(visible, 9);
  EXPECT_EQ(selectedAfterUp, 11);
  EXPECT_EQ(firstAfterUp, 3);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(menu.GetChosenValue(), 1012);
}

TEST_F(MenuFormTest, EscapeLeavesItAsCancelDoes) {
  const INT_PTR result = RunAfterSlide({[&] { HeadlessKeyPress(VK_ESCAPE); }, [] {}});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(menu.GetChosenValue(), CMenuForm::kNothingChosen);
}

// More choices than fit: a drag up the rows scrolls them and chooses nothing, even when the
// finger ends over the row it pressed; a tap then chooses the row it lands on.
TEST(MenuFormLayoutTest, ADragScrollsTheRowsAndChoosesNothing) {
  UiHarness ui;
  CMenuForm menu{pelmora::test::HarnessFormContext()};
  menu.SetChoices(Choices(12));
  bool openAfterDrag = false;
  int firstAfterDrag = -1;
  RECT list{};
  int row = 0;
  auto rowY = [&](int shown) { return static_cast<int>(list.top) + shown * row + row / 2; };
  const INT_PTR result = ui.RunModal(menu, {[] {},
                                            [&] {
                                              list = RectOf(menu.GetList().GetHandle());
                                              row = menu.GetList().GetRowHeight();
                                              const int x = (list.left + list.right) / 2;
                                              // Pressed on the fifth row, moved up three pixels at a time, a row and a
                                              // bit.
                                              HeadlessPointerDown(x, rowY(4));
                                              HeadlessPump();
                                              int y = rowY(4);
                                              for (int moved = 3; moved <= row + 6; moved += 3) {
                                                y = rowY(4) - moved;
                                                HeadlessPointerMove(x, y);
                                                HeadlessPump();
                                              }
                                              HeadlessPointerUp(x, y);
                                            },
                                            [&] {
                                              openAfterDrag = IsWindow(menu.GetHandle()) &&
                                                              menu.GetChosenValue() == CMenuForm::kNothingChosen;
                                              firstAfterDrag = menu.GetList().GetFirstVisible();
                                              HeadlessTap((list.left + list.right) / 2, rowY(0));
                                            }});
  EXPECT_GT(row, 0);
  EXPECT_TRUE(openAfterDrag);
  EXPECT_EQ(firstAfterDrag, 1);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(menu.GetChosenValue(), 1002);  // the second choice, now the first row shown
}
