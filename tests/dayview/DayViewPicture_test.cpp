// Reference pictures of a busy day (five appointments, three tasks, the first entry selected)
// at both screen sizes, in the default and the light skin; in French and Russian (texts and
// dates) at 240 x 320; and of a day whose subjects hold a colour emoji, Japanese, Arabic and
// Chinese, under the scripts font configuration; and of a day whose first appointment has a
// location, at both sizes.

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "tests/dayview/DayViewFixture.h"
#include "tests/support/Golden.h"
#include "tests/support/ScriptFonts.h"

namespace dayview_test {
namespace {

// Only the day of other scripts draws from the faces this adds; the other days' text is Latin
// and Cyrillic.
const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new pelmora::test::ScriptFontsEnvironment);

struct PictureCase {
  const char* name;
  int width, height;
  const char* skin;
  const char* language = "en";
  const char* locale = "en_GB.UTF-8";
  const char* store = "march2008";
  int rows = 10;  // the list's, headers included
};

class DayViewPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(DayViewPicture, MatchesReference) {
  const PictureCase& c = GetParam();
  using pelmora::test::MissingFont;
  using pelmora::test::ScriptFontInstalled;
  if (std::string(c.store) == "scripts") {
    if (!ScriptFontInstalled(pelmora::test::kEmojiFont))
      GTEST_SKIP() << MissingFont(pelmora::test::kEmojiFont, "fonts-noto-color-emoji");
    if (!ScriptFontInstalled(pelmora::test::kCjkFont))
      GTEST_SKIP() << MissingFont(pelmora::test::kCjkFont, "fonts-wqy-microhei");
  }
  StoreCopy store(c.store);
  pelmora::test::UiOptions options;
  options.width = c.width;
  options.height = c.height;
  options.zone = "Europe/Berlin";
  options.locale = c.locale;
  const ShippedLanguage words(c.language);
  options.language = &words;
  pelmora::test::UiHarness ui(options);
  SkinSettings skin;
  ASSERT_TRUE(ReadSkin(std::string(std::getenv("PELMORA_SOURCE_DIR")) + "/resources/", c.skin, skin));
  SkinIntoFormContext(skin, pelmora::test::HarnessFormContext());

  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<uint32_t> screen;
  RunDayView(ui, form, 12,
             {[&] { ui.ForwardKey(VK_DOWN); },
              [&] {
                ASSERT_EQ(form.GetList().GetCount(), c.rows);
                ASSERT_EQ(form.GetList().GetSelection(), 1);
                screen = ui.Screen();
                form.EndModal(IDCANCEL);
              }});
  ASSERT_EQ(screen.size(), static_cast<size_t>(c.width) * c.height);
  // Text is drawn by FreeType: a few levels of grey may differ between versions.
  EXPECT_TRUE(pelmora::test::MatchesGolden(std::string("dayview/") + c.name, screen.data(), c.width, c.height, c.width,
                                           {.maxChannelDiff = 48, .maxDifferingPixels = 200}));
}

constexpr const char* kBlack = "skin.pelmorablack.ini";

INSTANTIATE_TEST_SUITE_P(
    Skins, DayViewPicture,
    ::testing::Values(PictureCase{"busy_day_240x320", 240, 320, kBlack},
                      PictureCase{"busy_day_480x800", 480, 800, kBlack},
                      PictureCase{"busy_day_light_240x320", 240, 320, "skin.pelmoralight.ini"},
                      PictureCase{"busy_day_light_480x800", 480, 800, "skin.pelmoralight.ini"},
                      PictureCase{"busy_day_720x1440", 720, 1440, kBlack},
                      PictureCase{"busy_day_fr_240x320", 240, 320, kBlack, "fr", "fr_FR.UTF-8"},
                      PictureCase{"busy_day_ru_240x320", 240, 320, kBlack, "ru", "ru_RU.UTF-8"},
                      PictureCase{"scripts_240x320", 240, 320, kBlack, "en", "en_GB.UTF-8", "scripts", 6},
                      PictureCase{"scripts_480x800", 480, 800, kBlack, "en", "en_GB.UTF-8", "scripts", 6},
                      PictureCase{"locations_240x320", 240, 320, kBlack, "en", "en_GB.UTF-8", "locations", 5},
                      PictureCase{"locations_480x800", 480, 800, kBlack, "en", "en_GB.UTF-8", "locations", 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dayview_test
