// The layers of the tree: dependencies point downwards only (app -> dayview -> forms ->
// calendar, ui -> gfx -> platform; pim -> pim/store; remind -> pim, base, platform and never
// the windows or the drawing; base -> platform's kernel and locale only), the platform services
// stand in the order the build links them, and each outside library's headers are included in
// the folders that own it. Every #include of the program's sources is checked against that.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct FolderRule {
  const char* folder;
  // Path prefixes of what the folder's files may include: folders ("gfx/") or single headers,
  // and prefixes among those that stay closed to it.
  std::vector<std::string> projectIncludes;
  std::vector<std::string> except;
  // Prefixes of the outside libraries' headers (<...>) that only this folder, and the others
  // that name them, may include.
  std::vector<std::string> libraries;
};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<FolderRule>& Rules() {
  static const std::vector<FolderRule> rules = [] {
    // The platform's own headers every service may use. win32.h gathers every service for the
    // program's code and is not for the services themselves.
    const std::vector<std::string> root = {"platform/types.h", "platform/HandleTable.h"};
    const std::vector<std::string> platform = {"platform/"};
    // The data layers and the reminder service need no windows and no drawing.
    const auto base = Join({"base/", "platform/kernel/", "platform/locale/"}, root);
    const auto pimStore = Join({"pim/store/"}, base);
    const auto pim = Join({"pim/"}, base);  // "pim/" covers pim/store/
    const auto remind = Join({"remind/", "platform/shell/notifications.h"}, pim);
    const auto gfx = Join({"gfx/", "base/"}, platform);
    const auto ui = Join({"ui/"}, gfx);
    const auto calendar = Join({"calendar/", "pim/"}, ui);
    const auto forms = Join({"forms/"}, calendar);
    const auto dayview = Join({"dayview/"}, forms);
    const auto app = Join({"app/"}, dayview);
    const auto kernel = Join({"platform/kernel/"}, root);
    const auto locale = Join({"platform/locale/"}, kernel);
    const auto res = Join({"platform/res/"}, root);
    const auto gdi = Join({"platform/gdi/", "platform/res/"}, kernel);
    const auto backend = Join({"platform/backend/"}, gdi);
    const auto wm = Join({"platform/wm/", "platform/locale/"}, backend);
    const auto shell = Join({"platform/shell/", "platform/SdBus.h"}, wm);
    const auto device = Join({"platform/device/", "platform/SdBus.h"}, kernel);
    return std::vector<FolderRule>{
        {"app", app, {}, {}},
        {"dayview", dayview, {}, {}},
        {"forms", forms, {}, {}},
        {"calendar", calendar, {"pim/store/"}, {}},  // its data comes through the session
        {"ui", ui, {}, {}},
        {"gfx", gfx, {}, {}},
        {"pim", pim, {}, {}},
        {"pim/store", pimStore, {}, {"libical/", "unicode/"}},
        {"remind", remind, {}, {}},
        {"base", base, {}, {}},
        {"platform", platform, {}, {"systemd/"}},
        {"platform/kernel", kernel, {}, {}},
        {"platform/locale", locale, {}, {"unicode/"}},
        {"platform/res", res, {}, {}},
        {"platform/gdi", gdi, {}, {"SDL2/", "ft2build.h", "freetype/", "hb.h", "hb-", "fontconfig/", "unicode/"}},
        {"platform/backend", backend, {}, {"SDL.h", "SDL_", "SDL2/", "X11/"}},
        {"platform/wm", wm, {}, {}},
        {"platform/shell", shell, {}, {}},
        {"platform/device", device, {}, {}},
    };
  }();
  return rules;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The rule of the deepest folder that holds the file (a path relative to the source root).
const FolderRule* RuleOf(const std::string& file) {
  const FolderRule* found = nullptr;
  size_t longest = 0;
  for (const FolderRule& rule : Rules()) {
    const std::string folder = std::string(rule.folder) + "/";
    if (StartsWith(file, folder) && folder.size() > longest && file.find('/', folder.size()) == std::string::npos) {
      found = &rule;
      longest = folder.size();
    }
  }
  return found;
}

// The folders that own an outside library's header; empty for the standard and system headers.
std::vector<std::string> OwnersOf(const std::string& header) {
  std::vector<std::string> owners;
  for (const FolderRule& rule : Rules()) {
    for (const std::string& prefix : rule.libraries) {
      if (StartsWith(header, prefix)) owners.push_back(rule.folder);
    }
  }
  return owners;
}

// "file:line: text" for each include of the text that its folder's rule does not allow.
std::vector<std::string> Violations(const std::string& file, std::istream& in) {
  std::vector<std::string> found;
  const FolderRule* rule = RuleOf(file);
  if (!rule) return {file + ": in no folder of the layer rule"};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line.compare(hash, 1, "#") != 0) continue;
    const size_t word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
    const size_t open = line.find_first_of("\"<", word + 7);
    if (open == std::string::npos) continue;
    const size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
    if (close == std::string::npos) continue;
    const std::string header = line.substr(open + 1, close - open - 1);
    bool allowed = false;
    if (line[open] == '"') {
      for (const std::string& prefix : rule->projectIncludes) allowed = allowed || StartsWith(header, prefix);
      for (const std::string& prefix : rule->except) allowed = allowed && !StartsWith(header, prefix);
    } else {
      const std::vector<std::string> owners = OwnersOf(header);
      allowed = owners.empty();
      for (const std::string& owner : owners) allowed = allowed || owner == rule->folder;
    }
    if (!allowed) found.push_back(file + ":" + std::to_string(number) + ": " + line);
  }
  return found;
}

