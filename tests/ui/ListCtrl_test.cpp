// The list control on the headless backend: real windows, scripted touches and the virtual
// clock; notifications are recorded by the parent window.

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32.h"
#include "platform/wm/Headless.h"
#include "tests/support/Golden.h"
#include "ui/ListCtrl.h"
#include "ui/Window.h"

namespace {

constexpr int kScreenWidth = 240;
constexpr int kRowHeight = 20;
constexpr int kListHeight = 8 * kRowHeight + 5;  // 8 whole rows
// x = 235, five pixels in from the right edge. A press here works the scroll strip and selects no
// row.
constexpr int kStripX = kScreenWidth - 5;

// The list's parent: records every notification code, in order.
class Recorder : public CWindow {
 public:
  LRESULT OnNotify(WPARAM, NMHDR* header) override {
    codes.push_back(header->code);
    sources.push_back(header->hwndFrom);
    return 0;
  }
  std::vector<UINT> codes;
  std::vector<HWND> sources;
};

class ListCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HeadlessStart(kScreenWidth, 320));
    HeadlessSetWatchdog(60);
    parent.Create(nullptr, u"LISTTESTPARENT", WS_POPUP | WS_VISIBLE, u"", 0, 0, kScreenWidth, 320, nullptr, 0);
  }
  void TearDown() override {
    // The list goes first, while its parent window and the backend are still there.
    list.reset();
    HeadlessSetWatchdog(0);
    HeadlessStop();
  }

  // A list of `rows` rows "row i" at the parent's top-left; `headers` are not selectable.
  CListCtrl& MakeList(int rows, std::vector<int> headers = {}, bool selectOnRelease = false) {
    // A second call within a test destroys the list of the first one, so a reference kept from an
    // earlier call must not be used any more. Tests that loop over cases rely on this to start
    // each case with a fresh list.
    list = std::make_unique<CListCtrl>();
    list->SetRowHeight(kRowHeight);
    list->SetSelectOnRelease(selectOnRelease ? 1 : 0);
    list->AddColumn(kScreenWidth, u"title");
    list->Create(parent.GetHandle(), 0, 0, kScreenWidth, kListHeight, ControlBorder::line, ListNotice::toParent);
    for (int i = 0; i < rows; ++i) {
      CListItem item;
      item.SetText(0, u"row");
      // Row i carries 100 + i, so row 2 is the item with data 102 wherever it may move later.
      item.SetData(100 + i);
      for (int h : headers) {
        if (h == i) item.SetSelectable(0);
      }
      list->AddItem(item, Repaint::deferred);
    }
    HeadlessPump();
    // Adding the first item to an empty list sends LCN_FIRSTITEM. It is dropped here, so that a
    // test sees just the notifications it causes itself.
    parent.codes.clear();
    parent.sources.clear();
    return *list;
  }

  // The middle of a row while the list is not scrolled: row 2 covers y 40 to 59 and gives 50. Once
  // the list has scrolled, the same y hits a later row.
  static int RowY(int row) { return row * kRowHeight + kRowHeight / 2; }

  Recorder parent;
  std::unique_ptr<CListCtrl> list;
};

TEST_F(ListCtrlTest, PressSelectsAtOnceAndReleaseActivatesOnce) {
  CListCtrl& l = MakeList(5);
  HeadlessPointerDown(50, RowY(1));
  HeadlessPump();
  EXPECT_EQ(l.GetSelection(), 1);
  EXPECT_EQ(parent.codes, (std::vector<UINT>{LCN_SELCHANGE}));
  HeadlessPointerUp(50, RowY(1));
  HeadlessPump();
  EXPECT_EQ(parent.codes, (std::vector<UINT>{LCN_SELCHANGE, LCN_ACTIVATE}));
  // The notifications must name the list as their sender, since a parent with several controls
  // tells them apart by hwndFrom.
  for (HWND source : parent.sources) EXPECT_EQ(source, l.GetHandle());
}

