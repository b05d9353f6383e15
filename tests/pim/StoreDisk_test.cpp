// Writes on every kind of disk: creates where hard links are refused (an injected failure and a
// real vfat image in a private mount namespace), leftovers of killed writes, durable folders.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pim/store/FileIo.h"
#include "tests/pim/StoreFixture.h"

namespace {

SYSTEMTIME At(int y, int m, int d, int h) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  return t;
}

// Adds an appointment through a session and reads the day back: "" when both worked, else what
// went wrong.
std::string AddAndReadBack(const std::string& subject) {
  AppointmentRecord record;
  record.start = At(2024, 5, 14, 9);
  record.end = At(2024, 5, 14, 10);
  record.subject = CWideString(std::u16string(subject.begin(), subject.end()).c_str());
  CPimSession session;
  if (!session.IsLoggedOn()) {
    return "not logged on";
  }
  session.AddAppointment(record);
  AppointmentList list;
  session.QueryAppointments({2024, 5, 14}, {2024, 5, 14}, list, RecordText::withSubjects);
  for (const AppointmentRecord& r : list) {
    if (Utf8(r.subject) == subject) {
      return "";
    }
  }
  return "the new appointment is not there";
}

// The names in a folder that are not .ics files.
std::vector<std::string> OtherNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".ics") {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

class StoreDiskTest : public StoreTest {
 protected:
  void TearDown() override {
    SetRefusedCreateStepsForTesting({});
    SetDirectorySyncHookForTesting(nullptr);
    StoreTest::TearDown();
  }
};

TEST_F(StoreDiskTest, CreatesFallBackWhereHardLinksAreRefusedAndNeverReplaceAName) {
  struct Case {
    const char* disk;
    RefusedCreateSteps refused;
  };
  for (const Case& c : {Case{"hard links", {}}, Case{"no hard links", {.link = true}},
                        Case{"no hard links nor exclusive renames", {.link = true, .renameNoReplace = true}}}) {
    SCOPED_TRACE(c.disk);
    std::filesystem::remove_all(root + "/calendar");
    SetRefusedCreateStepsForTesting(c.refused);
    EXPECT_EQ(AddAndReadBack(std::string("Dentist on ") + c.disk), "");
    EXPECT_EQ(ItemFiles("calendar").size(), 1u);
    EXPECT_TRUE(OtherNames(root + "/calendar").empty());

    const std::string dir = root + "/calendar";
    WriteText(dir + "/taken.ics", "another program's file");
    EXPECT_EQ(WriteFileAtomically(dir, "taken.ics", "ours", 0600, WriteMode::createNew, nullptr),
              WriteStatus::conflict);
    EXPECT_EQ(ReadText(dir + "/taken.ics"), "another program's file");
    EXPECT_EQ(WriteFileAtomically(dir, "free.ics", "ours", 0600, WriteMode::createNew, nullptr), WriteStatus::ok);
    EXPECT_EQ(ReadText(dir + "/free.ics"), "ours");
    EXPECT_TRUE(OtherNames(dir).empty());
  }
}

// Runs `program args...` and waits for it; its exit status, or -1.
int RunProgram(std::vector<std::string> args, bool dieWithParent = false) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (dieWithParent) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
    }
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsMountPoint(const std::string& dir) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device;
  std::string point;
  std::string rest;
  while (mounts >> device >> point && std::getline(mounts, rest)) {
    if (point == dir) {
      return true;
    }
  }
  return false;
}

constexpr int kSkipped = 77;

// In a child process with a mount namespace of its own: mounts the image on dir (the kernel's
// vfat, else FUSE's fusefat, which dies with the child) and adds an appointment there. Whatever
// happens, nothing stays mounted outside the child.
[[noreturn]] void AddOnVfatInPrivateNamespace(const std::string& image, const std::string& dir, int reasonPipe) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const auto skip = [&](const std::string& reason) {
    (void)!write(reasonPipe, reason.data(), reason.size());
    _exit(kSkipped);
  };
  if (unshare(CLONE_NEWNS) != 0) {
    skip("no private mount namespace here (" + std::string(strerror(errno)) + ")");
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    skip("mounts cannot be made private here");
  }
  pid_t fuse = -1;
  if (RunProgram({"mount", "-t", "vfat", "-o", "loop", image, dir}) != 0) {
    fuse = fork();
    if (fuse == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("fusefat", "fusefat", "-f", "-o", "rw+", image.c_str(), dir.c_str(), nullptr);
      _exit(127);
    }
    // Watchdog: a FUSE mount that does not come up within 10 s counts as not allowed; a fusefat
    // that ended (not installed, no /dev/fuse) says so at once.
    for (int i = 0; i < 200 && !IsMountPoint(dir); ++i) {
      if (waitpid(fuse, nullptr, WNOHANG) == fuse) {
        fuse = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!IsMountPoint(dir)) {
      skip("neither the kernel's vfat nor fusefat can mount the image here");
    }
  }
  SetStoreRootSetting(dir);
  ResetStoreCacheForTesting();
  const std::string result = AddAndReadBack("Dentist on vfat");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/calendar")) {
    files += entry.path().extension() == ".ics" ? 1 : 0;
  }
  const std::string report = result.empty() && files == 1 ? "" : result + ", " + std::to_string(files) + " files";
  (void)!write(reasonPipe, report.data(), report.size());
  if (fuse > 0) {
    RunProgram({"fusermount", "-u", dir});
    waitpid(fuse, nullptr, 0);
  }
  _exit(report.empty() ? 0 : 1);
}

