// The About box on the headless backend: it rises to the task bar's line, a tap or Return
// closes it, the arrow keys do not.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/AboutBox.h"
#include "app/SyncRunner.h"
#include "base/Language.h"
#include "platform/wm/Headless.h"
#include "tests/support/Golden.h"
#include "tests/support/ShippedLanguage.h"
#include "tests/support/TempDir.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

TEST(AboutBoxTest, ATapOnTheBoxClosesIt) {
  UiHarness ui({.taskBarHeight = 26});
  CAboutBox box{pelmora::test::HarnessFormContext()};
  RECT slid{};
  const INT_PTR result = ui.RunModal(box, {
                                              [] {},
                                              [&] {
                                                GetWindowRect(box.GetHandle(), &slid);
                                                HeadlessTap(200, 300);
                                              },
                                          });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(slid.top, 26);
  EXPECT_EQ(slid.bottom, 320);
  EXPECT_EQ(slid.right - slid.left, 240);
}

TEST(AboutBoxTest, ReturnClosesItAndTheArrowKeysDoNot) {
  UiHarness ui;
  CAboutBox box{pelmora::test::HarnessFormContext()};
  bool openAfterArrows = false;
  const INT_PTR result = ui.RunModal(box, {
                                              [] {},
                                              [&] {
                                                for (int key : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN}) ui.ForwardKey(key);
                                              },
                                              [&] {
                                                openAfterArrows = IsWindow(box.GetHandle());
                                                ui.ForwardKey(VK_RETURN);
                                              },
                                          });
  EXPECT_TRUE(openAfterArrows);
  EXPECT_EQ(result, IDOK);
}

TEST(AboutBoxTest, ShowsTheIconCentredOnDarkGreyAtBothScales) {
  for (const int width : {240, 480}) {
    SCOPED_TRACE(width);
    const int height = width == 240 ? 320 : 800;
    UiHarness ui({.width = width, .height = height});
    CAboutBox box{pelmora::test::HarnessFormContext()};
    COLORREF corner = 0, iconMiddle = 0, besideIcon = 0;
    ui.RunModal(box, {[] {},
                      [&] {
                        corner = HeadlessScreenPixel(1, height - 2);
                        // The 48-pixel icon (96 on the wide screen) hangs 2 pixels below the top.
                        const int icon = width == 240 ? 48 : 96;
                        iconMiddle = HeadlessScreenPixel(width / 2, 2 + icon / 2);
                        besideIcon = HeadlessScreenPixel(width / 2 - icon / 2 - 2, 2 + icon / 2);
                        ui.ForwardKey(VK_RETURN);
                      }});
    EXPECT_EQ(corner, 0x404040u);
    EXPECT_EQ(besideIcon, 0x404040u);
    EXPECT_NE(iconMiddle, 0x404040u);
  }
}

}  // namespace

namespace {

struct AboutPicture {
  const char* name;
  int width, height;
};

// The screen while the box is shown on a width x height screen; Return then closes it.
std::vector<uint32_t> AboutScreen(int width, int height, const CLanguage& language) {
  UiHarness ui({.width = width, .height = height, .language = &language});
  CAboutBox box{pelmora::test::HarnessFormContext()};
  std::vector<uint32_t> screen;
  ui.RunModal(box, {[] {},
                    [&] {
                      screen = ui.Screen();
                      ui.ForwardKey(VK_RETURN);
                    }});
  return screen;
}

TEST(AboutBoxPicture, MatchesReference) {
  const ShippedLanguage english;
  for (const AboutPicture& c : {AboutPicture{"about_240x320", 240, 320}, AboutPicture{"about_480x800", 480, 800}}) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> screen = AboutScreen(c.width, c.height, english);
    // The version text is drawn by FreeType: a few grey levels on glyph edges.
    EXPECT_TRUE(pelmora::test::MatchesGolden(std::string("app/") + c.name, screen.data(), c.width, c.height, c.width,
                                             {.maxChannelDiff = 48, .maxDifferingPixels = 40}));
  }
}

