/*
 * Tests the command line in two ways. In process, tables of arguments go through Parse to
 * ParseCommandLine, and the resulting options or a piece of the error message are compared. End to
 * end, RunProgram starts the built program with a chosen environment, and the tests look at its
 * exit code, its stderr and the picture that --render writes. ProgramRunTest gives each of those
 * tests a folder with an empty store and an environment in `env`, which tests copy before
 * changing. The pictures are compared with golden files or, where only the choice of store
 * matters, at a single pixel.
 */
#include "app/Program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/device/private_bus.h"
#include "tests/support/Golden.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"

// POSIX leaves it to the program to declare this variable. RunProgram builds the child's
// environment from it.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Mode = ProgramOptions::Mode;

// When `ok` is false only errorPart is checked, so the zeros in those rows are fillers. In the
// other rows a year of 0 means that no date was given, and 480 x 800 is the size without --size.
struct ParseCase {
  std::vector<const char*> args;
  bool ok;
  Mode mode;
  int year, month, day;
  int width, height;
  const char* errorPart;  // for failures: a piece of the message
};

// What a parse set, as the option tables write it: the fields that differ from the defaults.
std::string Describe(const ProgramOptions& o) {
  // Indexed by the value of the enum, so the order must follow ProgramOptions::Mode. There is no
  // name here for Mode::import: call Describe only for the modes listed, as the table of accepted
  // arguments does with run, list and render.
  const char* modes[] = {"run", "help", "version", "list", "calendars", "render"};
  auto day = [](const Date& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return std::string(text);
  };
  std::string text = modes[static_cast<int>(o.mode)];
  if (!o.storePath.empty()) text += " store=" + o.storePath;
  // Year 0 marks a date that was not given, so it is left out of the text.
  if (o.date.year != 0) text += " date=" + day(o.date);
  if (o.mode == Mode::list) text += " list=" + day(o.listFrom) + ".." + day(o.listTo);
  if (!o.renderFile.empty()) text += " render=" + o.renderFile;
  // An explicit --size 480x800 cannot be told from the default here and adds nothing to the text.
  if (o.width != 480 || o.height != 800) text += " size=" + std::to_string(o.width) + "x" + std::to_string(o.height);
  return text;
}

// Text for SCOPED_TRACE, so that a failure names its row of the table. Each argument is followed
// by a blank, the last one too; no arguments give an empty string.
std::string Joined(const std::vector<const char*>& args) {
  std::string joined;
  for (const char* a : args) joined += std::string(a) + " ";
  return joined;
}

