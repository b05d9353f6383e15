// The text box: its font height rule and its paint on the headless backend.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win32.h"
#include "platform/wm/Headless.h"
#include "ui/TextBox.h"
#include "ui/Window.h"

namespace {

class Host : public CWindow {};

class TextBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HeadlessStart(240, 320));
    HeadlessSetWatchdog(60);
    host.Create(nullptr, u"TEXTBOXHOST", WS_POPUP | WS_VISIBLE, u"", 0, 0, 240, 320, nullptr, 0);
  }
  void TearDown() override {
    HeadlessSetWatchdog(0);
    HeadlessStop();
  }
  Host host;
};

TEST_F(TextBoxTest, FontHeightDefaultsToWindowHeightLessFour) {
  struct Case {
    int setHeight;  // 0: not set
    int windowHeight;
    int fontHeight;
  } cases[] = {{0, 28, 24}, {0, 40, 36}, {18, 28, 18}};
  for (const Case& c : cases) {
    CTextBox box;
    if (c.setHeight) box.SetFontHeight(c.setHeight);
    box.Create(host.GetHandle(), 0, 0, 100, c.windowHeight, ControlBorder::none);
    EXPECT_EQ(box.GetFontHeight(), c.fontHeight) << "window " << c.windowHeight;
  }
}

TEST_F(TextBoxTest, PaintsItsColoursAndCentredText) {
  CTextBox box;
  box.SetBackColor(0x000000);
  box.SetForeColor(0xFFFFFF);
  box.SetFontHeight(18);
  box.SetAlignFlags(kCentredSingleLine);
  box.Create(host.GetHandle(), 10, 10, 200, 28, ControlBorder::none);
  box.SetText(u"Wednesday");
  HeadlessPump();

  // Ink bounds of the text: light pixels on the black fill.
  int left = 1000, right = -1, top = 1000, bottom = -1;
  for (int y = 10; y < 38; ++y) {
    for (int x = 10; x < 210; ++x) {
      if ((HeadlessScreenPixel(x, y) & 0xFF) > 0x80) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(right, left) << "no text drawn";
  EXPECT_EQ(HeadlessScreenPixel(11, 11), 0x000000u);
  // Centred: the margins left and right of the ink differ by a few pixels at most.
  EXPECT_NEAR(left - 10, 209 - right, 3);
  EXPECT_NEAR(top - 10, 37 - bottom, 4);
  EXPECT_EQ(HeadlessScreenPixel(5, 5), HeadlessScreenPixel(230, 300));  // the host around it
}

}  // namespace