TEST_F(StoreDiskTest, CreatesOnARealVfatImageInAPrivateMountNamespace) {
  const std::string image = root + "-vfat.img";
  const std::string dir = root + "/vfat";
  std::filesystem::create_directories(dir);
  if (RunProgram({"mkfs.vfat", "-C", image, "4096"}) != 0) {
    GTEST_SKIP() << "mkfs.vfat is not installed (dosfstools)";
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    AddOnVfatInPrivateNamespace(image, dir, fds[1]);
  }
  close(fds[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::filesystem::remove(image);
  EXPECT_FALSE(IsMountPoint(dir)) << "the mount stayed in this namespace";
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kSkipped) {
    GTEST_SKIP() << message;
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << message;
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the image's files showed outside the namespace";
}

TEST_F(StoreDiskTest, LogonRemovesItsOwnOldTemporaryFilesOnly) {
  AddCollection("nextcloud", "calendar");
  const std::string dir = root + "/calendar";
  const auto hoursAgo = [](int hours) {
    return std::filesystem::file_time_type::clock::now() - std::chrono::hours(hours);
  };
  struct Leftover {
    const char* name;
    int ageHours;
    bool removed;
  };
  const Leftover leftovers[] = {
      {".pelmora-a1B2c3.tmp", 2, true},    // a killed write's
      {".pelmora-d4E5f6.tmp", 0, false},   // perhaps a write still running
      {".pelmora-notours.tmp", 2, false},  // not the pattern's six characters
      {"pelmora-a1B2c3.tmp", 2, false},   {".pelmora-g7H8i9.tmp.bak", 2, false}, {"notes.txt", 2, false},
  };
  for (const Leftover& l : leftovers) {
    WriteText(dir + "/" + l.name, "partial");
    std::filesystem::last_write_time(dir + "/" + l.name, hoursAgo(l.ageHours));
  }
  const auto before = ItemFiles("calendar");
  ASSERT_FALSE(before.empty());
  { CPimSession session; }
  for (const Leftover& l : leftovers) {
    EXPECT_EQ(std::filesystem::exists(dir + "/" + l.name), !l.removed) << l.name;
  }
  EXPECT_EQ(ItemFiles("calendar"), before);
}

TEST_F(StoreDiskTest, ANewCollectionFolderIsMadeDurableInTheRoot) {
  std::vector<std::string> synced;
  SetDirectorySyncHookForTesting([&](const std::string& dir) { synced.push_back(dir); });
  ASSERT_EQ(AddAndReadBack("First appointment"), "");
  SetDirectorySyncHookForTesting(nullptr);
  const std::string canonical = std::filesystem::canonical(root).string();
  const auto rootSync = std::find(synced.begin(), synced.end(), canonical);
  const auto folderSync = std::find(synced.begin(), synced.end(), canonical + "/calendar");
  ASSERT_NE(rootSync, synced.end());
  ASSERT_NE(folderSync, synced.end());
  EXPECT_LT(rootSync, folderSync);  // the folder's entry before the file's
}

TEST_F(StoreDiskTest, ASessionOutlivesAResetOfTheProcessWideState) {
  AddCollection("nextcloud", "calendar");
  CPimSession session;
  AppointmentList before;
  session.QueryAppointments({2000, 1, 1}, {2030, 12, 31}, before, RecordText::withSubjects);
  ASSERT_GT(before.GetCount(), 0);
  ResetStoreCacheForTesting();
  AppointmentList after;
  session.QueryAppointments({2000, 1, 1}, {2030, 12, 31}, after, RecordText::withSubjects);
  EXPECT_EQ(Describe(after), Describe(before));
  EXPECT_EQ(session.DeleteAppointment(after[0].oid), 1);
  session.QueryAppointments({2000, 1, 1}, {2030, 12, 31}, after, RecordText::withSubjects);
  EXPECT_EQ(after.GetCount(), before.GetCount() - 1);
}

}  // namespace

namespace {

// The store's, the index's, the sync log's and the reminders' folders are made by one helper:
// every missing level owner only, a folder already there left as it is, a file in the way no
// folder.
TEST(MakeFoldersTest, MakesEveryMissingLevelOwnerOnlyAndKeepsWhatIsThere) {
  TempDir dir;
  const std::string existing = dir.MakeFolder("shared");
  std::filesystem::permissions(existing, std::filesystem::perms(0755));
  const std::string deep = existing + "/a/b/c";
  ASSERT_TRUE(MakeFolders(deep));
  for (const std::string& level : {existing + "/a", existing + "/a/b", deep}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(std::filesystem::status(level).permissions() & std::filesystem::perms::all, std::filesystem::perms(0700));
  }
  EXPECT_EQ(std::filesystem::status(existing).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0755));
  EXPECT_TRUE(MakeFolders(deep));  // again: already there
  dir.WriteFile("shared/file", "x");
  EXPECT_FALSE(MakeFolders(existing + "/file/below"));
  EXPECT_FALSE(MakeFolders(""));
}

}  // namespace
