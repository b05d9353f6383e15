#pragma once
// Tests of scripts beyond the test configuration's faces read tests/support/fonts-scripts.conf
// instead: the same faces and one file each for colour emoji, CJK, Devanagari, Thai and COLR
// layers. Register the environment once
// per test executable (it must come before any text is measured), and skip a test whose font
// is not installed:
//
//   const auto* fonts = ::testing::AddGlobalTestEnvironment(new pelmora::test::ScriptFontsEnvironment);
//   if (!pelmora::test::ScriptFontInstalled(pelmora::test::kEmojiFont)) GTEST_SKIP() << ...;

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace pelmora::test {

// The files fonts-scripts.conf accepts (tests/support/CMakeLists.txt names them).
inline constexpr const char* kEmojiFont = PELMORA_TEST_EMOJI_FONT;
inline constexpr const char* kCjkFont = PELMORA_TEST_CJK_FONT;
inline constexpr const char* kDevanagariFont = PELMORA_TEST_DEVANAGARI_FONT;
inline constexpr const char* kThaiFont = PELMORA_TEST_THAI_FONT;
// U+E200: a red square with a blue one inside, as two COLR layers (tests/platform/gdi/data).
inline constexpr const char* kColourLayersFont = PELMORA_TEST_COLOUR_LAYERS_FONT;

inline bool ScriptFontInstalled(const char* file) {
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

// The reason a test gives when it skips for a missing font.
inline std::string MissingFont(const char* file, const char* package) {
  return std::string(file) + " is not installed (Debian package " + package + ", scripts/install-deps)";
}

class ScriptFontsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string build = std::getenv("PELMORA_BUILD_DIR") ? std::getenv("PELMORA_BUILD_DIR") : "";
    setenv("FONTCONFIG_FILE", (build + "/tests/support/fonts-scripts.conf").c_str(), 1);
  }
};

}  // namespace pelmora::test