// Puts a program name in front, because ParseCommandLine expects the layout of main's argv with
// the options starting at index 1. The count carries the length; no closing null pointer is added.
bool Parse(const std::vector<const char*>& args, ProgramOptions* options, std::string* error) {
  std::vector<const char*> argv{"pelmora"};
  argv.insert(argv.end(), args.begin(), args.end());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(ProgramTest, ParsesTheCommandLine) {
  const ParseCase cases[] = {
      {{}, true, Mode::run, 0, 0, 0, 480, 800, ""},
      {{"--help"}, true, Mode::help, 0, 0, 0, 480, 800, ""},
      {{"-h", "--bogus"}, true, Mode::help, 0, 0, 0, 480, 800, ""},
      {{"--version"}, true, Mode::version, 0, 0, 0, 480, 800, ""},
      {{"--list", "2008-03-01", "2008-03-31"}, true, Mode::list, 0, 0, 0, 480, 800, ""},
      {{"--list"}, false, Mode::run, 0, 0, 0, 0, 0, "needs a date FROM"},
      {{"--list", "2008-03-01", "2008-03-02", "2008-03-03"},
       false,
       Mode::run,
       0,
       0,
       0,
       0,
       0,
       "opened by the calendar only"},
      {{"--list", "tomorrow"}, false, Mode::run, 0, 0, 0, 0, 0, "'tomorrow' is not a date"},
      {{"--date", "2008-03-15"}, true, Mode::run, 2008, 3, 15, 480, 800, ""},
      {{"--date=2008-02-29"}, true, Mode::run, 2008, 2, 29, 480, 800, ""},
      {{"--render", "a.png", "--size", "240x320", "--date", "2008-03-01"},
       true,
       Mode::render,
       2008,
       3,
       1,
       240,
       320,
       ""},
      {{"--size", "800x480", "--render", "a.png"}, true, Mode::render, 0, 0, 0, 800, 480, ""},
      {{"--date", "2007-02-29"}, false, Mode::run, 0, 0, 0, 0, 0, "not a date"},
      {{"--date", "2008-13-01"}, false, Mode::run, 0, 0, 0, 0, 0, "not a date"},
      {{"--date", "2008-3-1"}, false, Mode::run, 0, 0, 0, 0, 0, "not a date"},
      {{"--date"}, false, Mode::run, 0, 0, 0, 0, 0, "needs a date"},
      {{"--render"}, false, Mode::run, 0, 0, 0, 0, 0, "needs a file name"},
      {{"--render", "a.png", "--size", "10x10"}, false, Mode::run, 0, 0, 0, 0, 0, "not a size"},
      {{"--render", "a.png", "--size", "240x"}, false, Mode::run, 0, 0, 0, 0, 0, "not a size"},
      {{"--size", "240x320"}, false, Mode::run, 0, 0, 0, 0, 0, "needs '--render'"},
      {{"--render", "a.png", "--list", "2008-03-01"}, false, Mode::run, 0, 0, 0, 0, 0, "cannot be combined"},
      {{"--store"}, false, Mode::run, 0, 0, 0, 0, 0, "needs a folder"},
      {{"--frobnicate"}, false, Mode::run, 0, 0, 0, 0, 0, "unknown option '--frobnicate'"},
      {{"-march"}, false, Mode::run, 0, 0, 0, 0, 0, "unknown option '-march'"},
      {{"--import", "a.ics"}, true, Mode::import, 0, 0, 0, 480, 800, ""},
      {{"--import=a.ics", "--store", "/tmp/cal"}, true, Mode::import, 0, 0, 0, 480, 800, ""},
      {{"--import"}, false, Mode::run, 0, 0, 0, 0, 0, "needs a calendar file"},
      {{"--import", "a.ics", "--list", "2008-03-01"}, false, Mode::run, 0, 0, 0, 0, 0, "cannot be combined"},
      {{"invitation.ics"}, true, Mode::run, 0, 0, 0, 480, 800, ""},
      {{"a.ics", "b.ics"}, false, Mode::run, 0, 0, 0, 0, 0, "only one calendar file"},
      {{"--render", "a.png", "a.ics"}, false, Mode::run, 0, 0, 0, 0, 0, "opened by the calendar only"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    // New options for every row, so a value set by one command line cannot satisfy the checks of
    // the next.
    ProgramOptions options;
    std::string error;
    bool ok = Parse(c.args, &options, &error);
    // Stops the whole test on a wrong result: the checks below depend on whether the parse
    // succeeded, and the message shows why it was refused.
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
      // A refused command line is judged by its message alone; what the options hold by then is
      // not checked.
      continue;
    }
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.date.year, c.year);
    EXPECT_EQ(options.date.month, c.month);
    EXPECT_EQ(options.date.day, c.day);
    EXPECT_EQ(options.width, c.width);
    EXPECT_EQ(options.height, c.height);
  }
  // The table has no columns for folders and file names, so these are checked here. The three
  // calls share one options object, and each is followed by a check of the one field that its own
  // arguments set.
  ProgramOptions options;
  std::string error;
  const char* store[] = {"pelmora", "--store", "/tmp/cal", "--date", "2008-03-15"};
  // The count includes the program name: 1 + two options with two words each = 5.
  ASSERT_TRUE(ParseCommandLine(5, store, &options, &error));
  EXPECT_EQ(options.storePath, "/tmp/cal");
  const char* open[] = {"pelmora", "--date", "2008-03-15", "invitation.ics"};
  ASSERT_TRUE(ParseCommandLine(4, open, &options, &error));
  EXPECT_EQ(options.openFile, "invitation.ics");
  const char* import[] = {"pelmora", "--import=invitation.ics"};
  ASSERT_TRUE(ParseCommandLine(2, import, &options, &error));
  EXPECT_EQ(options.importFile, "invitation.ics");
}

