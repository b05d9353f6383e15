#include "base/AppSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(AppSettings, StartsWithTheBuiltInValues) {
  const LayoutScale fresh;
  EXPECT_FALSE(fresh.hiRes);
  EXPECT_EQ(fresh.layoutHalves, 2);
}

TEST(AppSettings, TheLayoutFactorFollowsTheUprightWidthInHalfSteps) {
  const struct {
    int width, height;
    bool hiRes;
    int halves;
    int scaled26, scaled1, scaledMinus3;  // ScaleForScreen of 26, 1 and -3
  } cases[] = {
      {240, 320, false, 2, 26, 1, -3},   // the small screen: lengths as given
      {239, 320, false, 2, 26, 1, -3},   // never below 1
      {320, 240, false, 2, 26, 1, -3},   // landscape: its height, 240
      {359, 640, false, 2, 26, 1, -3},
      {360, 720, false, 3, 39, 2, -5},   // a phone at scale 2: 1.5, halves rounded away from 0
      {479, 800, false, 3, 39, 2, -5},
      {480, 800, true, 4, 52, 2, -6},    // the large screen: twice
      {800, 480, true, 4, 52, 2, -6},    // its landscape
      {480, 743, true, 4, 52, 2, -6},    // a desktop window shrunk to the screen's height
      {600, 1024, true, 5, 65, 3, -8},
      {720, 1440, true, 6, 78, 3, -9},   // a phone at scale 3 ... 2
      {1366, 768, true, 6, 78, 3, -9},   // a desktop's full screen counts its height
      {1920, 1080, true, 9, 117, 5, -14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const LayoutScale scale = LayoutScale::ForScreen(c.width, c.height);
    EXPECT_EQ(scale.hiRes, c.hiRes);
    EXPECT_EQ(scale.layoutHalves, c.halves);
    EXPECT_EQ(scale.ScaleForScreen(26), c.scaled26);
    EXPECT_EQ(scale.ScaleForScreen(1), c.scaled1);
    EXPECT_EQ(scale.ScaleForScreen(-3), c.scaledMinus3);
    EXPECT_EQ(scale.ScaleForScreen(0), 0);
  }
}

}  // namespace