TEST_F(ListCtrlTest, SelectOnReleaseShowsTheSelectionForTwoHundredMs) {
  CListCtrl& l = MakeList(5, {}, true);
  HeadlessPointerDown(50, RowY(2));
  HeadlessPump();
  EXPECT_EQ(l.GetSelection(), -1);
  EXPECT_TRUE(parent.codes.empty());
  // The test never advances the clock itself. The 200 ms pass inside the handling of the release,
  // between the selection being shown and the activation, and so can be read off as the difference
  // of two HeadlessNow calls.
  const DWORD before = HeadlessNow();
  HeadlessPointerUp(50, RowY(2));
  HeadlessPump();
  EXPECT_EQ(l.GetSelection(), 2);
  EXPECT_EQ(parent.codes, (std::vector<UINT>{LCN_SELCHANGE, LCN_ACTIVATE}));
  EXPECT_EQ(HeadlessNow() - before, 200u);
}

// One scripted gesture and its outcome. These lists select on press, so `selection` is the pressed
// row even where the gesture turns out to be no tap: a press at y = 150 selects row 150 / 20 = 7.
struct GestureCase {
  const char* name;
  int rows;
  std::vector<POINT> moves;  // after the press at the first point
  POINT release;
  int firstVisible;
  int selection;
  std::vector<UINT> codes;  // after the press's own
};

TEST_F(ListCtrlTest, MovesScrollSwipeOrCancelTheTap) {
  // 80 pixels. A move from x = 150 to 70 covers exactly that and swipes; one to 71 covers 79 and
  // remains a tap.
  const int third = kScreenWidth / 3;
  const GestureCase cases[] = {
      {"small move, release on the next row", 5, {{50, RowY(1)}, {50, RowY(1) + 12}}, {50, RowY(2)}, 0, 1, {}},
      // Drag releases land on the pressed row, so only the drag keeps them from being taps.
      {"3.5 rows up in one move scroll one row", 20, {{50, 150}, {50, 150 - 70}}, {50, 135}, 1, 7, {}},
      {"two moves of a row scroll two rows", 20, {{50, 150}, {50, 130}, {50, 110}}, {50, 105}, 2, 7, {}},
      {"down at the top does not scroll", 20, {{50, 65}, {50, 105}}, {50, 65}, 0, 3, {}},
      {"3 rows in 8 never scroll", 3, {{50, RowY(1)}, {50, RowY(1) - 20}}, {50, RowY(1)}, 0, 1, {}},
      {"a drag that ends still is no tap", 20, {{50, 150}, {50, 130}, {50, 125}}, {50, 125}, 1, 7, {}},
      {"swipe left at a third",
       5,
       {{150, RowY(1)}, {150 - third, RowY(1)}},
       {150 - third, RowY(1)},
       0,
       1,
       {LCN_SWIPELEFT, LCN_ACTIVATE}},
      {"swipe right at a third",
       5,
       {{20, RowY(1)}, {20 + third, RowY(1)}},
       {20 + third, RowY(1)},
       0,
       1,
       {LCN_SWIPERIGHT, LCN_ACTIVATE}},
      {"one pixel short of a third",
       5,
       {{150, RowY(1)}, {150 - third + 1, RowY(1)}},
       {150 - third + 1, RowY(1)},
       0,
       1,
       {LCN_ACTIVATE}},
      {"diagonal counts as vertical", 20, {{100, 150}, {100 - 30, 150 - 30}}, {70, 125}, 1, 7, {}},
  };
  for (const GestureCase& c : cases) {
    SCOPED_TRACE(c.name);
    CListCtrl& l = MakeList(c.rows);
    // The press point is also the first entry of `moves`, so the first move sent below goes
    // nowhere. A gesture thus begins with a move of zero distance.
    const POINT press = c.moves.front();
    HeadlessPointerDown(press.x, press.y);
    HeadlessPump();
    // The press has already sent its LCN_SELCHANGE by now. Remembering the count lets the last
    // check compare only what the moves and the release add.
    const size_t pressCodes = parent.codes.size();
    for (const POINT& p : c.moves) {
      HeadlessPointerMove(p.x, p.y);
      // Pumped after each move, since queued moves merge into the last one: without this, 150,
      // 130, 110 would arrive as one jump and scroll one row instead of two.
      HeadlessPump();
    }
    HeadlessPointerUp(c.release.x, c.release.y);
    HeadlessPump();
    EXPECT_EQ(l.GetFirstVisible(), c.firstVisible);
    EXPECT_EQ(l.GetSelection(), c.selection);
    EXPECT_EQ(std::vector<UINT>(parent.codes.begin() + pressCodes, parent.codes.end()), c.codes);
  }
}

