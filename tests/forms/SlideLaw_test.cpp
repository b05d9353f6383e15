// The slide law as arithmetic: one step from a given top edge towards a line.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "forms/SlideLaw.h"

namespace {

struct StepCase {
  int top;
  int target;
  int screenHeight;
  double speed;
  int step;
};

// Screen 320, task bar 26 (travel 294) unless a row says otherwise.
constexpr StepCase kSteps[] = {
    {320, 26, 320, 0.9, 90},   // 100 % of the travel: 90
    {230, 26, 320, 0.9, 62},   // 204 * 100 / 294 = 69 %, 62.1
    {168, 26, 320, 0.9, 43},   // 48 %, 43.2
    {125, 26, 320, 0.9, 29},   // 33 %, 29.7
    {35, 26, 320, 0.9, 2},     // 3 %, 2.7
    {32, 26, 320, 0.9, 1},     // 2 %, 1.8
    {27, 26, 320, 0.9, 1},     // 0 %: at least one pixel
    {26, 26, 320, 0.9, 0},     // on the line: no step
    {10, 26, 320, 0.9, 0},     // above the line: no step
    {320, 26, 320, 0.0, 1},    // factor 0 still moves a pixel at a time
    {320, 26, 320, 0.001, 1},  // 0.1: one pixel
    {320, 26, 320, -2.0, 1},   // a negative factor too
    {320, 26, 320, 5.0, 500},  // one step passes the line by far
    {320, 0, 320, 0.9, 90},    // no task bar: the full height is the travel
    {160, 0, 320, 0.9, 45},    // half way: 50 %
    {640, 52, 640, 0.9, 90},   // a 640-pixel screen under a 52-pixel bar, first step
    {300, 320, 320, 0.9, 0},   // a line below the screen, form above it
    {330, 320, 320, 0.9, 90},  // no travel at all: counted as 100 %, no division by zero
};

TEST(SlideLawTest, StepsFollowTheShareOfTheRemainingTravel) {
  for (const StepCase& c : kSteps) {
    EXPECT_EQ(SlideStep(c.top, c.target, c.screenHeight, c.speed), c.step)
        << "top " << c.top << " target " << c.target << " screen " << c.screenHeight << " speed " << c.speed;
  }
}

TEST(SlideLawTest, SpeedsOutsideAnyScreenStayDefined) {
  // A factor that is not a number moves one pixel; a huge one is capped instead of
  // overflowing the conversion to int.
  EXPECT_EQ(SlideStep(320, 26, 320, std::numeric_limits<double>::quiet_NaN()), 1);
  const int huge = SlideStep(320, 26, 320, 1e300);
  EXPECT_GT(huge, 294);
  EXPECT_EQ(SlideStep(320, 26, 320, std::numeric_limits<double>::infinity()), huge);
}

}  // namespace