// The version text takes the skin's menu text colour: the dark skin's light grey is readable
// on the box's dark grey, where the built-in black is hardly seen.
TEST(AboutBoxTest, TheVersionTextTakesTheSkinsTextColour) {
  for (const COLORREF text : {COLORREF{0x000000}, COLORREF{0xECE8E6}}) {
    SCOPED_TRACE(text);
    UiHarness ui({.width = 240, .height = 320});
    pelmora::test::HarnessFormContext().skin.contextMenu.colorText = text;
    CAboutBox box{pelmora::test::HarnessFormContext()};
    int inTextColour = 0;
    ui.RunModal(box, {[] {},
                      [&] {
                        const std::vector<uint32_t> screen = ui.Screen();
                        // 0x00RRGGBB on the screen; the skin's colour is 0x00BBGGRR.
                        const uint32_t wanted = (text & 0xFF) << 16 | (text & 0xFF00) | (text >> 16 & 0xFF);
                        // The version line lies 56 to 76 pixels down.
                        auto near = [&](uint32_t p) {
                          for (int shift : {0, 8, 16})
                            if (std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(wanted >> shift & 0xFF)) > 32)
                              return false;
                          return true;
                        };
                        for (size_t i = 56 * 240; i < 80 * 240; ++i) inTextColour += near(screen[i]);
                        ui.ForwardKey(VK_RETURN);
                      }});
    EXPECT_GT(inTextColour, 20);
  }
}

// Pixels of the sync lines' light grey in the box, below the version text.
int SyncTextPixels(const std::vector<uint32_t>& screen, int width, int fromRow) {
  int count = 0;
  // Skips the rows above fromRow: row 110 at width 240 starts at index 26400 of 76800.
  for (size_t i = static_cast<size_t>(fromRow) * width; i < screen.size(); ++i) {
    const uint32_t p = screen[i];
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    // Equal channels leave out coloured pixels, and the 0x90 floor leaves out the 0x404040
    // background and the darker glyph edges.
    if (r > 0x90 && r == g && g == b) ++count;
  }
  return count;
}

TEST(AboutBoxSync, ShowsTheLastSuccessAndTheErrorLineOfAFailedRunOnlyWhenSyncIsConfigured) {
  TempDir dir;
  const std::string root = dir.Root().string();
  const std::string flag = root + "/fail";
  SyncRunnerOptions options;
  options.logPath = root + "/sync.log";
  options.command = "/bin/sh -c 'if [ -e " + flag + " ]; then echo \"error: server said 401\"; exit 1; fi'";
  const auto runOnce = [](CSyncRunner& runner, int count) {
    runner.RunSoon();
    for (int i = 0; i < 500 && !(runner.Status().runsStarted >= count && !runner.Status().running); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // Without a sync the box is as before: nothing light below the version.
  EXPECT_EQ(SyncTextPixels(AboutScreen(240, 320, CLanguage::Untranslated()), 240, 110), 0);

  CSyncRunner runner(options, [] {});
  SetProgramSyncRunner(&runner);
  runOnce(runner, 1);
  ASSERT_GT(runner.Status().lastSuccess, 0);
  const int oneLine = SyncTextPixels(AboutScreen(240, 320, CLanguage::Untranslated()), 240, 60);
  EXPECT_GT(oneLine, 20) << "no last sync line";

  std::ofstream(flag) << "";
  runOnce(runner, 2);
  ASSERT_TRUE(runner.Status().lastRunFailed);
  const std::vector<uint32_t> failed = AboutScreen(240, 320, CLanguage::Untranslated());
  EXPECT_GT(SyncTextPixels(failed, 240, 60), oneLine + 20) << "no error line";
  SetProgramSyncRunner(nullptr);
}

}  // namespace
