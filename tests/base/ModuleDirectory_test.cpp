// Where the settings files and the other shipped files are found, for the program and the
// reminder service alike.

#include "base/ModuleDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(ModuleDirectory, SearchOrder) {
  TempDir home, xdg, exe, data;
  fs::create_directories(home.Path("") + ".config/pelmora");
  fs::create_directories(xdg.Path("") + "pelmora");
  const std::string exePath = exe.Path("") + "pelmora";

  ModuleDirectoryInputs in;
  in.home = nullptr;
  in.executablePath = exePath;
  in.dataDirectory = data.Path("") + "share/pelmora";
  // Nothing holds config.ini: the data directory, with a slash.
  EXPECT_EQ(FindModuleDirectory(in), data.Path("") + "share/pelmora/");

  // An installation under another prefix: bin/pelmora beside share/pelmora/config.ini.
  fs::create_directories(exe.Path("") + "bin");
  fs::create_directories(exe.Path("") + "share/pelmora");
  std::ofstream(exe.Path("") + "share/pelmora/config.ini") << "";
  in.executablePath = exe.Path("") + "bin/pelmora";
  EXPECT_EQ(FindModuleDirectory(in), exe.Path("") + "bin/../share/pelmora/");
  in.executablePath = exePath;

  exe.WriteFile("config.ini", "");
  EXPECT_EQ(FindModuleDirectory(in), exe.Path(""));

  const std::string homeDir = home.Path("");
  in.home = homeDir.c_str();
  EXPECT_EQ(FindModuleDirectory(in), exe.Path(""));  // ~/.config/pelmora has no config.ini yet
  std::ofstream(home.Path("") + ".config/pelmora/config.ini") << "";
  EXPECT_EQ(FindModuleDirectory(in), home.Path("") + ".config/pelmora/");

  in.xdgConfigHome = "relative/dir";  // ignored: not absolute
  EXPECT_EQ(FindModuleDirectory(in), home.Path("") + ".config/pelmora/");
  const std::string xdgDir = xdg.Path("").substr(0, xdg.Path("").size() - 1);  // without the slash
  in.xdgConfigHome = xdgDir.c_str();
  EXPECT_EQ(FindModuleDirectory(in), exe.Path(""));  // XDG_CONFIG_HOME wins over HOME, and is empty
  std::ofstream(xdg.Path("") + "pelmora/config.ini") << "";
  EXPECT_EQ(FindModuleDirectory(in), xdg.Path("") + "pelmora/");

  in.pelmoraHome = "";  // empty is unset
  EXPECT_EQ(FindModuleDirectory(in), xdg.Path("") + "pelmora/");
  in.pelmoraHome = "/opt/my pelmora";  // taken as it is, config.ini or not
  EXPECT_EQ(FindModuleDirectory(in), "/opt/my pelmora/");
}

// The font aliases are looked for where the settings files are, the user's folders first; a
// folder of that name is no file.
TEST(ShippedFonts, FoundLikeTheSettingsFiles) {
  TempDir home, exe, data;
  ModuleDirectoryInputs in;
  const std::string homeDir = home.Path("");
  in.home = homeDir.c_str();
  in.executablePath = exe.Path("pelmora");
  in.dataDirectory = data.Path("");
  EXPECT_EQ(FindProgramFile(in, "fonts.conf"), "");
  data.WriteFile("fonts.conf", "");
  EXPECT_EQ(FindProgramFile(in, "fonts.conf"), data.Path("fonts.conf"));
  exe.WriteFile("fonts.conf", "");
  EXPECT_EQ(FindProgramFile(in, "fonts.conf"), exe.Path("fonts.conf"));
  fs::create_directories(home.Path(".config/pelmora/fonts.conf"));  // a folder is no file
  EXPECT_EQ(FindProgramFile(in, "fonts.conf"), exe.Path("fonts.conf"));
}

}  // namespace