// A finger that moves up or down the rows further than a tap's jitter (a quarter of a row)
// drags them: the rows scroll a row for each row the finger went, as far as there are rows to
// show, and the release toggles or activates nothing, wherever it lands. The forms' lists select
// on release, the menu's on press; the moves come one by one, as a touch screen sends them.
TEST_F(ListCtrlTest, AVerticalDragScrollsAndNeverActivatesATapStillDoes) {
  struct Case {
    const char* name;
    int rows;
    bool selectOnRelease;
    int press;               // y on row 7 (140 to 159) or row 1 (20 to 39)
    std::vector<int> moves;  // y of each move, pumped one by one
    int firstVisible;
    int selection;
    std::vector<UINT> codes;  // from the press on
  } const cases[] = {
      {"one move of a row", 20, true, 150, {130}, 1, -1, {}},
      {"a row and a bit, back over the pressed row", 20, true, 150, {125}, 1, -1, {}},
      {"two pixels at a time, ending over the pressed row",
       20,
       true,
       150,
       {148, 146, 144, 142, 140, 138, 136, 134, 132, 130, 128, 126},
       1,
       -1,
       {}},
      {"two rows in small steps", 20, true, 150, {145, 140, 135, 130, 125, 120, 115, 110}, 2, -1, {}},
      {"more than a quarter of a row, less than a row", 20, true, 150, {144}, 0, -1, {}},
      {"down at the top: nothing to scroll", 20, true, 150, {160, 170, 158}, 0, -1, {}},
      {"all rows fit", 5, true, 22, {28, 34}, 0, -1, {}},
      {"the menu: selected on press, not chosen", 20, false, 150, {140, 130}, 1, 7, {LCN_SELCHANGE}},
      {"a tap with a finger's jitter", 20, true, 150, {152, 148}, 0, 7, {LCN_SELCHANGE, LCN_ACTIVATE}},
      {"a tap with a finger's jitter, the menu", 20, false, 150, {153}, 0, 7, {LCN_SELCHANGE, LCN_ACTIVATE}},
  };
  // The limit is 20 / 4 = 5 pixels. Moves to 152 and 148 stay within 2 pixels of the press at 150
  // and leave it a tap; a move to 144 is 6 pixels away and ends the tap, although it is too short
  // to scroll. From 150 to 110 in steps of 5 is 40 pixels, so two rows, however small the steps
  // were.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CListCtrl& l = MakeList(c.rows, {}, c.selectOnRelease);
    HeadlessPointerDown(50, c.press);
    HeadlessPump();
    for (int y : c.moves) {
      HeadlessPointerMove(50, y);
      HeadlessPump();
    }
    // The finger lifts where the last move left it, so the release adds no distance of its own.
    HeadlessPointerUp(50, c.moves.back());
    HeadlessPump();
    EXPECT_EQ(l.GetFirstVisible(), c.firstVisible);
    EXPECT_EQ(l.GetSelection(), c.selection);
    // The whole record is compared, the press included: a list that selects on release must have
    // sent nothing for a drag, while the menu's list keeps the LCN_SELCHANGE of its press.
    EXPECT_EQ(parent.codes, c.codes);
  }
}

TEST_F(ListCtrlTest, ReleaseBelowTheRowsIsAnEmptyTap) {
  CListCtrl& l = MakeList(3);
  l.Select(0, ListNotice::silent);
  // y = 110 is where row 5 would be, but three rows end at y = 60. The tap is reported as
  // LCN_EMPTYTAP, and the selection made before it stays.
  HeadlessTap(50, RowY(5));
  HeadlessPump();
  EXPECT_EQ(parent.codes, (std::vector<UINT>{LCN_EMPTYTAP}));
  EXPECT_EQ(l.GetSelection(), 0);
}

