// Reference pictures of the pop-up menu: five choices after the slide, the first selected, in
// the shipped dark (default) and light skins, at 240 x 320 and 480 x 800; and the main menu's
// choices in French, Russian and Japanese at 240 x 320.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "forms/MenuForm.h"
#include "tests/support/Golden.h"
#include "tests/support/ScriptFonts.h"
#include "tests/support/ShippedLanguage.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

struct MenuPicture {
  const char* name;
  const char* skin;
  int width, height;
  const char* language = nullptr;  // the shipped file's code; null: the English words below
  const char* locale = "en_GB.UTF-8";
};

void PrintTo(const MenuPicture& c, std::ostream* out) { *out << c.name; }

// Japanese needs its CJK face; Latin and Cyrillic are drawn from the same faces as before.
const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new pelmora::test::ScriptFontsEnvironment);

class MenuFormPicture : public ::testing::TestWithParam<MenuPicture> {};

TEST_P(MenuFormPicture, MatchesReference) {
  const MenuPicture& c = GetParam();
  if (c.language && std::string(c.language) == "ja" && !pelmora::test::ScriptFontInstalled(pelmora::test::kCjkFont))
    GTEST_SKIP() << pelmora::test::MissingFont(pelmora::test::kCjkFont, "fonts-wqy-microhei");
  UiHarness ui({.width = c.width, .height = c.height, .locale = c.locale});
  const char* source = std::getenv("PELMORA_SOURCE_DIR");
  SkinSettings skin;
  ASSERT_TRUE(ReadSkin(std::string(source ? source : ".") + "/resources/", c.skin, skin));
  SkinIntoFormContext(skin, pelmora::test::HarnessFormContext());
  const ContextMenuColors& colors = pelmora::test::HarnessFormContext().skin.contextMenu;

  CItemList choices;
  if (c.language) {
    const ShippedLanguage words(c.language);
    int value = 0;
    for (const char* key :
         {"context.Today", "context.NewAppointment", "context.NewTask", "context.About", "context.Exit"})
      choices.Add(words.Translate(key), ++value);
  } else {
    choices.Add(u"Today", 1);
    choices.Add(u"New appointment", 2);
    choices.Add(u"New task", 3);
    choices.Add(u"About", 4);
    choices.Add(u"Exit", 5);
  }
  CMenuForm menu{pelmora::test::HarnessFormContext()};
  menu.SetChoices(choices);
  std::vector<uint32_t> screen;
  RECT list{};
  ui.RunModal(menu, {[] {},
                     [&] {
                       screen = ui.Screen();
                       GetWindowRect(menu.GetList().GetHandle(), &list);
                       ui.ForwardKey(VK_RETURN);
                     }});
  ASSERT_EQ(screen.size(), static_cast<size_t>(c.width) * c.height);
  auto at = [&](int x, int y) {
    const uint32_t p = screen[static_cast<size_t>(y) * c.width + x];
    return static_cast<COLORREF>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
  };
  // The skin's colours where the menu puts them: the frame around the list, the selection mark
  // on the first row, the list's background on the second.
  const int rowHeight = menu.GetList().GetRowHeight();
  EXPECT_EQ(at(list.left - 1, list.top + 10), colors.colorBorder);
  EXPECT_EQ(at(list.left + 3, list.top + rowHeight / 2), colors.colorSelectionMark);
  EXPECT_EQ(at(list.left + 3, list.top + rowHeight + rowHeight / 2), colors.colorBg);
  // Text is drawn by FreeType: a few grey levels on glyph edges.
  EXPECT_TRUE(pelmora::test::MatchesGolden(std::string("forms/") + c.name, screen.data(), c.width, c.height, c.width,
                                           {.maxChannelDiff = 48, .maxDifferingPixels = 80}));
}

const MenuPicture kPictures[] = {
    {"menu_dark_240x320", "skin.pelmorablack.ini", 240, 320},
    {"menu_light_240x320", "skin.pelmoralight.ini", 240, 320},
    {"menu_dark_480x800", "skin.pelmorablack.ini", 480, 800},
    {"menu_light_480x800", "skin.pelmoralight.ini", 480, 800},
    {"menu_fr_240x320", "skin.pelmorablack.ini", 240, 320, "fr", "fr_FR.UTF-8"},
    {"menu_ru_240x320", "skin.pelmorablack.ini", 240, 320, "ru", "ru_RU.UTF-8"},
    {"menu_ja_240x320", "skin.pelmorablack.ini", 240, 320, "ja", "ja_JP.UTF-8"},
    {"menu_dark_720x1440", "skin.pelmorablack.ini", 720, 1440},
};
INSTANTIATE_TEST_SUITE_P(Menu, MenuFormPicture, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
