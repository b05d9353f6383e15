/*
 * Checks the values a new settings record and several globals start with, and how ScaleForScreen
 * follows the global hiRes flag. The first test reads live globals, so tests that change them must
 * put them back.
 */
#include "base/AppSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(AppSettings, StartsWithTheBuiltInValues) {
  const AppSettingsRecord fresh;
  EXPECT_FALSE(fresh.hiRes);
  EXPECT_EQ(fresh.animationSpeed, 8);
  EXPECT_EQ(fresh.showWeekNumber, 0);
  EXPECT_FALSE(fresh.ownStatusBar);
  EXPECT_EQ(fresh.taskBarHeight, 0);
  EXPECT_DOUBLE_EQ(fresh.formSlideSpeed, 0.9);
  EXPECT_EQ(fresh.mainWindowHandle, nullptr);
  EXPECT_EQ(fresh.detailTextColor, u"#000000");
  for (COLORREF c : fresh.calendarColors) EXPECT_EQ(c, 0u);
  EXPECT_TRUE(keyPollRunning.load());
  EXPECT_EQ(foregroundForm.load(), nullptr);
  EXPECT_EQ(skinColors.addModifyForm.colorBgSel, 0xFF0000u);
  EXPECT_EQ(skinColors.addModifyForm.colorHeaderBg, 0x5C5C5Cu);
  EXPECT_EQ(skinColors.detailView.colorBg2, 0xC0C0C0u);
}

TEST(AppSettings, ScaleForScreenDoublesOnHighResolution) {
  // Only EXPECT checks follow, so even a failing one reaches the line that restores the flag.
  const bool saved = AppSettings.hiRes;
  AppSettings.hiRes = false;
  EXPECT_EQ(ScaleForScreen(26), 26);
  EXPECT_EQ(ScaleForScreen(-3), -3);
  AppSettings.hiRes = true;
  EXPECT_EQ(ScaleForScreen(26), 52);
  EXPECT_EQ(ScaleForScreen(0), 0);
  AppSettings.hiRes = saved;
}

}  // namespace