TEST_F(ListCtrlTest, HoldingTheStripRepeatsEveryTwoHundredMs) {
  CListCtrl& l = MakeList(20);
  // y = 155 lies in the lower half of the 165 pixel high list, so the strip scrolls down: one row
  // at the press itself, then one more for each full 200 ms of holding.
  HeadlessPointerDown(kStripX, kListHeight - 10);
  HeadlessPump();
  EXPECT_EQ(l.GetFirstVisible(), 1);
  HeadlessAdvance(199);
  EXPECT_EQ(l.GetFirstVisible(), 1);
  HeadlessAdvance(1);
  EXPECT_EQ(l.GetFirstVisible(), 2);
  HeadlessAdvance(200);
  EXPECT_EQ(l.GetFirstVisible(), 3);
  HeadlessPointerUp(kStripX, kListHeight - 10);
  HeadlessPump();
  // Long enough for five more repeats if the release had not ended them.
  HeadlessAdvance(1000);
  EXPECT_EQ(l.GetFirstVisible(), 3);
  EXPECT_EQ(l.GetSelection(), -1);
  EXPECT_TRUE(parent.codes.empty());

  // The upper half scrolls back; a list that fits never moves.
  HeadlessPointerDown(kStripX, 10);
  // The press and the repeats at 200 and 400 ms are three steps, which take the first visible row
  // from 3 back to 0.
  HeadlessAdvance(450);
  HeadlessPointerUp(kStripX, 10);
  HeadlessPump();
  EXPECT_EQ(l.GetFirstVisible(), 0);
  // This replaces the list that `l` refers to, so from here on only `small` may be used.
  CListCtrl& small = MakeList(3);
  HeadlessPointerDown(kStripX, kListHeight - 10);
  HeadlessAdvance(600);
  HeadlessPointerUp(kStripX, kListHeight - 10);
  HeadlessPump();
  EXPECT_EQ(small.GetFirstVisible(), 0);
}

TEST_F(ListCtrlTest, ReleaseAfterDraggingFromTheStripStopsTheRepeat) {
  CListCtrl& l = MakeList(20);
  HeadlessPointerDown(kStripX, 150);
  HeadlessPointerMove(kStripX, 150);
  HeadlessPump();  // queued moves coalesce into the last one
  // 30 pixels up from 150 are a row and a half and scroll one whole row. The release is queued
  // directly behind this move, so both are handled in the same pump.
  HeadlessPointerMove(kStripX, 120);
  HeadlessPointerUp(kStripX, 120);
  HeadlessPump();
  const int after = l.GetFirstVisible();
  EXPECT_EQ(after, 2);  // one row for the press, one for the drag
  // Five repeat intervals: a timer still running after the release would show up as a changed
  // first row.
  HeadlessAdvance(1000);
  EXPECT_EQ(l.GetFirstVisible(), after);
}

TEST_F(ListCtrlTest, HoverWithoutAPressNeitherScrollsNorSwipes) {
  // A mouse moves over the list without contact: the moves arrive, the list ignores them.
  CListCtrl& l = MakeList(20);
  // With a finger down, the 40 pixel steps upwards would scroll and the 200 pixel steps sideways
  // would pass the 80 pixels of a swipe. Without a press the same path must leave no trace.
  const POINT hover[] = {{50, 150}, {50, 110}, {50, 70}, {50, 30}, {220, 50}, {20, 50}, {220, 50}};
  for (const POINT& p : hover) {
    HeadlessPointerMove(p.x, p.y);
    HeadlessPump();
  }
  EXPECT_EQ(l.GetFirstVisible(), 0);
  EXPECT_TRUE(parent.codes.empty());
  // A drag of the list's own press still scrolls.
  HeadlessPointerDown(50, 150);
  HeadlessPump();
  // The first move repeats the press point and the second goes one row up, which gives the single
  // row expected below.
  for (int y : {150, 130}) {
    HeadlessPointerMove(50, y);
    HeadlessPump();
  }
  HeadlessPointerUp(50, 130);
  HeadlessPump();
  EXPECT_EQ(l.GetFirstVisible(), 1);
}

