// Reference pictures of a busy day (five appointments, three tasks, the first entry selected)
// at both screen sizes, in the default and the light skin.

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "tests/dayview/DayViewFixture.h"
#include "tests/support/Golden.h"

namespace dayview_test {
namespace {

struct PictureCase {
  const char* name;
  int width, height;
  const char* skin;
};

class DayViewPicture : public ::testing::TestWithParam<PictureCase> {
 protected:
  static void SetUpTestSuite() { LoadShippedLanguage(); }
};

TEST_P(DayViewPicture, MatchesReference) {
  const PictureCase& c = GetParam();
  StoreCopy store("march2008");
  pelmora::test::UiOptions options;
  options.width = c.width;
  options.height = c.height;
  options.zone = "Europe/Berlin";
  pelmora::test::UiHarness ui(options);
  SkinSettings skin;
  ASSERT_TRUE(ReadSkin(std::string(std::getenv("PELMORA_SOURCE_DIR")) + "/resources/", c.skin, skin));
  PublishSkin(skin);

  CDayViewForm form;
  std::vector<uint32_t> screen;
  RunDayView(ui, form, 12,
             {[&] { ui.ForwardKey(VK_DOWN); },
              [&] {
                ASSERT_EQ(form.GetList().GetCount(), 10);
                ASSERT_EQ(form.GetList().GetSelection(), 1);
                screen = ui.Screen();
                form.EndModal(IDCANCEL);
              }});
  ASSERT_EQ(screen.size(), static_cast<size_t>(c.width) * c.height);
  // Text is drawn by FreeType: a few levels of grey may differ between versions.
  EXPECT_TRUE(pelmora::test::MatchesGolden(std::string("dayview/") + c.name, screen.data(), c.width, c.height, c.width,
                                           {.maxChannelDiff = 48, .maxDifferingPixels = 200}));
}

INSTANTIATE_TEST_SUITE_P(Skins, DayViewPicture,
                         ::testing::Values(PictureCase{"busy_day_240x320", 240, 320, "skin.pelmorablack.ini"},
                                           PictureCase{"busy_day_480x800", 480, 800, "skin.pelmorablack.ini"},
                                           PictureCase{"busy_day_light_240x320", 240, 320, "skin.pelmoralight.ini"},
                                           PictureCase{"busy_day_light_480x800", 480, 800, "skin.pelmoralight.ini"},
                                           PictureCase{"busy_day_720x1440", 720, 1440, "skin.pelmorablack.ini"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dayview_test
