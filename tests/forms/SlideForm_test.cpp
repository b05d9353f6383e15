// The slide-in base on the headless backend: where a form starts, when it slides, every
// position it passes (each one presented), and what activation does.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "forms/SlideForm.h"
#include "forms/SlideLaw.h"
#include "platform/shell/shell.h"
#include "platform/wm/Headless.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::PositionRecording;
using pelmora::test::UiHarness;
using pelmora::test::UiOptions;

// The smallest derived form: placed below the screen (or at a chosen top), slides, notes when.
class PlainForm : public CSlideForm {
 public:
  PlainForm() : CSlideForm(pelmora::test::HarnessFormContext()) {}
  LRESULT OnInitDialog(HWND dialog) override {
    initTick = HeadlessNow();
    PlaceBelowScreen();
    if (startTop >= 0) {
      RECT r{};
      GetWindowRect(dialog, &r);
      MoveWindow(dialog, r.left, startTop, r.right - r.left, r.bottom - r.top, TRUE);
    }
    return CSlideForm::OnInitDialog(dialog);
  }
  void SlideIn() override {
    slideTicks.push_back(HeadlessNow());
    Slide();
  }
  RECT Rect() const {
    RECT r{};
    GetWindowRect(GetHandle(), &r);
    return r;
  }

  int startTop = -1;
  DWORD initTick = 0;
  std::vector<DWORD> slideTicks;
};

using RecordedForm = PositionRecording<PlainForm>;

// The tops a form passes after its placing below the screen.
std::vector<int> SlideTops(const RecordedForm& form) {
  return std::vector<int>(form.tops.begin() + 1, form.tops.end());
}

TEST(FormContext, StartsWithTheBuiltInValues) {
  const FormContext fresh;
  EXPECT_EQ(fresh.animationSpeed, 8);
  EXPECT_EQ(fresh.showWeekNumber, 0);
  EXPECT_FALSE(fresh.ownStatusBar);
  EXPECT_EQ(fresh.taskBarHeight, 0);
  EXPECT_DOUBLE_EQ(fresh.formSlideSpeed, 0.9);
  EXPECT_EQ(fresh.mainWindow, nullptr);
  EXPECT_EQ(fresh.detailTextColor, u"#000000");
  for (COLORREF c : fresh.calendarColors) EXPECT_EQ(c, 0u);
  EXPECT_EQ(fresh.skin.addModifyForm.colorBgSel, 0xFF0000u);
  EXPECT_EQ(fresh.skin.addModifyForm.colorHeaderBg, 0x5C5C5Cu);
  EXPECT_EQ(fresh.skin.detailView.colorBg2, 0xC0C0C0u);
}

TEST(SlideFormTest, RisesByTheLawWithEveryStepPresented) {
  UiHarness ui({.width = 240, .height = 320, .taskBarHeight = 26, .formSlideSpeed = 0.9});
  RecordedForm form;
  RECT before{};
  const INT_PTR result = ui.RunModal(form, {
                                               [&] { before = form.Rect(); },
                                               [&] { form.EndModal(IDOK); },
                                           });
  EXPECT_EQ(result, IDOK);
  // Placed full width, as tall as the screen below the strip, just below the bottom edge.
  EXPECT_EQ(before.left, 0);
  EXPECT_EQ(before.top, 320);
  EXPECT_EQ(before.right, 240);
  EXPECT_EQ(before.bottom, 320 + 294);
  ASSERT_FALSE(form.tops.empty());
  EXPECT_EQ(form.tops.front(), 320);
  // Travel 294: steps 90, 62, 43, 29, 20, 15, 9, 7, 5, 3, 2, 2, then single pixels to 26.
  const std::vector<int> expected = {230, 168, 125, 96, 76, 61, 52, 45, 40, 37, 35, 33, 32, 31, 30, 29, 28, 27, 26};
  EXPECT_EQ(SlideTops(form), expected);
  // Each position was on the screen before the next move.
  for (size_t i = 1; i + 1 < form.presentsBefore.size(); ++i)
    EXPECT_GT(form.presentsBefore[i + 1], form.presentsBefore[i]) << "step " << i;
}

TEST(SlideFormTest, SlidesOnceFiftyMillisecondsAfterInitialisation) {
  UiHarness ui({.taskBarHeight = 26});
  PlainForm form;
  int topBeforeTimer = 0;
  size_t slidesBeforeTimer = 9;
  ui.RunModal(form, {
                        [&] {
                          topBeforeTimer = form.Rect().top;
                          slidesBeforeTimer = form.slideTicks.size();
                        },
                        [&] { HeadlessAdvance(1000); },  // the timer was killed: no second slide
                        [&] { form.EndModal(IDOK); },
                    });
  EXPECT_EQ(topBeforeTimer, 320);
  EXPECT_EQ(slidesBeforeTimer, 0u);
  ASSERT_EQ(form.slideTicks.size(), 1u);
  EXPECT_EQ(form.slideTicks[0] - form.initTick, kSlideDelayMs);
}

struct SlideCase {
  const char* name;
  int taskBarHeight;
  double speed;
  int startTop;  // -1: just below the screen
  int steps;     // moves after the placing
  int finalTop;
};