TEST_F(ListCtrlTest, TheRepeatEndsWhenTheFingerLiftsOffTheList) {
  // Held on the strip, slid off the list and released over the parent or beyond the screen.
  const POINT releases[] = {{100, 250}, {100, 400}};
  for (const POINT& r : releases) {
    SCOPED_TRACE(r.y);
    CListCtrl& l = MakeList(20);
    HeadlessPointerDown(kStripX, kListHeight - 10);
    HeadlessPump();
    HeadlessPointerMove(r.x, r.y);
    HeadlessPump();
    HeadlessPointerUp(r.x, r.y);
    HeadlessPump();
    // The one row is the step made by the press. It is asserted so that the next check can only
    // fail because of a repeat that went on after the finger had lifted.
    ASSERT_EQ(l.GetFirstVisible(), 1);
    HeadlessAdvance(1000);
    EXPECT_EQ(l.GetFirstVisible(), 1);
    EXPECT_TRUE(parent.codes.empty());
  }
}

TEST_F(ListCtrlTest, AReleaseWithoutTheListsPressActivatesNothing) {
  CListCtrl& l = MakeList(5);
  HeadlessTap(50, RowY(2));
  HeadlessPump();
  ASSERT_EQ(parent.codes, (std::vector<UINT>{LCN_SELCHANGE, LCN_ACTIVATE}));
  parent.codes.clear();
  // A press on the parent below the list slides onto row 2 and lifts there.
  HeadlessPointerDown(50, 250);
  HeadlessPump();
  HeadlessPointerMove(50, RowY(2));
  HeadlessPump();
  HeadlessPointerUp(50, RowY(2));
  HeadlessPump();
  EXPECT_TRUE(parent.codes.empty());
  // However a stray release reaches the list, the earlier tap's row is not activated again.
  SendMessageW(l.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(50, RowY(2)));
  EXPECT_TRUE(parent.codes.empty());
  EXPECT_EQ(l.GetSelection(), 2);
}

// The rows are replaced while a finger is on one (another program's write refilled the list):
// the row under the finger now holds another item, and the release must not act on it.
TEST_F(ListCtrlTest, RowsReplacedDuringAPressCancelThatPress) {
  for (bool selectOnRelease : {false, true}) {
    SCOPED_TRACE(selectOnRelease ? "select on release" : "select on press");
    CListCtrl& l = MakeList(5, {}, selectOnRelease);
    HeadlessPointerDown(50, RowY(2));
    HeadlessPump();
    // The refill: a new item above, so that the pressed item moves down a row.
    l.Clear(Repaint::deferred);
    // Item 99 now stands on top, so the pressed item 102 has moved from row 2 to row 3, and row 2
    // under the finger holds 101.
    for (int data : {99, 100, 101, 102, 103, 104}) {
      CListItem item;
      item.SetText(0, u"row");
      item.SetData(data);
      l.AddItem(item, Repaint::deferred);
    }
    // Drops what came before the release: the LCN_SELCHANGE of the press, if the list selects on
    // press, and whatever the refill sent.
    parent.codes.clear();
    HeadlessPointerUp(50, RowY(2));
    HeadlessPump();
    EXPECT_TRUE(parent.codes.empty()) << parent.codes.size() << " notifications, the first " << std::hex
                                      << (parent.codes.empty() ? 0 : parent.codes[0]);
    // The refill took the selection away, and the cancelled release must not bring one back in
    // either mode.
    EXPECT_EQ(l.GetSelection(), -1);
    // The next tap is a tap again.
    HeadlessTap(50, RowY(2));
    HeadlessPump();
    EXPECT_EQ(l.GetSelection(), 2);
    EXPECT_EQ(parent.codes.back(), LCN_ACTIVATE);
  }
}

