#pragma once
// Golden-picture comparison for picture tests. A picture is 32-bit 0x00RRGGBB pixels, rows
// top-down `stride` pixels apart. References live in tests/golden/<name>.png.
//
//   EXPECT_TRUE(MatchesGolden("gdi/primitives", pixels, 100, 100, 100));
//   EXPECT_TRUE(MatchesGolden("calendar/month_240x320", p, w, h, s, {.maxChannelDiff = 48,
//                                                                 .maxDifferingPixels = 40}));
//
// On a mismatch <build>/golden-out/<name>.{actual,expected,diff}.png are written. With
// PELMORA_UPDATE_GOLDEN=1 the reference is (re)written from the actual picture instead; that
// is refused when CI is set, so CI never blesses a picture nobody looked at.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelmora::test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top-down, stride = width
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Text drawn by FreeType may differ by a few levels of grey between library versions: allow
// channel differences up to maxChannelDiff, and up to maxDifferingPixels pixels beyond that.
// The default is an exact comparison.
struct Tolerance {
  int maxChannelDiff = 0;
  int maxDifferingPixels = 0;
};

::testing::AssertionResult MatchesGolden(const std::string& name, const uint32_t* pixels, int width, int height,
                                         int stride, Tolerance tolerance = {});
inline ::testing::AssertionResult MatchesGolden(const std::string& name, const Picture& picture,
                                                Tolerance tolerance = {}) {
  return MatchesGolden(name, picture.pixels.data(), picture.width, picture.height, picture.width, tolerance);
}

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride);
bool ReadPng(const std::string& path, Picture* picture);

// <source>/tests/golden and <build>/golden-out, from the variables ctest sets (falling back to
// the compile-time paths when a test binary is run by hand).
std::string GoldenDir();
std::string OutputDir();

}  // namespace pelmora::test