// Every option with a value takes it joined by '=' or as the next argument, and each value is
// checked the same way in both forms.
TEST(ProgramTest, OptionValuesJoinedOrApart) {
  // A relative --store comes back as an absolute path below the current folder, so the expected
  // text has to be built at run time: "cal" becomes cwd + "/cal". A value starting with "~/" is
  // neither expanded nor put below the current folder.
  const std::string cwd = fs::current_path().string();
  struct Accepted {
    std::vector<const char*> args;
    std::string expected;
  };
  // A single date after --list serves as both ends of the range, so 2008-03-01 alone gives
  // 2008-03-01..2008-03-01. The second date is optional and may be followed or preceded by other
  // options. 9999-12-31 is still accepted as an end.
  const Accepted accepted[] = {
      {{"--store=/tmp/cal"}, "run store=/tmp/cal"},
      {{"--store", "cal"}, "run store=" + cwd + "/cal"},
      {{"--store=cal/sub"}, "run store=" + cwd + "/cal/sub"},
      {{"--store=~/cal"}, "run store=~/cal"},
      {{"--date=2008-03-15", "--store", "/a"}, "run store=/a date=2008-03-15"},
      {{"--render=a.png", "--size=240x320"}, "render render=a.png size=240x320"},
      {{"--list=2008-03-01"}, "list list=2008-03-01..2008-03-01"},
      {{"--list=2008-03-01", "2008-03-31"}, "list list=2008-03-01..2008-03-31"},
      {{"--list", "2008-03-01", "--store=/s"}, "list store=/s list=2008-03-01..2008-03-01"},
      {{"--store", "/s", "--list", "2008-03-01", "2008-03-01"}, "list store=/s list=2008-03-01..2008-03-01"},
      {{"--list", "9999-12-30", "9999-12-31"}, "list list=9999-12-30..9999-12-31"},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(Joined(c.args));
    ProgramOptions options;
    std::string error;
    ASSERT_TRUE(Parse(c.args, &options, &error)) << error;
    EXPECT_EQ(Describe(options), c.expected);
  }

  struct Refused {
    std::vector<const char*> args;
    const char* errorPart;
  };
  // 1600-12-31 is well formed and a real day, yet refused: the range of dates has a lower end as
  // well. An empty value after '=' counts as a missing one ("needs a size"), while a wrong one is
  // "not a size". A single dash does not introduce a long option, so "-store" is unknown.
  const Refused refused[] = {
      {{"--list", "2008-03-31", "2008-03-01"}, "ends before it starts"},
      {{"--list", "1600-12-31"}, "not a date"},
      {{"--list="}, "needs a date FROM"},
      {{"--list", "--store", "/s"}, "needs a date FROM"},
      {{"--list=2008-03-01", "2008-02-30"}, "'2008-02-30' is not a date"},
      {{"--store="}, "needs a folder"},
      {{"--date="}, "needs a date"},
      {{"--date=2008-02-30"}, "'2008-02-30' is not a date"},
      {{"--render="}, "needs a file name"},
      {{"--render=a.png", "--size="}, "needs a size"},
      {{"--render=a.png", "--size=9000x100"}, "not a size"},
      {{"--size=240x320"}, "needs '--render'"},
      {{"--version=2"}, "takes no value"},
      {{"--list=2008-03-01", "--render=a.png"}, "cannot be combined"},
      {{"--bogus=1"}, "unknown option '--bogus=1'"},
      {{"-store", "/s"}, "unknown option '-store'"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(Joined(c.args));
    ProgramOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &options, &error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    // The message must hold no line break, so that it can be printed as one line whatever the
    // arguments were.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Runs the built program with `env` changes (an empty value removes the variable) and returns
// its exit code and what it wrote to stderr.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
               std::string* errors) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // rfind from position 0 is a prefix test. The '=' belongs to the prefix, so a change to TZ
    // does not also drop a variable such as TZDIR.
    for (const auto& [key, value] : env) replaced = replaced || entry.rfind(key + "=", 0) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  // Changed variables go after the inherited ones. A key listed twice with values would reach the
  // child twice, which is why the tests alter an existing entry in place and append only new
  // names.
  for (const auto& [key, value] : env)
    if (!value.empty()) envStrings.push_back(key + "=" + value);
  std::vector<char*> envp;
  // envp, like argv below, holds pointers into the strings of a vector. Neither vector may grow or
  // change from here until the child has been started, or the pointers would dangle.
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = pelmora_test::BuildDir() + "/pelmora";
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);

  TempDir scratch;
  // stderr goes to a file and not to a pipe: a child that writes a lot cannot block on a full pipe
  // while this process waits for it to end.
  const std::string errorFile = scratch.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is replaced in the child only; stdout and the current folder are inherited from
  // the test.
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so `program` is a full path. It returns the error number
  // itself, and 0 means that the child was started.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // On this path `errors` keeps what it held before the call.
  if (rc != 0) return -1;
  int status = 0;
  // Waiting comes before reading, so the file holds everything the child wrote.
  waitpid(pid, &status, 0);
  FILE* f = std::fopen(errorFile.c_str(), "r");
  errors->clear();
  if (f) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) errors->append(buffer, n);
    std::fclose(f);
  }
  // A child ended by a signal gives -1, which none of the expected exit codes equals, so a crash
  // cannot pass for a normal refusal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramRunTest : public ::testing::Test {
 protected:
  // The source folder must be in PELMORA_SOURCE_DIR: the result of getenv goes straight into a
  // std::string, which must not be built from null. The asserted build folder is where RunProgram
  // looks for the program.
  void SetUp() override {
    ASSERT_FALSE(pelmora_test::BuildDir().empty());
    fs::create_directories(root / "store");
    fs::create_directories(root / "runtime");
    // The XDG rules ask for a runtime folder that only its owner can use, so it gets mode 0700
    // whatever the umask is.
    fs::permissions(root / "runtime", fs::perms::owner_all);
    // Everything that could differ between machines is pinned: settings, store and cache folders,
    // locale and time zone. The bus address names a socket that does not exist, so a run never
    // reaches the real system bus of the host.
    env = {{"PELMORA_HOME", std::string(std::getenv("PELMORA_SOURCE_DIR")) + "/resources/"},
           {"PELMORA_STORE", (root / "store").string()},
           {"XDG_RUNTIME_DIR", (root / "runtime").string()},
           {"XDG_CACHE_HOME", (root / "cache").string()},
           {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pelmora-bus"},
           {"LC_ALL", "en_GB.UTF-8"},
           {"TZ", "Europe/Berlin"}};
  }
  TempDir dir;
  // Initialised from `dir`, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  const fs::path root = dir.Root();
  std::vector<std::pair<std::string, std::string>> env;
};

