/*
 * Compares a rendered picture with a stored PNG and, when they differ, leaves pictures that show
 * where. The environment decides the folders and whether the reference is compared or rewritten. A
 * comparison loads the reference, counts the pixels beyond the tolerance and builds a difference
 * picture alongside. Files go to the output folder only on failure, and the returned result
 * carries the reason and their path.
 */
#include "tests/support/Golden.h"

#include "platform/backend/Backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace pelmora::test {
namespace {

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The largest difference among blue, green and red, not their sum; the top byte is ignored. For
// 0x102030 and 0x122130 the differences are 2, 1 and 0, so the result is 2.
int ChannelDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 24; s += 8)
    m = std::max(m, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
  return m;
}

}  // namespace

std::string GoldenDir() {
  std::string src = Env("PELMORA_SOURCE_DIR");
  return (src.empty() ? std::string(PELMORA_TEST_SOURCE_DIR) : src) + "/tests/golden";
}

std::string OutputDir() {
  std::string build = Env("PELMORA_BUILD_DIR");
  return (build.empty() ? std::string(PELMORA_TEST_BUILD_DIR) : build) + "/golden-out";
}

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride) {
  if (!pixels || width <= 0 || height <= 0) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The leading :: picks the global function with the extra argument instead of this one. The
  // error code above keeps a failed folder creation from throwing.
  return ::WritePng(path, pixels, width, height, stride, nullptr);
}

bool ReadPng(const std::string& path, Picture* picture) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return false;
  // Converting gives the loop below one pixel layout, whatever the PNG used. The loaded surface is
  // freed before the check, so both outcomes release it.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!s) return false;
  picture->width = s->w;
  picture->height = s->h;
  picture->pixels.resize(static_cast<size_t>(s->w) * s->h);
  for (int y = 0; y < s->h; ++y) {
    // The pitch is in bytes and may include padding, so each row is found by byte offset and then
    // copied without it.
    const uint32_t* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x) picture->pixels[static_cast<size_t>(y) * s->w + x] = row[x] & 0xFFFFFF;
  }
  SDL_FreeSurface(s);
  return true;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const uint32_t* pixels, int width, int height,
                                         int stride, Tolerance tolerance) {
  const std::string reference = GoldenDir() + "/" + name + ".png";
  // Handled before the reference is read, so a reference that does not exist yet can be created.
  // Any non-empty CI value turns the update into a failure.
  if (Env("PELMORA_UPDATE_GOLDEN") == "1") {
    if (!Env("CI").empty())
      return ::testing::AssertionFailure() << "refusing to regenerate " << reference << " with CI set";
    if (!WritePng(reference, pixels, width, height, stride))
      return ::testing::AssertionFailure() << "cannot write " << reference;
    return ::testing::AssertionSuccess() << "regenerated " << reference;
  }
  Picture expected;
  if (!ReadPng(reference, &expected)) {
    const std::string actualPath = OutputDir() + "/" + name + ".actual.png";
    // Still a failure, but the actual picture is kept so that someone can look at it.
    WritePng(actualPath, pixels, width, height, stride);
    return ::testing::AssertionFailure() << "no reference " << reference << " (actual picture in " << actualPath
                                         << "; look at it, then run with PELMORA_UPDATE_GOLDEN=1)";
  }
  std::ostringstream why;
  bool same = expected.width == width && expected.height == height;
  std::vector<uint32_t> diff(static_cast<size_t>(width) * height, 0);
  int differing = 0, worst = 0;
  if (!same) {
    why << "size " << width << "x" << height << ", reference " << expected.width << "x" << expected.height;
  } else {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // The stride counts pixels, not bytes. The top byte is masked off here as ReadPng does for
        // the reference, so it cannot cause a difference.
        const uint32_t a = pixels[static_cast<size_t>(y) * stride + x] & 0xFFFFFF;
        const int d = ChannelDiff(a, expected.At(x, y));
        worst = std::max(worst, d);
        // Only pixels beyond the channel limit count, and they turn red. Smaller differences turn
        // olive and are not counted.
        if (d > tolerance.maxChannelDiff) {
          ++differing;
          diff[static_cast<size_t>(y) * width + x] = 0xFF0000;
        } else if (d > 0) {
          diff[static_cast<size_t>(y) * width + x] = 0x808000;
        } else {
          // Dividing the sum of three channels by 12 gives a quarter of their average: white, 765,
          // becomes 63. Equal areas stay visible but dark, so the marked pixels stand out.
          const uint32_t g = ((a >> 16 & 0xFF) + (a >> 8 & 0xFF) + (a & 0xFF)) / 12;
          diff[static_cast<size_t>(y) * width + x] = g << 16 | g << 8 | g;
        }
      }
    // The limit itself still passes: with 40 allowed, 40 is a match and 41 is not. The largest
    // difference is only reported.
    same = differing <= tolerance.maxDifferingPixels;
    why << differing << " pixels differ by more than " << tolerance.maxChannelDiff << " (allowed "
        << tolerance.maxDifferingPixels << "), largest channel difference " << worst;
  }
  if (same) return ::testing::AssertionSuccess();
  const std::string base = OutputDir() + "/" + name;
  WritePng(base + ".actual.png", pixels, width, height, stride);
  WritePng(base + ".expected.png", expected.pixels.data(), expected.width, expected.height, expected.width);
  // With different sizes no pixel was compared, so there is no difference picture to write.
  if (expected.width == width && expected.height == height)
    WritePng(base + ".diff.png", diff.data(), width, height, width);
  return ::testing::AssertionFailure() << name << ": " << why.str() << "; pictures in " << base << ".*.png";
}

}  // namespace pelmora::test
