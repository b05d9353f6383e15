/*
 * Reads the clock setting and turns a screen size into a whole number of half steps, so that
 * scaling needs integers only.
 */
#include "base/AppSettings.h"

#include <algorithm>
#include <string>

namespace {
constexpr int kPixelsPerHalf = 120;
constexpr int kSmallestHalves = 2;
}  // namespace

ClockChoice ParseClockChoice(const char* value) {
  const std::string text = value ? value : "";
  if (text == "12") return ClockChoice::twelveHour;
  if (text == "24") return ClockChoice::twentyFourHour;
  return ClockChoice::locale;
}

int LayoutHalvesForScreen(int width, int height) {
  const int upright = height > 0 && height < width ? height : width;
  // 800 by 480 counts as 480: 480 / 120 = 4 halves.
  return std::max(kSmallestHalves, upright / kPixelsPerHalf);
}

LayoutScale LayoutScale::ForScreen(int width, int height) {
  LayoutScale scale;
  scale.hiRes = width >= 480;
  scale.layoutHalves = LayoutHalvesForScreen(width, height);
  return scale;
}

int LayoutScale::ScaleForScreen(int n) const {
  const long long halves = static_cast<long long>(n) * layoutHalves;
  // 3 at 3 halves is 9 / 2, giving 5; -3 gives -5.
  return static_cast<int>(halves >= 0 ? (halves + 1) / 2 : -((-halves + 1) / 2));
}
