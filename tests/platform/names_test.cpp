// platform/ stands in for the handheld's platform and knows no program: the program hands it
// its identity. No source under platform/ may name the program; build files may, since every
// library target of the tree carries the build's prefix.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kProgramName[] = "pelmora";

// "file:line: text" for each line of text that holds the program's name in any case.
std::vector<std::string> Naming(const std::string& label, std::istream& in) {
  std::vector<std::string> hits;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find(kProgramName) != std::string::npos)
      hits.push_back(label + ":" + std::to_string(number) + ": " + line);
  }
  return hits;
}

bool IsBuildFile(const fs::path& path) { return path.filename() == "CMakeLists.txt" || path.extension() == ".cmake"; }

TEST(PlatformNames, TheMatcherFindsTheNameInAnyCase) {
  std::istringstream text("clean line\nclass u\"PELMORAWND\"\ntitle \"Pelmora\"\n$XDG_RUNTIME_DIR/pelmora/\n");
  const std::vector<std::string> hits = Naming("sample", text);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].rfind("sample:2: ", 0), 0u) << hits[0];
}

TEST(PlatformNames, NoSourceUnderPlatformNamesTheProgram) {
  const fs::path root = fs::path(PELMORA_TEST_SOURCE_DIR) / "platform";
  std::vector<std::string> hits;
  int scanned = 0;
  bool sawWindows = false;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || IsBuildFile(entry.path())) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    ASSERT_TRUE(in) << entry.path();
    const std::string label = fs::relative(entry.path(), root.parent_path()).string();
    sawWindows = sawWindows || label == "platform/wm/Windows.cpp";
    for (std::string& hit : Naming(label, in)) hits.push_back(std::move(hit));
    ++scanned;
  }
  // The scan reached the tree it claims to check.
  EXPECT_GT(scanned, 40);
  EXPECT_TRUE(sawWindows);
  std::string report;
  for (const std::string& hit : hits) report += hit + "\n";
  EXPECT_TRUE(hits.empty()) << report;
}

}  // namespace
