// The button on the headless backend: commands posted to the parent for taps, none once the
// finger has moved half the smaller side or the capture went elsewhere; and its two pictures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32.h"
#include "platform/wm/Headless.h"
#include "tests/support/Golden.h"
#include "ui/Button.h"
#include "ui/Window.h"

namespace {

constexpr UINT kCommandId = 0x1234;

struct Command {
  int id;
  int code;
  LPARAM source;
};

class Recorder : public CWindow {
 public:
  // Runs when the posted command is dispatched, so tests pump before they read `commands`.
  void OnCommand(WORD id, WORD code, LPARAM lParam) override { commands.push_back({id, code, lParam}); }
  std::vector<Command> commands;
};

class ButtonTest : public ::testing::Test {
 protected:
  // The platform must run before a window is created; the pump lets the first paint finish, so
  // that a test can read pixels at once.
  void SetUp() override {
    ASSERT_TRUE(HeadlessStart(240, 320));
    HeadlessSetWatchdog(60);
    parent.Create(nullptr, u"BUTTONTESTPARENT", WS_POPUP | WS_VISIBLE, u"", 0, 0, 240, 320, nullptr, 0);
    // 100 x 40 at (20, 20): a press is cancelled by a summed move of 20 pixels.
    button.Create(parent.GetHandle(), u"Ok", 20, 20, 100, 40, kCommandId);
    HeadlessPump();
  }
  void TearDown() override {
    HeadlessSetWatchdog(0);
    HeadlessStop();
  }

  Recorder parent;
  CButtonCtrl button;
};

// The offsets in x and y are added without sign and compared with half the smaller side, 40 / 2 =
// 20. From the press at (60, 40), (72, 47) gives 12 + 7 = 19 and still commands, (72, 48) gives 20
// and cancels, and (50, 30) gives 10 + 10. Going to (80, 40) cancels for good, though the finger
// returns to where it started.
TEST_F(ButtonTest, TapsPostOneCommandAndMovesCancel) {
  struct Case {
    const char* name;
    std::vector<POINT> moves;  // after the press at (60, 40)
    POINT release;
    size_t commands;
  } cases[] = {
      {"still tap", {}, {60, 40}, 1},
      {"move of 19", {{72, 47}}, {72, 47}, 1},
      {"move of exactly half the smaller side", {{72, 48}}, {72, 48}, 0},
      {"upward and left count too", {{50, 30}}, {50, 30}, 0},
      {"cancelled stays cancelled on return", {{80, 40}, {60, 40}}, {60, 40}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parent.commands.clear();
    HeadlessPointerDown(60, 40);
    HeadlessPump();
    EXPECT_TRUE(button.IsPressed());
    for (const POINT& p : c.moves) {
      HeadlessPointerMove(p.x, p.y);
      HeadlessPump();  // queued moves coalesce into the last one
    }
    HeadlessPointerUp(c.release.x, c.release.y);
    HeadlessPump();
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(GetCapture(), nullptr);
    // Fatal, so that commands[0] is not read from an empty vector.
    ASSERT_EQ(parent.commands.size(), c.commands);
    if (c.commands) {
      EXPECT_EQ(parent.commands[0].id, static_cast<int>(kCommandId));
      // The button sends its id in the place of the notification code too.
      EXPECT_EQ(parent.commands[0].code, static_cast<int>(kCommandId));
      EXPECT_EQ(parent.commands[0].source, reinterpret_cast<LPARAM>(button.GetHandle()));
    }
  }
}

// Another window taking the capture ends the press. The release sent by hand uses the button's own
// coordinates: (40, 20) there is (60, 40) on the screen, the point pressed.
TEST_F(ButtonTest, LosingTheCaptureCancelsThePress) {
  HeadlessPointerDown(60, 40);
  HeadlessPump();
  ASSERT_EQ(GetCapture(), button.GetHandle());
  SetCapture(parent.GetHandle());
  HeadlessPump();
  EXPECT_FALSE(button.IsPressed());
  // Even a release that still reaches the button posts nothing.
  SendMessageW(button.GetHandle(), WM_LBUTTONUP, 0, MAKELPARAM(40, 20));
  ReleaseCapture();
  HeadlessPump();
  EXPECT_TRUE(parent.commands.empty());
}

TEST_F(ButtonTest, HoverAndAPressFromElsewhereLeaveItAlone) {
  // Sampled before the pointer moves, so that a hover which changed the button's look would show.
  const COLORREF idle = HeadlessScreenPixel(60, 40);
  for (int x : {30, 60, 110}) {  // a mouse crossing it without contact
    HeadlessPointerMove(x, 40);
    HeadlessPump();
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(HeadlessScreenPixel(60, 40), idle);
  }
  // Pressed on the parent, slid onto the button, lifted there.
  HeadlessPointerDown(60, 200);
  // (60, 200) is below the button, which ends at y = 60, so the press belongs to the parent.
  HeadlessPump();
  HeadlessPointerMove(60, 40);
  HeadlessPump();
  EXPECT_FALSE(button.IsPressed());
  HeadlessPointerUp(60, 40);
  HeadlessPump();
  EXPECT_TRUE(parent.commands.empty());
}

TEST_F(ButtonTest, PaintsInvertedWhilePressed) {
  // (25, 25) lies inside the fill, clear of the outline and the caption.
  EXPECT_EQ(HeadlessScreenPixel(25, 25), 0xFFFFFFu);
  HeadlessPointerDown(60, 40);
  HeadlessPump();
  EXPECT_EQ(HeadlessScreenPixel(25, 25), 0x000000u);
  HeadlessPointerUp(60, 40);
  HeadlessPump();
  EXPECT_EQ(HeadlessScreenPixel(25, 25), 0xFFFFFFu);
}

// ---- pictures ----

struct PictureSetup {
  // Path of the reference without its extension. The test name is what follows the 11 characters
  // of "ui/buttons_", here "240" or "480", so a new entry must keep that prefix.
  const char* golden;
  int width;
  int height;
  int scale;
};

// GoogleTest finds this by its name and prints the reference's name for a parameter instead of its
// raw bytes.
void PrintTo(const PictureSetup& s, std::ostream* os) { *os << s.golden; }

class ButtonPictureTest : public ::testing::TestWithParam<PictureSetup> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HeadlessStart(GetParam().width, GetParam().height));
    HeadlessSetWatchdog(60);
  }
  void TearDown() override {
    HeadlessSetWatchdog(0);
    HeadlessStop();
  }
};

