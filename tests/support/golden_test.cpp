// The comparison every picture test relies on: exact by default, tolerance as stated,
// references written only on request and never under CI.

#include <cstdlib>
#include <filesystem>

#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace pelmora::test {
namespace {

// Each test gets its own source and build folder in one TempDir, holding a reference of 8 x 4
// pixels in one colour. `dir` must stay declared before `root`, which is initialised from it.
class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root / "tests/golden");
    setenv("PELMORA_SOURCE_DIR", root.c_str(), 1);
    setenv("PELMORA_BUILD_DIR", root.c_str(), 1);
    // Both are cleared because a value inherited from the shell or a CI run would change how
    // MatchesGolden behaves.
    unsetenv("PELMORA_UPDATE_GOLDEN");
    unsetenv("CI");
    picture.assign(8 * 4, 0x336699);
    ASSERT_TRUE(WritePng((root / "tests/golden/ref.png").string(), picture.data(), 8, 4, 8));
  }
  TempDir dir;
  const std::filesystem::path root = dir.Root();
  std::vector<uint32_t> picture;
};

TEST_F(GoldenTest, ComparesWithinTheStatedTolerance) {
  EXPECT_TRUE(MatchesGolden("ref", picture.data(), 8, 4, 8));
  picture[5] = 0x33669C;  // one pixel, three levels off
  EXPECT_FALSE(MatchesGolden("ref", picture.data(), 8, 4, 8));
  EXPECT_TRUE(std::filesystem::exists(root / "golden-out/ref.diff.png"));
  // 0x99 to 0x9C is a difference of 3, so this limit just admits it; the next call admits no
  // channel difference but lets one pixel break that rule.
  EXPECT_TRUE(MatchesGolden("ref", picture.data(), 8, 4, 8, {.maxChannelDiff = 3}));
  EXPECT_TRUE(MatchesGolden("ref", picture.data(), 8, 4, 8, {.maxChannelDiff = 0, .maxDifferingPixels = 1}));
  EXPECT_FALSE(MatchesGolden("ref", picture.data(), 8, 3, 8));  // size differs
  EXPECT_FALSE(MatchesGolden("missing", picture.data(), 8, 4, 8));
}

TEST_F(GoldenTest, RegeneratesOnlyOnRequestAndNeverUnderCi) {
  picture[0] = 0;
  setenv("PELMORA_UPDATE_GOLDEN", "1", 1);
  setenv("CI", "true", 1);
  // CI outweighs the request, so the changed picture is compared with the old reference and fails.
  EXPECT_FALSE(MatchesGolden("ref", picture.data(), 8, 4, 8));
  unsetenv("CI");
  EXPECT_TRUE(MatchesGolden("ref", picture.data(), 8, 4, 8));
  unsetenv("PELMORA_UPDATE_GOLDEN");
  Picture read;
  ASSERT_TRUE(ReadPng((root / "tests/golden/ref.png").string(), &read));
  EXPECT_EQ(read.At(0, 0), 0u);
  EXPECT_EQ(read.At(1, 0), 0x336699u);
}

}  // namespace
}  // namespace pelmora::test