TEST_F(ProgramRunTest, NoDisplayIsOneClearLineAndExitOne) {
  auto none = env;
  // Empty values make RunProgram remove these variables. SDL_VIDEODRIVER goes too, because it
  // could select an SDL driver that needs no display, and the start would then succeed.
  none.insert(none.end(), {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  std::string errors;
  EXPECT_EQ(RunProgram({}, none, &errors), 1);
  EXPECT_EQ(errors.find("pelmora: "), 0u) << errors;
  // The first line break must be the last character. With no output at all both sides would be
  // npos and equal; the check for the prefix above catches that case.
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
}

TEST_F(ProgramRunTest, BadArgumentsExitTwo) {
  std::string errors;
  // Refused arguments end with 2, apart from the 1 of a start without a display, so a script can
  // tell them apart.
  EXPECT_EQ(RunProgram({"--date", "yesterday"}, env, &errors), 2);
  EXPECT_NE(errors.find("yesterday"), std::string::npos) << errors;
}

// March 2008 with the shipped settings and skin, as `pelmora --render` writes it. Text is drawn
// by FreeType: a few grey levels may differ between library versions.
TEST_F(ProgramRunTest, RendersMarch2008) {
  struct Case {
    const char* size;
    const char* golden;
  };
  // The limit of 200 pixels is the same for each size: about 0.26 % of the 240 * 320 = 76800
  // pixels of the smallest picture, and about 0.05 % of the 384000 of the other two.
  for (Case c : {Case{"240x320", "app/march2008_240x320"}, Case{"480x800", "app/march2008_480x800"},
                 Case{"800x480", "app/march2008_800x480"}}) {
    SCOPED_TRACE(c.size);
    std::string file = (root / (std::string(c.size) + ".png")).string();
    std::string errors;
    ASSERT_EQ(RunProgram({"--render", file, "--size", c.size, "--date", "2008-03-15"}, env, &errors), 0) << errors;
    pelmora::test::Picture picture;
    ASSERT_TRUE(pelmora::test::ReadPng(file, &picture));
    EXPECT_TRUE(pelmora::test::MatchesGolden(c.golden, picture, {.maxChannelDiff = 64, .maxDifferingPixels = 200}));
  }
}

// On large windows the cells show their day's first subjects under the number; showSubjects=0
// in config.ini keeps them to the number and marks, as on small screens, where no cell has room.
TEST_F(ProgramRunTest, LargeWindowsShowSubjectsInTheCells) {
  // Goes into the folder that PELMORA_STORE names in `env`, so the runs below find the
  // appointments without a --store option.
  fs::copy(fs::path(std::getenv("PELMORA_SOURCE_DIR")) / "tests/dayview/data/march2008", root / "store",
           fs::copy_options::recursive);
  // The picture file is named after the size, so the later run at 1366x768 overwrites the first
  // one; each picture is therefore read back at once. Checks in here use EXPECT because gtest's
  // ASSERT macros return without a value and do not compile in a function that returns one.
  auto render = [&](const std::vector<std::pair<std::string, std::string>>& with, const char* size,
                    pelmora::test::Picture* picture) {
    const std::string file = (root / (std::string(size) + ".png")).string();
    std::string errors;
    EXPECT_EQ(RunProgram({"--render", file, "--size", size, "--date", "2008-03-12"}, with, &errors), 0) << errors;
    return pelmora::test::ReadPng(file, picture);
  };
  for (const char* size : {"1366x768", "1920x1080"}) {
    SCOPED_TRACE(size);
    pelmora::test::Picture picture;
    ASSERT_TRUE(render(env, size, &picture));
    EXPECT_TRUE(pelmora::test::MatchesGolden(std::string("app/subjects_") + size, picture,
                                             {.maxChannelDiff = 64, .maxDifferingPixels = 400}));
  }
  // The same month without subjects: the numbers are centred in their cells again.
  const fs::path home = root / "nosubjects";
  fs::create_directories(home);
  // The settings are changed in a copy, never in the source folder. Only the files directly inside
  // resources are copied, not its subfolders.
  for (const auto& entry : fs::directory_iterator(std::string(std::getenv("PELMORA_SOURCE_DIR")) + "/resources"))
    if (entry.is_regular_file()) fs::copy(entry.path(), home / entry.path().filename());
  {
    std::ifstream in(home / "config.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t section = text.find("[config]");
    ASSERT_NE(section, std::string::npos);
    // Cuts the text after the line break that ends the "[config]" line and puts the new key there,
    // which makes it the first key of that section and leaves the rest as it was.
    const size_t lineEnd = text.find('\n', section);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program reads it.
    std::ofstream(home / "config.ini") << text.substr(0, lineEnd + 1) << "showSubjects=0\r\n"
                                       << text.substr(lineEnd + 1);
  }
  auto without = env;
  for (auto& [name, value] : without)
    if (name == "PELMORA_HOME") value = home.string() + "/";
  pelmora::test::Picture plain;
  ASSERT_TRUE(render(without, "1366x768", &plain));
  EXPECT_TRUE(pelmora::test::MatchesGolden("app/nosubjects_1366x768", plain,
                                           {.maxChannelDiff = 64, .maxDifferingPixels = 400}));
}

// The program reads the shipped font aliases itself, also from a settings folder given as a
// relative path: under a font configuration without them (the pinned faces only), its picture
// is still the reference, drawn with Liberation Sans for "Tahoma".
TEST_F(ProgramRunTest, ReadsItsOwnFontAliases) {
  // This configuration maps only sans-serif, to DejaVu Sans, and says nothing of Tahoma.
  // Liberation Sans can then be chosen for Tahoma only through the aliases that the program loads
  // itself.
  const fs::path conf = root / "fonts-without-aliases.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                         "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                         "<dir>/usr/share/fonts/truetype/liberation2</dir>"
                         "<cachedir>"
                      << (root / "fontcache").string()
                      << "</cachedir>"
                         "<alias binding=\"same\"><family>sans-serif</family>"
                         "<prefer><family>DejaVu Sans</family></prefer></alias></fontconfig>\n";
  auto own = env;
  const fs::path resources = fs::path(std::getenv("PELMORA_SOURCE_DIR")) / "resources";
  // Relative to the current folder of the test, which the child inherits, so the path means the
  // same in both processes.
  const std::string home = fs::relative(resources, fs::current_path()).string() + "/";
  // With an absolute path the test would still pass but no longer cover the relative case.
  ASSERT_NE(home.front(), '/');
  for (auto& [key, value] : own)
    if (key == "PELMORA_HOME") value = home;
  // fontconfig loads the file named here in place of the system's own configuration.
  own.push_back({"FONTCONFIG_FILE", conf.string()});
  const std::string file = (root / "aliases.png").string();
  std::string errors;
  ASSERT_EQ(RunProgram({"--render", file, "--size", "240x320", "--date", "2008-03-15"}, own, &errors), 0) << errors;
  EXPECT_EQ(errors, "");
  pelmora::test::Picture picture;
  ASSERT_TRUE(pelmora::test::ReadPng(file, &picture));
  // The same golden picture as in RendersMarch2008, where the host's font configuration applies:
  // both ways must lead to the same fonts.
  EXPECT_TRUE(pelmora::test::MatchesGolden("app/march2008_240x320", picture,
                                           {.maxChannelDiff = 64, .maxDifferingPixels = 200}));
}

// A store folder that cannot be used leaves the month empty and says so in one line, as --list
// does; a usable one says nothing.
TEST_F(ProgramRunTest, AnUnusableStoreIsOneLineAndTheMonthStillShows) {
  const std::string file = (root / "month.png").string();
  const std::string missing = (root / "no-such-store").string();
  std::string errors;
  // The exit code stays 0: a missing store is reported but does not make the rendering fail.
  ASSERT_EQ(RunProgram({"--render", file, "--store", missing, "--date", "2008-03-15"}, env, &errors), 0);
  // The end of the line is the system's text for ENOENT; the English locale in `env` keeps it from
  // being translated.
  EXPECT_EQ(errors, "pelmora: the store " + missing + " cannot be opened: No such file or directory\n");
  EXPECT_TRUE(fs::exists(file));
  errors.clear();
  // Without --store the empty folder made by SetUp is used. An empty store is a usable one and
  // gives no message.
  ASSERT_EQ(RunProgram({"--render", file, "--date", "2008-03-15"}, env, &errors), 0);
  EXPECT_EQ(errors, "");
}

// The store the calendar reads comes from --store, else the `store` key of config.ini, else
// $PELMORA_STORE: an appointment on Monday 10 March draws its triangle at the top left of that
// day's cell (row 2, column 0 of the 240 x 320 grid: cell top 2 * 30 + 2 * 43 = 146).
TEST_F(ProgramRunTest, StoreOptionAndSettingChooseTheStore) {
  // Only this folder holds an appointment, while root / "store" stays empty. Whether the mark is
  // drawn therefore tells which of the two was read.
  fs::path other = root / "other";
  dir.WriteFile("other/calendar/one.ics",
                ics::Calendar(ics::Event("one", "20080310T090000", "20080310T100000", "Dentist")));
  // The shipped settings with their empty `store` key naming a folder.
  auto homeWithStore = [&](const std::string& name, const fs::path& store) {
    fs::path home = root / name;
    fs::copy(std::string(std::getenv("PELMORA_SOURCE_DIR")) + "/resources", home, fs::copy_options::recursive);
    std::ifstream in(home / "config.ini", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading line break ties the match to the start of a line, so a longer key that ends in
    // "store" is not taken. "\nstore=" has 7 characters, so key + 7 is the place right after the
    // '='.
    const size_t key = text.find("\nstore=");
    EXPECT_NE(key, std::string::npos);
    text.insert(key + 7, store.string());
    std::ofstream(home / "config.ini", std::ios::binary | std::ios::trunc) << text;
    return home.string() + "/";
  };
  const std::string toOther = homeWithStore("home-other", other);
  // Names the empty store, so in the last case the mark can come only from --store.
  const std::string toEmpty = homeWithStore("home-empty", root / "store");
  const uint32_t kAppointmentMark = 0x4CC38A;  // colorAppointmentIndicator of the shipped skin
  // `marked` is true where the store with the appointment should win. PELMORA_STORE always names
  // the empty one, so the variable alone gives no mark.
  struct Case {
    const char* name;
    std::string home;  // empty: the shipped settings
    bool storeVariable;
    bool storeOption;
    bool marked;
  } cases[] = {
      {"$PELMORA_STORE alone", "", true, false, false},
      {"--store", "", true, true, true},
      {"config.ini store, no variable", toOther, false, false, true},
      {"config.ini store over the variable", toOther, true, false, true},
      {"--store over config.ini", toEmpty, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto caseEnv = env;
    caseEnv.push_back({"XDG_DATA_HOME", (root / "data").string()});  // never the user's own store
    for (auto& [key, value] : caseEnv) {
      if (key == "PELMORA_HOME" && !c.home.empty()) value = c.home;
      if (key == "PELMORA_STORE" && !c.storeVariable) value.clear();  // removed from the environment
    }
    // All cases write the same file, so the exit code is asserted before reading: after a failed
    // run the picture of the case before would still be there.
    std::string file = (root / "store.png").string();
    std::vector<std::string> args{"--render", file, "--size", "240x320", "--date", "2008-03-15"};
    if (c.storeOption) args.insert(args.end(), {"--store", other.string()});
    std::string errors;
    ASSERT_EQ(RunProgram(args, caseEnv, &errors), 0) << errors;
    pelmora::test::Picture picture;
    ASSERT_TRUE(pelmora::test::ReadPng(file, &picture));
    // 1 March 2008 is a Saturday, so with weeks from Monday row 0 ends on the 2nd, row 1 on the
    // 9th, and the 10th opens row 2. The cell starts at x 0, y 146; the pixel lies 3 to the right
    // and 2 down, inside the triangle. The colour is compared exactly.
    EXPECT_EQ(picture.At(3, 148) == kAppointmentMark, c.marked);
  }
}

}  // namespace