std::vector<std::string> ViolationsOfText(const std::string& file, const std::string& text) {
  std::istringstream in(text);
  return Violations(file, in);
}

TEST(Layers, TheRuleTellsAllowedIncludesFromWrongOnes) {
  struct Case {
    const char* file;
    const char* text;
    bool allowed;
  } cases[] = {
      {"base/File.cpp", "#include \"platform/kernel/kernel.h\"", true},
      {"base/File.cpp", "#include \"platform/wm/wm.h\"", false},
      {"base/File.cpp", "#include \"platform/win32.h\"", false},
      {"base/File.cpp", "#include \"ui/Window.h\"", false},
      {"ui/Window.cpp", "#include \"gfx/Surface.h\"", true},
      {"gfx/Surface.cpp", "#include \"ui/Window.h\"", false},
      {"calendar/CalendarCtrl.cpp", "#include \"forms/RecordForm.h\"", false},
      {"calendar/CalendarCtrl.cpp", "#include \"pim/store/VdirStore.h\"", false},
      {"forms/RecordForm.cpp", "#include \"pim/store/IItemStore.h\"", true},
      {"forms/RecordForm.cpp", "#include \"dayview/DayView.h\"", false},
      {"app/MainWindow.cpp", "  #  include \"dayview/DayView.h\"", true},
      {"pim/Records.cpp", "#include \"calendar/CalendarCtrl.h\"", false},
      {"pim/store/VdirStore.cpp", "#include \"pim/PimSession.h\"", false},
      {"remind/ReminderService.cpp", "#include \"platform/shell/notifications.h\"", true},
      {"remind/ReminderService.cpp", "#include \"platform/shell/shell.h\"", false},
      {"remind/ReminderService.cpp", "#include \"gfx/Surface.h\"", false},
      {"platform/wm/Windows.cpp", "#include \"base/WideString.h\"", false},
      {"platform/wm/Windows.cpp", "#include \"platform/shell/shell.h\"", false},
      {"platform/shell/shell.cpp", "#include \"platform/wm/wm.h\"", true},
      {"platform/kernel/kernel.cpp", "#include \"platform/gdi/objects.h\"", false},
      {"platform/gdi/font.cpp", "#include <hb.h>", true},
      {"platform/gdi/font.cpp", "#include <vector>", true},
      {"ui/Window.cpp", "#include <SDL.h>", false},
      {"forms/Form.cpp", "#include <libical/ical.h>", false},
      {"pim/store/IcsTime.cpp", "#include <libical/ical.h>", true},
      {"base/DateTime.cpp", "#include <unicode/locid.h>", false},
      {"platform/locale/locale.cpp", "#include <unicode/locid.h>", true},
      {"tools/x.cpp", "#include <vector>", false},  // a folder the rule does not know
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViolationsOfText(c.file, c.text).empty(), c.allowed) << c.file << ": " << c.text;
  }
}

TEST(Layers, EverySourceIncludesOnlyWhatItsLayerMay) {
  const fs::path root(PELMORA_TEST_SOURCE_DIR);
  std::vector<std::string> found;
  std::map<std::string, int> scanned;
  for (const char* top : {"app", "base", "calendar", "dayview", "forms", "gfx", "pim", "platform", "remind", "ui"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      ASSERT_TRUE(in) << file;
      for (std::string& v : Violations(file, in)) found.push_back(std::move(v));
      ++scanned[RuleOf(file) ? RuleOf(file)->folder : file];
    }
  }
  // The walk reached every folder the rule names.
  for (const FolderRule& rule : Rules()) {
    EXPECT_GT(scanned[rule.folder], 0) << rule.folder;
  }
  std::string report;
  for (const std::string& v : found) report += v + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

}  // namespace