TEST(SlideFormTest, EdgesOfTheLaw) {
  const SlideCase cases[] = {
      // Already on the line, or above it: the form does not move.
      {"at the line", 26, 0.9, 26, 0, 26},
      {"above the line", 26, 0.9, 10, 0, 10},
      // Factor 0: 294 single pixels.
      {"factor 0", 26, 0.0, -1, 294, 26},
      // 5 x 100 % = 500 pixels in one step: stops at the first position at or above the line.
      {"factor 5", 26, 5.0, -1, 1, 320 - 500},
      // No task bar: the full 320 pixels, in 21 steps (230, 167, 121, 88, ... 1, 0).
      {"no task bar", 0, 0.9, -1, 21, 0},
  };
  for (const SlideCase& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui({.taskBarHeight = c.taskBarHeight, .formSlideSpeed = c.speed});
    RecordedForm form;
    form.startTop = c.startTop;
    RECT last{};
    ui.RunModal(form, {[] {},
                       [&] {
                         last = form.Rect();
                         form.EndModal(IDOK);
                       }});
    ASSERT_EQ(form.slideTicks.size(), 1u);
    const size_t placings = c.startTop >= 0 ? 2 : 1;
    ASSERT_GE(form.tops.size(), placings);
    EXPECT_EQ(form.tops.size() - placings, static_cast<size_t>(c.steps));
    EXPECT_EQ(form.tops.back(), c.finalTop);
    // A full-height form under no task bar covers the whole screen.
    if (c.taskBarHeight == 0) {
      EXPECT_EQ(last.top, 0);
      EXPECT_EQ(last.bottom, 320);
    }
  }
}

TEST(SlideFormTest, ActivationRepaintsTheMainWindowAndAppliesTheFullScreenFlags) {
  for (const bool ownStatusBar : {false, true}) {
    SCOPED_TRACE(ownStatusBar ? "own status strip" : "task bar kept");
    UiHarness ui({.taskBarHeight = ownStatusBar ? 26 : 0, .ownStatusBar = ownStatusBar});
    PlainForm form;
    int paintsBefore = ui.Parent().paints;
    bool fullScreen = !ownStatusBar;
    bool fullScreenAgain = !ownStatusBar;
    int paintsAfterFirst = 0;
    int paintsAfterSecond = 0;
    ui.RunModal(form, {
                          [&] {
                            fullScreen = HeadlessFullScreen();
                            paintsAfterFirst = ui.Parent().paints;
                            // A second form on top takes the activation; when it ends the first is active again.
                            PlainForm inner;
                            ui.Parent().paints = 0;
                            ui.RunModal(inner,
                                        {[&] {
                                          // Meanwhile the task bar comes back (the shell showed it).
                                          SHFullScreen(inner.GetHandle(), SHFS_SHOWTASKBAR);
                                          inner.EndModal(IDCANCEL);
                                        }},
                                        form.GetHandle());
                            paintsAfterSecond = ui.Parent().paints;
                            fullScreenAgain = HeadlessFullScreen();
                          },
                          [&] { form.EndModal(IDOK); },
                      });
    // Flags 10 hide the task bar (full screen); 8 hide only the input-panel button.
    EXPECT_EQ(fullScreen, ownStatusBar);
    // Active again, the form applies its flags again.
    EXPECT_EQ(fullScreenAgain, ownStatusBar);
    EXPECT_GT(paintsAfterFirst, paintsBefore);
    // Activated once by the inner form and once more when it ended.
    EXPECT_GE(paintsAfterSecond, 2);
  }
}

}  // namespace

// A display at 60 Hz: every shown position costs one refresh on the clock (17, 17, 16 ms).
class SixtyHertzForm : public RecordedForm {
 public:
  LRESULT OnWindowPosChanged(LPARAM lParam) override {
    const LRESULT result = RecordedForm::OnWindowPosChanged(lParam);
    if (tops.size() > 1) {
      times.push_back(HeadlessNow());
      HeadlessAdvance(times.size() % 3 == 0 ? 16 : 17);
    }
    return result;
  }
  std::vector<DWORD> times;
};

// At the display's rate a full slide-in takes at most 300 ms on every screen: it shows only
// positions of the law, in order, ending on the line, and passes over those due within one
// refresh; a short slide shows every position.
TEST(SlideFormTest, AtTheDisplaysRateAFullSlideTakesAtMostThreeHundredMilliseconds) {
  const struct {
    int width, height, taskBar;
    size_t lawSteps;
  } cases[] = {{240, 320, 0, 21}, {480, 800, 0, 56}, {720, 1440, 0, 104}, {1080, 2160, 0, 157}, {240, 320, 150, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " under " << c.taskBar);
    UiHarness ui({.width = c.width, .height = c.height, .taskBarHeight = c.taskBar});
    SixtyHertzForm form;
    ui.RunModal(form, {[] {}, [&] { form.EndModal(IDOK); }});
    const std::vector<int> law = SlidePositions(c.height, c.taskBar, c.height, 0.9);
    ASSERT_EQ(law.size(), c.lawSteps);
    const std::vector<int> shown = SlideTops(form);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.taskBar);
    size_t at = 0;
    for (int top : shown) {
      while (at < law.size() && law[at] != top) ++at;
      EXPECT_LT(at, law.size()) << top << " is no position of the law, or out of order";
    }
    // 300 ms at 60 Hz, the last frame's refresh included: at most 18 frames, the first at once.
    EXPECT_LE(shown.size(), std::min<size_t>(c.lawSteps, 18));
    EXPECT_LE(form.times.back() - form.times.front() + 16, 300u);
    if (c.lawSteps * 50 < 283 * 3) {
      EXPECT_EQ(shown, law);
    }
  }
}
