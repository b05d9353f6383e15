// The --calendars command line over a store laid out as vdirsyncer lays it out, the collection
// keys of config.ini, and the exit status of a store that cannot be used.

#include <unistd.h>

#include <filesystem>

#include "pim/store/IItemStore.h"
#include "tests/app/CommandRun.h"
#include "tests/pim/StoreFixture.h"
#include "tests/platform/device/private_bus.h"
#include "tests/support/ExternalProgram.h"
#include "tests/support/IcsWriter.h"

namespace {

namespace fs = std::filesystem;

// Runs the program over a store of three collection folders and compares its tab-separated
// listing, exit status and error text with literal expectations. SetUp points PELMORA_HOME at a
// folder of the test's own and fills the store; a test then rewrites config.ini, names a missing
// store or changes permissions before it runs the command. Two tests run the command inside the
// test process, so the environment and the collection settings are shared state that TearDown puts
// back. The permission test starts the built binary as another user instead.
class CalendarsCommandTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    home = dir.MakeFolder("home");
    const char* previous = std::getenv("PELMORA_HOME");
    // An empty savedHome stands for a variable that was not set; TearDown then removes it instead
    // of restoring it.
    if (previous) savedHome = previous;
    setenv("PELMORA_HOME", (home + "/").c_str(), 1);
    Config("");
    Collection("personal", "Personal", "#3366cc",
               ics::Event("p1", "20270110T120000", "20270110T130000", "Lunch"));
    // The name has a non-ASCII letter and the colour has capitals and an alpha part: the listing
    // prints #CC3300ff as #cc3300.
    Collection("work", "Work \xC3\xB6 Office", "#CC3300ff",
               ics::Event("w1", "20270110T090000", "20270110T100000", "Standup") +
                   ics::Task("w2", "20270110", "Report"));
    Collection("family", "Family", "", ics::Event("f1", "20270110T100000", "20270110T110000", "Zoo"));
  }

  void TearDown() override {
    if (savedHome.empty()) {
      unsetenv("PELMORA_HOME");
    } else {
      setenv("PELMORA_HOME", savedHome.c_str(), 1);
    }
    // RunCommand works in this process, so collection settings are cleared here before the next
    // test.
    SetCollectionSettings({});
    StoreTest::TearDown();
  }

  void Config(const std::string& keys) { WriteText(home + "/config.ini", "[config]\r\n" + keys); }

  void Collection(const std::string& id, const std::string& name, const std::string& color,
                  const std::string& components) {
    fs::create_directories(root + "/" + id);
    WriteText(root + "/" + id + "/displayname", name);
    // An empty colour writes no file, which the listing shows as a dash.
    if (!color.empty()) WriteText(root + "/" + id + "/color", color + "\n");
    WriteText(root + "/" + id + "/" + id + ".ics", ics::Calendar(components));
  }

  std::string home;
  std::string savedHome;
};

TEST_F(CalendarsCommandTest, OneLinePerCalendarAndTheKeysOfConfigIni) {
  app_test::CommandRun run = app_test::RunCommand({"--calendars", "--store", root});
  EXPECT_EQ(run.status, 0) << run.err;
  // Without keys, family is the default for events, and work, the one collection with a VTODO, is
  // the default for tasks.
  EXPECT_EQ(run.out,
            "family\tFamily\t-\trw\tVEVENT\tdefault\n"
            "personal\tPersonal\t#3366cc\trw\tVEVENT\t-\n"
            "work\tWork \xC3\xB6 Office\t#cc3300\trw\tVEVENT,VTODO\tdefault\n");

  // Personal is spelled as in its displayname, family as its folder. The mark for events moves to
  // personal, and the hidden work loses its mark for tasks.
  Config("defaultCalendar=Personal\r\nreadOnlyCalendars=family\r\nhiddenCalendars=Work \xC3\xB6 Office\r\n");
  run = app_test::RunCommand({"--calendars", "--store", root});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "family\tFamily\t-\tro\tVEVENT\t-\n"
            "personal\tPersonal\t#3366cc\trw\tVEVENT\tdefault\n"
            "work\tWork \xC3\xB6 Office\t#cc3300\trw\tVEVENT,VTODO\t-\n");
  // Hidden calendars are left out of the listing; the task list is made when first needed.
  run = app_test::RunCommand({"--list", "2027-01-10", "--store", root});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "appointment\t2027-01-10T10:00\t2027-01-10T11:00\t0\t0\tZoo\n"
            "appointment\t2027-01-10T12:00\t2027-01-10T13:00\t0\t0\tLunch\n");
}

TEST_F(CalendarsCommandTest, AStoreThatCannotBeUsedExitsTwoWithOneLine) {
  const std::string missing = root + "/no-such-store";
  for (const char* command : {"--calendars", "--list"}) {
    std::vector<std::string> args{command};
    if (std::string(command) == "--list") args.push_back("2027-01-10");
    args.insert(args.end(), {"--store", missing});
    const app_test::CommandRun run = app_test::RunCommand(args);
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "pelmora: the store " + missing + " cannot be opened: No such file or directory\n");
  }
}

// A folder the user cannot write is read-only. Tests run as root, who may write anything, so
// the program runs as nobody here.
TEST_F(CalendarsCommandTest, AFolderTheUserCannotWriteIsReadOnly) {
  if (geteuid() != 0 || !pelmora::test::OnPath("setpriv")) GTEST_SKIP() << "needs root and setpriv to become nobody";
  // Opens the store folder and its parent so that nobody can reach the files: for /a/b/store it
  // changes store and b, and stops at /a.
  for (fs::path p = root; p != p.root_path(); p = p.parent_path()) {
    if (p == fs::path(root).parent_path().parent_path()) break;
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0777) : fs::perms(0666));
  }
  // Has to follow the loop above, which would set the folder back to 0777. Reading stays allowed,
  // so the collection is still listed.
  fs::permissions(root + "/family", fs::perms(0555));
  fs::permissions(home, fs::perms(0755));
  fs::permissions(home + "/config.ini", fs::perms(0644));
  std::string out;
  // The user, the group and the supplementary groups are all given up, since a group left from
  // root could still grant writing.
  const int status = pelmora::test::RunForOutput(
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", pelmora_test::BuildDir() + "/pelmora",
       "--calendars", "--store", root},
      {{"HOME", "/nonexistent"}, {"XDG_CACHE_HOME", "/nonexistent"}}, &out, true);
  ASSERT_EQ(status, 0);
  // With no default configured, the mark for events passes from the read-only family to personal.
  EXPECT_EQ(out,
            "family\tFamily\t-\tro\tVEVENT\t-\n"
            "personal\tPersonal\t#3366cc\trw\tVEVENT\tdefault\n"
            "work\tWork \xC3\xB6 Office\t#cc3300\trw\tVEVENT,VTODO\tdefault\n");
}

}  // namespace