TEST_P(ButtonPictureTest, PressedAndUnpressed) {
  const PictureSetup& s = GetParam();
  Recorder host;
  host.Create(nullptr, u"BUTTONPICTUREHOST", WS_POPUP | WS_VISIBLE, u"", 0, 0, s.width, s.height, nullptr, 0);
  CButtonCtrl ok;
  CButtonCtrl cancel;
  for (CButtonCtrl* b : {&ok, &cancel}) {
    b->SetBackColor(0x202020);
    b->SetForeColor(0xF0F0F0);
    b->SetFontHeight(14 * s.scale);
  }
  // At 240 pixels w is 112: Ok covers x 4 to 116 and Cancel 124 to 236, with margins of 4 and a
  // gap of 8; scale 2 doubles all of this.
  const int w = s.width / 2 - 8 * s.scale;
  ok.Create(host.GetHandle(), u"Ok", 4 * s.scale, 10 * s.scale, w, 28 * s.scale, 1);
  cancel.Create(host.GetHandle(), u"Cancel", s.width / 2 + 4 * s.scale, 10 * s.scale, w, 28 * s.scale, 2);
  HeadlessPump();
  HeadlessPointerDown(s.width / 2 + 20 * s.scale, 20 * s.scale);  // holds Cancel down
  HeadlessPump();
  ASSERT_TRUE(cancel.IsPressed());
  int width = 0;
  int height = 0;
  const uint32_t* pixels = HeadlessScreenPixels(&width, &height);
  // Only the top 48 * scale lines are compared, which takes in the buttons, ending at 38 * scale.
  // Up to 40 pixels may differ by more than 48 in a channel.
  EXPECT_TRUE(pelmora::test::MatchesGolden(s.golden, pixels, width, 48 * s.scale, width,
                                           {.maxChannelDiff = 48, .maxDifferingPixels = 40}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ButtonPictureTest,
                         ::testing::Values(PictureSetup{"ui/buttons_240", 240, 320, 1},
                                           PictureSetup{"ui/buttons_480", 480, 800, 2}),
                         [](const auto& info) { return std::string(info.param.golden + 11); });

}  // namespace