TEST_F(ListCtrlTest, SelectRules) {
  // Select gives true when the selection changed. An index on a header goes on in the direction of
  // travel: from 3 to header 5 lands on 6, from 7 to header 5 on 4. Leaving a header is reported
  // even under ListNotice::silent, which is why the first two cases expect a notification with
  // `notify` false. The list scrolls just far enough: row 15 with 8 visible makes 15 - 7 = 8 the
  // first row.
  struct Case {
    const char* name;
    std::vector<int> headers;
    int before;  // selected first, without notification; -1 none
    int index;
    bool notify;
    bool result;
    int selection;
    int firstVisible;
    int notifications;
  } cases[] = {
      {"header moves down from nothing", {0, 5}, -1, 0, false, true, 1, 0, 1},
      {"header moves up from below", {0, 5}, 7, 5, false, true, 4, 0, 1},
      {"header moves down from above", {0, 5}, 3, 5, true, true, 6, 0, 1},
      {"header at the end is refused", {19}, 10, 19, true, false, 10, 3, 0},
      {"same row again is refused", {}, 4, 4, true, false, 4, 0, 0},
      {"negative is refused", {}, 4, -1, true, false, 4, 0, 0},
      {"beyond the end clamps", {}, 2, 40, true, true, 19, 12, 1},
      {"15 of 20 with 8 visible", {}, -1, 15, true, true, 15, 8, 1},
      {"back up scrolls to the row", {}, 15, 3, false, true, 3, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CListCtrl& l = MakeList(20, c.headers);
    // The starting rows are never headers, so this silent call adds nothing to the notification
    // count checked below.
    if (c.before >= 0) l.Select(c.before, ListNotice::silent);
    EXPECT_EQ(l.Select(c.index, c.notify ? ListNotice::toParent : ListNotice::silent), c.result);
    EXPECT_EQ(l.GetSelection(), c.selection);
    EXPECT_EQ(l.GetFirstVisible(), c.firstVisible);
    EXPECT_EQ(static_cast<int>(parent.codes.size()), c.notifications);
  }
}

// Up and Down in the forms: the nearest selectable row that way, round the ends, over headers.
TEST_F(ListCtrlTest, SelectWrappedSkipsHeadersRoundTheEnds) {
  // Steps go on over headers and round the ends until a selectable row is found. With 5 rows and
  // headers 3 and 4, going up from nothing passes 4 and 3 and stops at 2. If the search comes back
  // to the selected row, or finds none, the result is false and nothing is sent.
  struct Case {
    const char* name;
    int rows;
    std::vector<int> headers;
    int before;  // -1 none
    int step;
    bool result;
    int selection;
  } cases[] = {
      {"down from nothing", 5, {}, -1, 1, true, 0},
      {"up from nothing", 5, {}, -1, -1, true, 4},
      {"down from the last", 5, {}, 4, 1, true, 0},
      {"up from the first", 5, {}, 0, -1, true, 4},
      {"down over a header", 5, {2}, 1, 1, true, 3},
      {"up over a header", 5, {2}, 3, -1, true, 1},
      {"down round the end onto a header", 5, {0}, 4, 1, true, 1},
      {"up round the start onto a header", 5, {4}, 0, -1, true, 3},
      {"up from nothing onto a header", 5, {3, 4}, -1, -1, true, 2},
      {"the only selectable row stays", 3, {0, 2}, 1, 1, false, 1},
      {"only headers", 3, {0, 1, 2}, -1, 1, false, -1},
      {"an empty list", 0, {}, -1, 1, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CListCtrl& l = MakeList(c.rows, c.headers);
    if (c.before >= 0) {
      // Asserted, because a refused selection would let the case start from the wrong row.
      ASSERT_TRUE(l.Select(c.before, ListNotice::silent));
    }
    EXPECT_EQ(l.SelectWrapped(c.step), c.result);
    EXPECT_EQ(l.GetSelection(), c.selection);
    EXPECT_EQ(parent.codes, c.result ? std::vector<UINT>{LCN_SELCHANGE} : std::vector<UINT>{});
  }
}

TEST_F(ListCtrlTest, TheArrowKeysAreTheListsAndNoOtherKey) {
  // Left and Right are taken although they leave the selection on row 1, so the caller does not
  // use them for something else. Return and Escape give false and remain for the caller.
  const struct {
    WPARAM key;
    bool taken;
    int selection;
  } cases[] = {{VK_UP, true, 0},    {VK_DOWN, true, 2},    {VK_LEFT, true, 1},
               {VK_RIGHT, true, 1}, {VK_RETURN, false, 1}, {VK_ESCAPE, false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    CListCtrl& l = MakeList(4);
    ASSERT_TRUE(l.Select(1, ListNotice::silent));
    EXPECT_EQ(l.TakeArrowKey(c.key), c.taken);
    EXPECT_EQ(l.GetSelection(), c.selection);
  }
}

TEST_F(ListCtrlTest, RowsAndNotificationsOfTheListItself) {
  CListCtrl& l = MakeList(0);
  EXPECT_EQ(l.GetSelection(), -1);
  EXPECT_FALSE(l.Select(0, ListNotice::toParent));
  CListItem item;
  item.SetData(7);
  item.SetTag(u"task");
  item.SetChecked(1);
  EXPECT_EQ(l.AddItem(item, Repaint::now), 0);
  // The result is the new row's index. The second item sends no LCN_FIRSTITEM, because the list is
  // no longer empty.
  EXPECT_EQ(l.AddItem(item, Repaint::now), 1);
  EXPECT_EQ(parent.codes, (std::vector<UINT>{LCN_FIRSTITEM}));

  CListItem out;
  EXPECT_TRUE(l.GetItem(1, out));
  EXPECT_TRUE(out.GetTag() == u"task");
  EXPECT_EQ(out.GetData(), 7);
  EXPECT_EQ(out.IsChecked(), 1);
  EXPECT_FALSE(l.GetItem(2, out));
  // -1 stands for a row that does not exist, on either side of the range: the two rows are 0 and
  // 1.
  EXPECT_EQ(l.GetItemData(-1), -1);
  EXPECT_EQ(l.GetItemData(2), -1);

  parent.codes.clear();
  l.ClearSelection();  // nothing selected: no notification
  l.Select(1, ListNotice::silent);
  l.ClearSelection();
  EXPECT_EQ(l.GetSelection(), -1);
  EXPECT_EQ(parent.codes, (std::vector<UINT>{LCN_SELCHANGE}));

  l.Clear(Repaint::now);
  EXPECT_EQ(l.GetCount(), 0);
  l.AddItem(item, Repaint::deferred);
  // The LCN_SELCHANGE is left from ClearSelection above. Clear with nothing selected adds no code,
  // and the list being empty again makes the next item a first one once more.
  EXPECT_EQ(parent.codes, (std::vector<UINT>{LCN_SELCHANGE, LCN_FIRSTITEM}));
}

TEST_F(ListCtrlTest, ScrollStaysWithinTheRows) {
  CListCtrl& l = MakeList(20);
  // The steps build on each other. With 20 rows and 8 visible the last possible first row is 12:
  // from 5, scrolling 14 aims at row 19 and stops at 12. From 0, scrolling 20 aims past the last
  // row and does not move the list at all.
  struct Step {
    int rows;
    int firstVisible;
  } steps[] = {{-1, 0}, {5, 5}, {14, 12}, {1, 12}, {8, 12}, {-12, 0}, {20, 0}};
  for (const Step& s : steps) {
    l.Scroll(s.rows);
    EXPECT_EQ(l.GetFirstVisible(), s.firstVisible) << "after Scroll(" << s.rows << ")";
  }
}

TEST_F(ListCtrlTest, NoNotificationsWhenCreatedWithout) {
  list = std::make_unique<CListCtrl>();
  list->Create(parent.GetHandle(), 0, 0, kScreenWidth, kListHeight, ControlBorder::line, ListNotice::silent);
  CListItem item;
  list->AddItem(item, Repaint::deferred);
  // The silence chosen in Create outweighs the toParent given here, and it covers the empty tap
  // below as well.
  list->Select(0, ListNotice::toParent);
  HeadlessTap(50, 100);  // below the one row
  HeadlessPump();
  EXPECT_TRUE(parent.codes.empty());
}

// ---- pictures ----

struct PictureSetup {
  const char* golden;
  int width;
  int height;
  int rowHeight;
  int fontHeight;
  int strip;
  int rows;  // entries below the header rows, so that the strip shows
};

// Makes gtest name a failing case by its golden picture instead of dumping the struct's bytes. It
// is found through the argument's namespace, so it has to stay beside PictureSetup.
void PrintTo(const PictureSetup& s, std::ostream* os) { *os << s.golden; }

class ListPictureTest : public ::testing::TestWithParam<PictureSetup> {
 protected:
  void SetUp() override {
    const PictureSetup& s = GetParam();
    ASSERT_TRUE(HeadlessStart(s.width, s.height));
    HeadlessSetWatchdog(60);
  }
  void TearDown() override {
    HeadlessSetWatchdog(0);
    HeadlessStop();
  }
};

TEST_P(ListPictureTest, HeadersMarkupCheckBoxesIconsAndStrip) {
  const PictureSetup& s = GetParam();
  // Host and list are locals, so both windows are gone before TearDown stops the backend, the list
  // ahead of its host.
  Recorder host;
  host.Create(nullptr, u"LISTPICTUREHOST", WS_POPUP | WS_VISIBLE, u"", 0, 0, s.width, s.height, nullptr, 0);
  CListCtrl list;
  list.SetColor(0x000000, ListColor::border);
  list.SetColor(0xFFFFFF, ListColor::background);
  // Colours set from code are COLORREFs with blue in the high byte, so this is blue; the markup
  // below writes red first.
  list.SetColor(0xFF0000, ListColor::selectionMark);
  list.SetStripWidth(s.strip);
  list.SetRowHeight(s.rowHeight);
  list.SetFont(s.fontHeight, FW_NORMAL, u"Tahoma");
  list.AddColumn(s.width, u"appointment");
  list.SetCheckBoxSize(s.rowHeight / 2);
  list.Create(host.GetHandle(), 0, 0, s.width, s.height, ControlBorder::line, ListNotice::toParent);

  CListItem header;
  header.SetText(0, u"Appointments");
  header.SetBackColor(0x000000);
  header.SetTextColor(0xFFFFFF);
  header.SetSelectable(0);
  list.AddItem(header, Repaint::deferred);
  const char16_t* entries[] = {
      u"<font color='#000000'><b>Dentist</b><br>9:30 AM - 10:15 AM (every day)</font>",
      u"<font color='#006000'><b>Lunch</b> <i>with</i> <u>Ana</u><br>12:00 PM - 1:00 PM</font>",
      u"<font color='#000080'><b>H<sub>2</sub>O</b> x<sup>2</sup><br>all day</font>",
  };
  int i = 0;
  for (const char16_t* text : entries) {
    CListItem entry;
    entry.SetMarkup();
    entry.SetText(0, text);
    entry.SetBackColor(i++ % 2 ? 0xEEEEEE : 0xFFFFFF);
    // `i` has already been raised in the line above, so 2 means the second entry, Lunch, which
    // also has the grey background.
    if (i == 2) entry.SetIcon(107, 2, s.width - 40);
    list.AddItem(entry, Repaint::deferred);
  }
  // A copy of the first header, so it keeps the colours and stays unselectable; only the text
  // differs.
  CListItem tasks = header;
  tasks.SetText(0, u"Tasks");
  list.AddItem(tasks, Repaint::deferred);
  // With the two headers and three entries, 8 tasks make 13 rows of 32 pixels, 416 in all, on a
  // screen of 320; 12 tasks make 17 rows of 64, so 1088 on 800.
  for (int t = 0; t < s.rows; ++t) {
    CListItem task;
    task.SetCheckBox(1);
    task.SetChecked(t % 2);
    task.SetText(0, t % 2 ? u"Done task" : u"Open task with a long subject that does not fit the row");
    task.SetBackColor(t % 2 ? 0xEEEEEE : 0xFFFFFF);
    list.AddItem(task, Repaint::deferred);
  }
  // Row 0 is the header and row 1 Dentist, so this marks Lunch, the row with both icon and markup.
  list.Select(2, ListNotice::silent);
  HeadlessPump();
  int width = 0;
  int height = 0;
  const uint32_t* pixels = HeadlessScreenPixels(&width, &height);
  EXPECT_TRUE(pelmora::test::MatchesGolden(s.golden, pixels, width, height, width,
                                           {.maxChannelDiff = 48, .maxDifferingPixels = 200}));
}

// The large pictures double the row and font heights of the small ones, while the strip widths
// stay 18 and 9. The name function skips the 8 characters of "ui/list_", leaving names such as
// 240x320_strip18, because gtest accepts no slash in a parameter name.
INSTANTIATE_TEST_SUITE_P(Sizes, ListPictureTest,
                         ::testing::Values(PictureSetup{"ui/list_240x320_strip18", 240, 320, 32, 14, 18, 8},
                                           PictureSetup{"ui/list_240x320_strip9", 240, 320, 32, 14, 9, 8},
                                           PictureSetup{"ui/list_480x800_strip18", 480, 800, 64, 28, 18, 12},
                                           PictureSetup{"ui/list_480x800_strip9", 480, 800, 64, 28, 9, 12}),
                         [](const auto& info) { return std::string(info.param.golden + 8); });

}  // namespace
