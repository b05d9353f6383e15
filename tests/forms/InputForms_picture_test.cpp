// Reference pictures of the text, time and date input forms in the shipped dark skin, at
// 240 x 320 and 480 x 800: the text form with its preset selected and with a composition of
// the input method shown, and of several lines.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "forms/DateInputForm.h"
#include "forms/TextInputForm.h"
#include "forms/TimeInputForm.h"
#include "platform/wm/Headless.h"
#include "tests/support/Golden.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

// Text is drawn by FreeType: a few grey levels on glyph edges may differ between versions.
constexpr pelmora::test::Tolerance kTextTolerance{.maxChannelDiff = 64, .maxDifferingPixels = 200};

void UseShippedSkin() {
  SkinSettings skin;
  ASSERT_TRUE(ReadSkin(std::string(PELMORA_TEST_SOURCE_DIR) + "/resources/", "skin.pelmorablack.ini", skin));
  SkinIntoFormContext(skin, pelmora::test::HarnessFormContext());
  std::copy(skin.calendar.colors, skin.calendar.colors + kCalendarColorCount,
            pelmora::test::HarnessFormContext().calendarColors);
}

struct Size {
  int width, height;
  const char* suffix;
};
constexpr Size kSizes[] = {{240, 320, "240x320"}, {480, 800, "480x800"}, {720, 1440, "720x1440"}};

// Runs `form` until it has slid in, lets `after` act on it, then compares the screen.
void Compare(UiHarness& ui, CWindow& form, const std::string& name, std::function<void()> after) {
  std::vector<uint32_t> screen;
  ui.RunModal(form, {[] {},
                     [&] {
                       after();
                       HeadlessPump();
                       screen = ui.Screen();
                       EndDialog(form.GetHandle(), IDCANCEL);
                     }});
  ASSERT_EQ(screen.size(), static_cast<size_t>(ui.Options().width) * ui.Options().height);
  EXPECT_TRUE(pelmora::test::MatchesGolden(name, screen.data(), ui.Options().width, ui.Options().height,
                                           ui.Options().width, kTextTolerance));
}

TEST(InputFormsPictureTest, TextFormWithThePresetSelected) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(s.suffix);
    UiHarness ui({.width = s.width, .height = s.height});
    UseShippedSkin();
    CTextInputForm form{pelmora::test::HarnessFormContext()};
    form.SetText(u"Zahnarzt");
    Compare(ui, form, std::string("forms/text_selected_") + s.suffix, [] {});
  }
}

TEST(InputFormsPictureTest, TextFormWithACompositionShown) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(s.suffix);
    UiHarness ui({.width = s.width, .height = s.height});
    UseShippedSkin();
    CTextInputForm form{pelmora::test::HarnessFormContext()};
    form.SetText(u"Termin");
    Compare(ui, form, std::string("forms/text_composing_") + s.suffix, [&] {
      HeadlessKeyPress(VK_END);
      HeadlessType(u" in ");
      HeadlessCompose(u"Z\u00FCr");
    });
  }
}

// Notes: a line, then one too long for the field that breaks onto further rows; the caret at
// the end.
TEST(InputFormsPictureTest, TextFormOfSeveralLines) {
  for (const Size& s : {kSizes[0], kSizes[1]}) {
    SCOPED_TRACE(s.suffix);
    UiHarness ui({.width = s.width, .height = s.height});
    UseShippedSkin();
    CTextInputForm form{pelmora::test::HarnessFormContext()};
    form.SetLines(TextLines::several);
    form.SetText(u"Bring the voucher\nAsk for Jo at the desk, she knows the cut I like");
    Compare(ui, form, std::string("forms/text_lines_") + s.suffix,
            [&] { SendMessageW(form.GetEdit(), EM_SETSEL, 0xFFFF, 0xFFFF); });
  }
}

TEST(InputFormsPictureTest, TimeForm) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(s.suffix);
    UiHarness ui({.width = s.width, .height = s.height});
    UseShippedSkin();
    CTimeInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(SYSTEMTIME{2008, 3, 3, 12, 9, 30, 0, 0});
    Compare(ui, form, std::string("forms/time_") + s.suffix, [] {});
  }
}

// The 12-hour clock of an en_US locale: the hours 1 to 12 and a marker cell.
TEST(InputFormsPictureTest, TimeFormOnTheTwelveHourClock) {
  for (const Size& s : {kSizes[0], kSizes[1]}) {
    SCOPED_TRACE(s.suffix);
    UiHarness ui({.width = s.width, .height = s.height, .locale = "en_US.UTF-8"});
    UseShippedSkin();
    CTimeInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(SYSTEMTIME{2008, 3, 3, 12, 21, 30, 0, 0});
    Compare(ui, form, std::string("forms/time_12h_") + s.suffix, [] {});
  }
}

TEST(InputFormsPictureTest, DateForm) {
  for (const Size& s : kSizes) {
    SCOPED_TRACE(s.suffix);
    UiHarness ui({.width = s.width, .height = s.height});
    UseShippedSkin();
    CDateInputForm form{pelmora::test::HarnessFormContext()};
    form.SetValue(SYSTEMTIME{2008, 3, 3, 12, 9, 30, 0, 0});
    Compare(ui, form, std::string("forms/date_") + s.suffix, [] {});
  }
}

}  // namespace
