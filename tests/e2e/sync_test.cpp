// The round trip through a real CalDAV server on the loopback interface: Debian's Radicale with
// a private storage folder and a user with a password, vdirsyncer with two pairs (the program's
// store <-> the server, a second vdir <-> the server: another device), khal over the second vdir,
// and the running program under Xvfb. Every process started here ends with the test: by its
// destructor, or through PR_SET_PDEATHSIG when the test process dies.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "app/SyncRunner.h"
#include "base/DateTime.h"
#include "pim/PimSession.h"
#include "platform/kernel/kernel.h"
#include "tests/e2e/Child.h"
#include "tests/e2e/Eventually.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pelmora::e2e::Eventually;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A process of the test, started with fork and exec: its output goes to a file, and it dies
// with the test process at the latest.
class TestProcess {
 public:
  TestProcess() = default;
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;
  ~TestProcess() { End(); }

  bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const std::string& outputFile) {
    // Built before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> envStrings = pelmora::e2e::MergedEnvironment(env);
    std::vector<char*> envp = pelmora::e2e::Pointers(envStrings);
    std::vector<std::string> argStrings = args;
    std::vector<char*> argv = pelmora::e2e::Pointers(argStrings);
    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      // Only async-signal-safe calls until exec.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      setpgid(0, 0);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (in < 0 || out < 0) _exit(127);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      execvpe(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return true;
  }
  // Its exit code once it ended within `timeout`, else -1 (it goes on running).
  int Wait(std::chrono::milliseconds timeout) {
    for (const auto deadline = Clock::now() + timeout; pid > 0;) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  bool Running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  void End() {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    if (Wait(3s) == -1 && pid > 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = 0;
    }
  }

 private:
  pid_t pid = 0;
};

// A port of 127.0.0.1 that nothing listens on now.
int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

// The .ics files of a vdir collection, name -> text.
std::map<std::string, std::string> Items(const fs::path& collection) {
  std::map<std::string, std::string> items;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(collection, error))
    if (entry.path().extension() == ".ics") items[entry.path().filename().string()] = ReadText(entry.path());
  return items;
}

// The item file of a collection whose text contains `text`; empty when none does.
fs::path FileWith(const fs::path& collection, const std::string& text) {
  for (const auto& [name, content] : Items(collection))
    if (content.find(text) != std::string::npos) return collection / name;
  return {};
}

// A Radicale server on a free loopback port with a private storage folder and the user alice,
// and the commands a test runs beside it.
// The folders in a folder.
std::set<std::string> Folders(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.is_directory()) names.insert(entry.path().filename().string());
  return names;
}

// Stores a new one-hour appointment or an all-day task through the program's session; the
// write's result (1: stored).
int AddAppointment(const char16_t* subject, int year, int month, int day, int hour) {
  CPimSession session;
  AppointmentRecord record;
  record.subject = CWideString(subject);
  MakeSystemTime(record.start, year, month, day, hour, 0, 0);
  MakeSystemTime(record.end, year, month, day, hour + 1, 0, 0);
  return session.AddAppointment(record);
}
int AddTask(const char16_t* subject, int year, int month, int day) {
  CPimSession session;
  TaskRecord task;
  task.subject = CWideString(subject);
  MakeSystemTime(task.start, year, month, day, 0, 0, 0);
  MakeSystemTime(task.due, year, month, day, 0, 0, 0);
  return session.AddTask(task);
}

class RadicaleTest : public ::testing::Test {
 protected:
  // The first of the tools that is not installed; empty when all are.
  std::string Missing(const std::vector<std::string>& tools) {
    for (const std::string& tool : tools) {
      if (Run({"/bin/sh", "-c", "command -v " + tool}) != 0) return tool;
    }
    return "";
  }
  void StartRadicale() {
    fs::create_directories(root / "server");
    port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    std::ofstream(root / "users") << "alice:correct horse\n";
    std::ofstream(root / "password") << "correct horse\n";
    std::ofstream(root / "radicale.conf")
        << "[server]\nhosts = 127.0.0.1:" << port
        << "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " << (root / "users").string()
        << "\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " << (root / "server").string()
        << "\n[rights]\ntype = owner_only\n[logging]\nlevel = warning\n";
    ASSERT_TRUE(radicale.Start({"radicale", "-C", (root / "radicale.conf").string()}, {}, Log("radicale")));
    static_cast<void>(Eventually(
        "Radicale's port", [&] { return Accepts(port) || !radicale.Running(); }, 15s, 50ms));
    ASSERT_TRUE(Accepts(port)) << "Radicale did not start: " << ReadText(Log("radicale"));
  }
  std::string ServerUrl() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  // Where Radicale keeps alice's collections.
  fs::path ServerFolder() const { return root / "server" / "collection-root" / "alice"; }
  // One request to the server with alice's password; the HTTP status, or -1.
  int Dav(const std::string& method, const std::string& path, const std::string& contentType = "",
          const std::string& body = "") {
    std::string output;
    const int code = Run({"python3", "-c",
                          "import base64,sys,urllib.request,urllib.error\n"
                          "r=urllib.request.Request(sys.argv[2],method=sys.argv[1],data=sys.argv[4].encode() or None)\n"
                          "r.add_header('Authorization','Basic '+base64.b64encode(b'alice:correct horse').decode())\n"
                          "if sys.argv[3]: r.add_header('Content-Type',sys.argv[3])\n"
                          "try: print(urllib.request.urlopen(r).status)\n"
                          "except urllib.error.HTTPError as e: print(e.code)\n",
                          method, ServerUrl() + path, contentType, body},
                         &output);
    return code == 0 ? std::atoi(output.c_str()) : -1;
  }
  void TearDown() override { radicale.End(); }

  std::string Log(const std::string& name) { return (root / (name + ".log")).string(); }
  // Runs a command to its end (60 s at most) with `extra` added to the environment; its exit
  // code, its output in *output.
  int Run(const std::vector<std::string>& args, std::string* output = nullptr,
          const std::map<std::string, std::string>& extra = {}) {
    const std::string file = Log("last-command");
    fs::remove(file);
    std::map<std::string, std::string> all = env;
    for (const auto& [key, value] : extra) all[key] = value;
    TestProcess process;
    if (!process.Start(args, all, file)) return -1;
    const int code = process.Wait(60s);
    if (output) *output = ReadText(file);
    return code;
  }

  TempDir dir;
  const fs::path root = dir.Root();
  int port = 0;
  std::map<std::string, std::string> env;
  TestProcess radicale;
};

class SyncRoundTripTest : public RadicaleTest {
 protected:
  void SetUp() override {
    const std::string missing = Missing({"radicale", "vdirsyncer", "khal", "python3"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/install-deps installs it)";
    for (const char* folder : {"store", "device2", "status", "home", "state", "khal"})
      fs::create_directories(root / folder);
    ASSERT_NO_FATAL_FAILURE(StartRadicale());
    // The program's store lets the server win a conflict; the other device wins its own.
    std::ofstream config(root / "vdirsyncer.conf");
    config << "[general]\nstatus_path = \"" << (root / "status").string() << "/\"\n";
    for (const auto& [pair, folder, rule] :
         {std::tuple{"pelmora", "store", "b wins"}, {"device2", "device2", "a wins"}}) {
      config << "[pair " << pair << "]\na = \"" << pair << "_local\"\nb = \"" << pair
             << "_server\"\ncollections = [\"from a\", \"from b\"]\nconflict_resolution = \"" << rule << "\"\n"
             << "[storage " << pair << "_local]\ntype = \"filesystem\"\npath = \"" << (root / folder).string()
             << "/\"\nfileext = \".ics\"\n"
             << "[storage " << pair << "_server]\ntype = \"caldav\"\nurl = \"" << ServerUrl()
             << "\"\nusername = \"alice\"\npassword.fetch = [\"command\", \"cat\", \"" << (root / "password").string()
             << "\"]\n";
    }
    config.close();
    std::ofstream(root / "khal.conf") << "[calendars]\n[[device2]]\npath = " << (root / "device2" / "calendar").string()
                                      << "\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                                         "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                                         "longdatetimeformat = %Y-%m-%d %H:%M\n";
    // The tools need a locale of the C library; the program's own (ICU) is set where it runs.
    env = {{"TZ", "Europe/Berlin"},
           {"LC_ALL", "C.UTF-8"},
           {"PELMORA_STORE", (root / "store").string()},
           {"XDG_STATE_HOME", (root / "state").string()},
           {"XDG_DATA_HOME", (root / "khal").string()}};
    for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
    tzset();
  }
  void TearDown() override {
    RadicaleTest::TearDown();
    unsetenv("PELMORA_STORE");
    unsetenv("XDG_STATE_HOME");
  }

  std::vector<std::string> Vdirsyncer(const std::string& verb, const std::string& pair) {
    return {"vdirsyncer", "-c", (root / "vdirsyncer.conf").string(), verb, pair};
  }
  // vdirsyncer sync of one pair; fails the test with its output when it fails.
  void Sync(const std::string& pair) {
    std::string output;
    EXPECT_EQ(Run(Vdirsyncer("sync", pair), &output), 0) << output;
  }
  // The first discovery creates the collections on the other side (it asks, and is told yes).
  void Discover(const std::string& pair) {
    std::string output;
    EXPECT_EQ(
        Run({"/bin/sh", "-c", "yes | vdirsyncer -c '" + (root / "vdirsyncer.conf").string() + "' discover " + pair},
            &output),
        0)
        << output;
  }
  std::string Khal(const std::vector<std::string>& args) {
    std::vector<std::string> all{"khal", "-c", (root / "khal.conf").string()};
    all.insert(all.end(), args.begin(), args.end());
    std::string output;
    EXPECT_EQ(Run(all, &output), 0) << output;
    return output;
  }

  // The appointments of one day in the program's store, as its own session reads them.
  std::vector<std::string> StoreDay(int year, int month, int day) {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({year, month, day}, {year, month, day}, list, RecordText::withSubjects);
    std::vector<std::string> subjects;
    for (int i = 0; i < list.GetCount(); ++i) subjects.push_back(WideToUtf8(list[i].subject.GetText()));
    return subjects;
  }
  void AddToStore(const char16_t* subject, int year, int month, int day, int hour) {
    ASSERT_EQ(AddAppointment(subject, year, month, day, hour), 1);
  }
};

TEST_F(SyncRoundTripTest, ItemsTravelBothWaysDeletionsReachBothAndAConflictKeepsTheConfiguredSide) {
  // Made by the program's own store.
  AddToStore(u"Dentist", 2030, 5, 10, 9);
  AddToStore(u"Keeper", 2030, 5, 11, 9);
  ASSERT_EQ(AddTask(u"Tax return", 2030, 5, 12), 1);
  ASSERT_EQ(Items(root / "store" / "calendar").size(), 2u);
  ASSERT_EQ(Items(root / "store" / "tasks").size(), 1u);

  Discover("pelmora");
  Sync("pelmora");
  Discover("device2");
  Sync("device2");
  EXPECT_EQ(Items(root / "device2" / "calendar").size(), 2u);
  EXPECT_FALSE(FileWith(root / "device2" / "calendar", "SUMMARY:Dentist").empty());
  EXPECT_FALSE(FileWith(root / "device2" / "tasks", "SUMMARY:Tax return").empty());
  EXPECT_NE(Khal({"list", "2030-05-10", "1d"}).find("09:00-10:00 Dentist"), std::string::npos) << "khal";

  // The other device: khal adds a concert, and the dentist moves to the 13th.
  Khal({"new", "-a", "device2", "2030-05-14", "18:00", "19:00", "Concert"});
  const fs::path dentist = FileWith(root / "device2" / "calendar", "SUMMARY:Dentist");
  ASSERT_FALSE(dentist.empty());
  const std::string moved = std::regex_replace(ReadText(dentist), std::regex("20300510T"), "20300513T");
  ASSERT_NE(moved.find("20300513T0"), std::string::npos);
  std::ofstream(dentist, std::ios::binary) << moved;
  Sync("device2");
  Sync("pelmora");
  EXPECT_EQ(StoreDay(2030, 5, 10), std::vector<std::string>{});
  EXPECT_EQ(StoreDay(2030, 5, 13), std::vector<std::string>{"Dentist"});
  EXPECT_EQ(StoreDay(2030, 5, 14), std::vector<std::string>{"Concert"});

  // Deleted on the server itself, over HTTP with the user's password.
  const fs::path onServer = FileWith(ServerFolder() / "calendar", "SUMMARY:Keeper");
  ASSERT_FALSE(onServer.empty());
  ASSERT_EQ(Dav("DELETE", "alice/calendar/" + onServer.filename().string()), 200);
  Sync("pelmora");
  Sync("device2");
  EXPECT_EQ(StoreDay(2030, 5, 11), std::vector<std::string>{});
  EXPECT_TRUE(FileWith(root / "store" / "calendar", "SUMMARY:Keeper").empty());
  EXPECT_TRUE(FileWith(root / "device2" / "calendar", "SUMMARY:Keeper").empty());

  // The same task changed on both sides: done in the program, renamed on the other device,
  // which syncs first. The program's pair lets the server's version win.
  {
    CPimSession session;
    TaskList tasks;
    ASSERT_EQ(session.QueryTasks({2030, 5, 12}, {2030, 5, 12}, tasks, RecordText::datesOnly), 1);
    session.SetTaskComplete(1, tasks[0].oid);
  }
  ASSERT_NE(ReadText(FileWith(root / "store" / "tasks", "UID")).find("COMPLETED"), std::string::npos);
  const fs::path otherTask = FileWith(root / "device2" / "tasks", "SUMMARY:Tax return");
  ASSERT_FALSE(otherTask.empty());
  const std::string renamed =
      std::regex_replace(ReadText(otherTask), std::regex("SUMMARY:Tax return"), "SUMMARY:Tax return (filed)");
  ASSERT_NE(renamed.find("SUMMARY:Tax return (filed)"), std::string::npos);
  std::ofstream(otherTask, std::ios::binary) << renamed;
  Sync("device2");
  std::string resolution;
  EXPECT_EQ(Run(Vdirsyncer("sync", "pelmora"), &resolution), 0) << resolution;
  EXPECT_NE(resolution.find("Doing conflict resolution"), std::string::npos) << "no conflict arose: " << resolution;
  {
    CPimSession session;
    TaskList tasks;
    ASSERT_EQ(session.QueryTasks({2030, 5, 12}, {2030, 5, 12}, tasks, RecordText::withSubjects), 1);
    EXPECT_EQ(WideToUtf8(tasks[0].subject.GetText()), "Tax return (filed)");
    EXPECT_EQ(tasks[0].complete, 0);
  }
  // Nothing else was lost on either side.
  Sync("device2");
  EXPECT_EQ(Items(root / "store" / "calendar").size(), 2u);
  EXPECT_EQ(Items(root / "store" / "tasks").size(), 1u);
  EXPECT_EQ(Items(root / "device2" / "calendar").size(), 2u);
  EXPECT_EQ(Items(root / "device2" / "tasks").size(), 1u);
  EXPECT_EQ(StoreDay(2030, 5, 13), std::vector<std::string>{"Dentist"});
  EXPECT_EQ(StoreDay(2030, 5, 14), std::vector<std::string>{"Concert"});
  EXPECT_NE(Khal({"list", "2030-05-13", "2d"}).find("Concert"), std::string::npos);
}

// The running program under Xvfb with its syncCommand: a change made on the other device reaches
// the program's store on the interval and its window at once.
TEST_F(SyncRoundTripTest, TheRunningProgramShowsAChangeFromTheOtherDeviceWithinTheInterval) {
  for (const char* tool : {"Xvfb", "import"}) {
    if (Run({"/bin/sh", "-c", std::string("command -v ") + tool}) != 0) GTEST_SKIP() << tool << " is not installed";
  }
  const char* source = std::getenv("PELMORA_SOURCE_DIR");
  const char* build = std::getenv("PELMORA_BUILD_DIR");
  ASSERT_TRUE(source && build);
  const std::string program = std::string(build) + "/pelmora";
  const fs::path artefacts = fs::path(build) / "e2e-artefacts";
  fs::create_directories(artefacts);

  AddToStore(u"Dentist", 2030, 5, 10, 9);
  Discover("pelmora");
  Sync("pelmora");
  Discover("device2");
  Sync("device2");

  // The shipped settings, with the sync on a one-minute interval.
  const fs::path resources = fs::path(source) / "resources";
  for (const char* file : {"skin.pelmorablack.ini", "lang.en.txt"})
    fs::copy_file(resources / file, root / "home" / file);
  std::string config = ReadText(resources / "config.ini");
  config = std::regex_replace(config, std::regex("\nsyncCommand=[^\n]*"),
                              "\nsyncCommand=vdirsyncer -c " + (root / "vdirsyncer.conf").string() + " sync pelmora");
  config = std::regex_replace(config, std::regex("\nsyncIntervalMinutes=[^\n]*"), "\nsyncIntervalMinutes=1");
  std::ofstream(root / "home" / "config.ini") << config;
  fs::create_directories(root / "runtime");
  fs::permissions(root / "runtime", fs::perms::owner_all);
  env["PELMORA_HOME"] = (root / "home").string() + "/";
  env["XDG_RUNTIME_DIR"] = (root / "runtime").string();
  env["SDL_VIDEODRIVER"] = "x11";
  // No bus listens there: without an address libdbus forks a dbus-launch (see Screenshots.h).
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root / "no-session-bus").string();

  // Xvfb tells its display number on its output, a file here, read when it appears.
  TestProcess xvfb;
  ASSERT_TRUE(
      xvfb.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "480x800x24", "-nolisten", "tcp"}, {}, Log("xvfb")));
  std::string display;
  ASSERT_TRUE(Eventually(
      "Xvfb's display number",
      [&] {
        // Its complaints about displays other servers hold share the file: the number has a line.
        std::istringstream lines(ReadText(Log("xvfb")));
        for (std::string line; std::getline(lines, line);)
          if (std::regex_match(line, std::regex("[0-9]+"))) display = line;
        return !display.empty();
      },
      10s, 50ms))
      << ReadText(Log("xvfb"));
  env["DISPLAY"] = ":" + display;
  std::map<std::string, std::string> programEnv = env;
  programEnv["LC_ALL"] = "en_GB.UTF-8";

  const auto rendered = [&](const std::string& name, pelmora::test::Picture* picture) {
    const std::string path = (artefacts / ("sync-" + name + ".png")).string();
    return Run({program, "--render", path, "--size", "480x800", "--date", "2030-05-15"}, nullptr, programEnv) == 0 &&
           pelmora::test::ReadPng(path, picture);
  };
  const auto screenShows = [&](const pelmora::test::Picture& expected, const std::string& name) {
    const std::string path = (artefacts / ("sync-" + name + ".png")).string();
    pelmora::test::Picture shot;
    return static_cast<bool>(Eventually(name, [&] {
      return Run({"import", "-display", env["DISPLAY"], "-window", "root", path}) == 0 &&
             pelmora::test::ReadPng(path, &shot) && shot.pixels == expected.pixels;
    }));
  };
  pelmora::test::Picture before, after;
  ASSERT_TRUE(rendered("render-before", &before));
  TestProcess app;
  ASSERT_TRUE(app.Start({program, "--date", "2030-05-15"}, programEnv, Log("pelmora")));
  ASSERT_TRUE(screenShows(before, "before")) << "see " << artefacts;

  // The other device gets a walk on the 20th and syncs it to the server.
  Khal({"new", "-a", "device2", "2030-05-20", "10:00", "11:00", "Walk"});
  Sync("device2");
  const auto changed = Clock::now();
  static_cast<void>(Eventually(
      "the walk in the store", [&] { return !StoreDay(2030, 5, 20).empty() || !app.Running(); }, 90s, 200ms));
  EXPECT_EQ(StoreDay(2030, 5, 20), std::vector<std::string>{"Walk"}) << ReadText(Log("pelmora"));
  EXPECT_LT(Clock::now() - changed, 65s) << "the program did not sync within its interval";
  ASSERT_TRUE(rendered("render-after", &after));
  ASSERT_NE(after.pixels, before.pixels) << "the walk is not marked in the month";
  EXPECT_TRUE(screenShows(after, "after")) << "the window does not show the walk; see " << artefacts;
  EXPECT_TRUE(app.Running());
  const std::string log = ReadText(root / "state" / "pelmora" / "sync.log");
  EXPECT_NE(log.find("Syncing pelmora/calendar"), std::string::npos) << log;
  EXPECT_NE(log.find("--- ok"), std::string::npos) << log;
  app.End();
  xvfb.End();
}

// The README's sync section and its indented blocks, as a reader copies them.
std::string ReadmeSyncSection() {
  const char* source = std::getenv("PELMORA_SOURCE_DIR");
  const std::string readme = source ? ReadText(fs::path(source) / "README.md") : "";
  const size_t start = readme.find("\n## Sync with a CalDAV server\n");
  if (start == std::string::npos) return "";
  return readme.substr(start, readme.find("\n## ", start + 1) - start);
}
std::vector<std::string> IndentedBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::istringstream lines(text);
  std::string block, pendingBlank;
  bool afterBlank = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      if (!block.empty()) pendingBlank += "\n";
      afterBlank = true;
    } else if (line.rfind("    ", 0) == 0 && (afterBlank || !block.empty())) {
      block += pendingBlank + line.substr(4) + "\n";
      pendingBlank.clear();
    } else {
      if (!block.empty()) blocks.push_back(block);
      block.clear();
      pendingBlank.clear();
      afterBlank = false;
    }
  }
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}
// The block that holds `text`; empty when none does.
std::string BlockWith(const std::string& text) {
  for (const std::string& block : IndentedBlocks(ReadmeSyncSection()))
    if (block.find(text) != std::string::npos) return block;
  return "";
}
// syncCommand as the program reads it from a config.ini holding `lines`; nullopt when unread.
std::optional<std::string> SyncCommandFrom(const fs::path& folder, const std::string& lines) {
  fs::create_directories(folder);
  std::ofstream(folder / "config.ini") << "[config]\n" << lines;
  ConfigSettings config;
  if (!ReadConfig(folder.string() + "/", config)) return std::nullopt;
  return config.syncCommand;
}
// One run of a sync command through the program's runner, to its end; its status.
SyncStatus RunThroughRunner(const std::string& command, const std::string& storePath, const std::string& logPath) {
  SyncRunnerOptions options;
  options.command = command;
  options.storePath = storePath;
  options.logPath = logPath;
  CSyncRunner runner(options, nullptr);
  runner.RunSoon();
  SyncStatus status = runner.Status();
  static_cast<void>(Eventually(
      "a finished run",
      [&] {
        status = runner.Status();
        return status.runsStarted > 0 && !status.running;
      },
      90s, 20ms));
  return status;
}

// What the README says of config.ini values, read by the program's own reader and run by its
// sync runner: its two-command syncCommand arrives whole, and the forms it warns of do not.
TEST(ReadmeSyncSection, ItsSyncCommandSurvivesConfigIniAndTheFormsItWarnsOfDoNot) {
  const std::string block = BlockWith("syncCommand=");
  ASSERT_FALSE(block.empty()) << "no config.ini block in the README's sync section";
  const size_t at = block.find("syncCommand=");
  const std::string line = block.substr(at, block.find('\n', at) - at);
  const std::string semicolonForm = "syncCommand=sh -c \"vdirsyncer metasync; vdirsyncer sync\"";
  const std::string section = ReadmeSyncSection();
  ASSERT_NE(section.find("`" + semicolonForm + "`"), std::string::npos);
  ASSERT_NE(section.find("read as `sh -c \"vdirsyncer metasync`"), std::string::npos);
  ASSERT_NE(section.find("read whole up to 4,096 characters"), std::string::npos);
  const struct {
    std::string lines;
    std::string read;
  } cases[] = {
      {block, line.substr(line.find('=') + 1)},
      {semicolonForm + "\n", "sh -c \"vdirsyncer metasync"},
      {"syncCommand = vdirsyncer sync\n", ""},
      {"syncCommand=" + std::string(4096, 'x') + "\n", std::string(4096, 'x')},
      {"syncCommand=" + std::string(4097, 'x') + "\n", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(SyncCommandFrom(dir.Root(), c.lines), c.read);
  }
  EXPECT_NE(line.find("&&"), std::string::npos) << "two commands, joined without a ';'";

  // Every run of the semicolon form fails, saying why.
  const SyncStatus status = RunThroughRunner(*SyncCommandFrom(dir.Root(), semicolonForm + "\n"), dir.Root().string(),
                                             (dir.Root() / "sync.log").string());
  EXPECT_EQ(status.runsStarted, 1);
  EXPECT_TRUE(status.lastRunFailed);
  EXPECT_EQ(status.lastError, "syncCommand: unclosed \" in the command");
}

// The README's sync section followed as written, against a server that already holds the
// user's two calendars: its vdirsyncer configuration in ~/.config/vdirsyncer/config with only
// the server's address changed (the keyring's secret-tool is a stand-in that knows alice's
// password), its config.ini lines read by the program and its syncCommand run by the program's
// sync runner, the program's store where that configuration puts it.
class ReadmeSyncTest : public RadicaleTest {
 protected:
  static constexpr const char* kReadmeUrl = "https://dav.example.org/remote.php/dav/";

  void SetUp() override {
    const std::string missing = Missing({"radicale", "vdirsyncer", "python3", "sh"});
    if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/install-deps installs it)";
    const fs::path home = root / "home";
    store = home / ".local" / "share" / "pelmora";
    std::string vdirsyncerConfig = BlockWith("[general]");
    const std::string urlLine = std::string("url = \"") + kReadmeUrl + "\"";
    ASSERT_NE(vdirsyncerConfig.find(urlLine), std::string::npos) << vdirsyncerConfig;
    ASSERT_NE(vdirsyncerConfig.find("metadata = [\"displayname\", \"color\"]"), std::string::npos);
    ASSERT_NE(vdirsyncerConfig.find("path = \"~/.local/share/pelmora/\""), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(StartRadicale());
    vdirsyncerConfig.replace(vdirsyncerConfig.find(urlLine), urlLine.size(), "url = \"" + ServerUrl() + "\"");
    fs::create_directories(home / ".config" / "vdirsyncer");
    std::ofstream(home / ".config" / "vdirsyncer" / "config") << vdirsyncerConfig;
    fs::create_directories(root / "bin");
    std::ofstream(root / "bin" / "secret-tool")
        << "#!/bin/sh\n[ \"$*\" = 'lookup service caldav user alice' ] || exit 1\necho 'correct horse'\n";
    fs::permissions(root / "bin" / "secret-tool", fs::perms::owner_all);

    env = {{"HOME", home.string()},
           {"XDG_CONFIG_HOME", (home / ".config").string()},
           {"XDG_DATA_HOME", (home / ".local" / "share").string()},
           {"XDG_STATE_HOME", (home / ".local" / "state").string()},
           {"PATH", (root / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")},
           {"TZ", "Europe/Berlin"},
           {"LC_ALL", "C.UTF-8"}};
    // The program's session and its sync runner live in this process.
    for (const auto& [key, value] : env) {
      const char* old = std::getenv(key.c_str());
      saved.emplace_back(key, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(key.c_str(), value.c_str(), 1);
    }
    tzset();
    const std::optional<std::string> command = SyncCommandFrom(home / "pelmora-settings", BlockWith("syncCommand="));
    ASSERT_TRUE(command && !command->empty()) << "the README's config.ini lines give no syncCommand";
    syncCommand = *command;
  }
  void TearDown() override {
    RadicaleTest::TearDown();
    unsetenv("PELMORA_STORE");
    for (const auto& [key, value] : saved) value ? setenv(key.c_str(), value->c_str(), 1) : unsetenv(key.c_str());
    tzset();
  }

  // MKCALENDAR with a display name and a colour, as a server's web page makes a calendar.
  void MakeServerCalendar(const std::string& id, const std::string& name, const std::string& color) {
    ASSERT_EQ(Dav("MKCALENDAR", "alice/" + id + "/", "application/xml",
                  "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\""
                  " xmlns:I=\"http://apple.com/ns/ical/\"><D:set><D:prop><D:displayname>" +
                      name + "</D:displayname><I:calendar-color>" + color +
                      "</I:calendar-color></D:prop></D:set></C:mkcalendar>"),
              201);
  }
  void PutOnServer(const std::string& calendar, const std::string& kind, const std::string& uid) {
    const std::string dates =
        kind == "VEVENT" ? "DTSTART:20300601T080000Z\r\nDTEND:20300601T090000Z\r\n" : "DUE;VALUE=DATE:20300601\r\n";
    ASSERT_EQ(Dav("PUT", "alice/" + calendar + "/" + uid + ".ics", "text/calendar",
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//server//EN\r\nBEGIN:" + kind + "\r\nUID:" + uid +
                      "\r\nDTSTAMP:20300101T000000Z\r\n" + dates + "SUMMARY:" + uid + "\r\nEND:" + kind +
                      "\r\nEND:VCALENDAR\r\n"),
              201);
  }
  // The user's two calendars, made on the server.
  void MakeServerCalendars() {
    ASSERT_NO_FATAL_FAILURE(MakeServerCalendar("personal", "Personal", "#3A7BD5FF"));
    ASSERT_NO_FATAL_FAILURE(MakeServerCalendar("work", "Work", "#D53A3A"));
  }
  // The README's discover and the first run of its syncCommand: the calendars are folders of the
  // store with their names and colours.
  void DiscoverAndSync() {
    std::string output;
    ASSERT_EQ(Run({"/bin/sh", "-c", "yes | vdirsyncer discover pelmora"}, &output), 0) << output;
    ASSERT_NO_FATAL_FAILURE(SyncCommand());
    ASSERT_EQ(Folders(store), (std::set<std::string>{"personal", "work"}));
    EXPECT_EQ(ReadText(store / "personal" / "displayname"), "Personal");
    EXPECT_EQ(ReadText(store / "work" / "color"), "#D53A3A");
  }
  // One run of the README's syncCommand through the program's runner; fails the test when the
  // run failed or was not the two commands.
  void SyncCommand() {
    const std::string log = (root / "sync.log").string();
    fs::remove(log);
    const SyncStatus status = RunThroughRunner(syncCommand, store.string(), log);
    const std::string text = ReadText(log);
    ASSERT_EQ(status.runsStarted, 1);
    ASSERT_FALSE(status.lastRunFailed) << status.lastError << "\n" << text;
    ASSERT_NE(text.find("Metasyncing pelmora/"), std::string::npos) << text;
    ASSERT_NE(text.find("Syncing pelmora/"), std::string::npos) << text;
  }

  fs::path store;
  std::string syncCommand;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// What the server's calendars hold before the first sync (calendar, VEVENT or VTODO), and where
// an appointment and a task made in the program then go.
struct ServerCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> items;
  const char* appointmentsGoTo;
  const char* tasksGoTo;  // nullptr: no task is made
};

void PrintTo(const ServerCase& c, std::ostream* out) { *out << c.name; }

class ReadmeSyncToCalendarsTest : public ReadmeSyncTest, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(ReadmeSyncToCalendarsTest, ItemsMadeInTheProgramReachTheServerInTheCalendarTheyWereMadeIn) {
  const ServerCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeServerCalendars());
  for (const auto& [calendar, kind] : c.items) ASSERT_NO_FATAL_FAILURE(PutOnServer(calendar, kind, "server-" + kind));
  ASSERT_NO_FATAL_FAILURE(DiscoverAndSync());

  ASSERT_EQ(AddAppointment(u"Made here", 2030, 6, 3, 10), 1);
  EXPECT_FALSE(FileWith(store / c.appointmentsGoTo, "SUMMARY:Made here").empty());
  if (c.tasksGoTo) {
    ASSERT_EQ(AddTask(u"Task made here", 2030, 6, 4), 1);
    EXPECT_FALSE(FileWith(store / c.tasksGoTo, "SUMMARY:Task made here").empty());
  }
  ASSERT_NO_FATAL_FAILURE(SyncCommand());
  for (const char* calendar : {"personal", "work"}) {
    SCOPED_TRACE(calendar);
    EXPECT_EQ(!FileWith(ServerFolder() / calendar, "SUMMARY:Made here").empty(),
              std::string(calendar) == c.appointmentsGoTo);
    if (c.tasksGoTo) {
      EXPECT_EQ(!FileWith(ServerFolder() / calendar, "SUMMARY:Task made here").empty(),
                std::string(calendar) == c.tasksGoTo);
    }
  }
  EXPECT_EQ(Folders(ServerFolder()), (std::set<std::string>{"personal", "work"}));
  EXPECT_EQ(Folders(store), (std::set<std::string>{"personal", "work"}));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ReadmeSyncToCalendarsTest,
    ::testing::Values(
        ServerCase{"EmptyCalendars", {}, "personal", nullptr},
        ServerCase{"WorkHoldsBothKinds", {{"work", "VEVENT"}, {"work", "VTODO"}}, "work", "work"},
        ServerCase{"PersonalAppointmentsWorkTasks", {{"personal", "VEVENT"}, {"work", "VTODO"}}, "personal", "work"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

// --store pointed at one calendar's folder, which holds items: the program writes into it and
// makes no folder inside it, and the next run uploads into that calendar.
TEST_F(ReadmeSyncTest, AStoreThatIsOneCalendarsFolderIsWrittenItself) {
  ASSERT_NO_FATAL_FAILURE(MakeServerCalendars());
  ASSERT_NO_FATAL_FAILURE(PutOnServer("work", "VEVENT", "server-VEVENT"));
  ASSERT_NO_FATAL_FAILURE(DiscoverAndSync());
  setenv("PELMORA_STORE", (store / "work").c_str(), 1);

  ASSERT_EQ(AddAppointment(u"Made here", 2030, 6, 3, 10), 1);
  ASSERT_EQ(AddTask(u"Task made here", 2030, 6, 4), 1);
  EXPECT_FALSE(FileWith(store / "work", "SUMMARY:Made here").empty());
  EXPECT_FALSE(FileWith(store / "work", "SUMMARY:Task made here").empty());
  EXPECT_EQ(Folders(store / "work"), std::set<std::string>{});
  ASSERT_NO_FATAL_FAILURE(SyncCommand());
  EXPECT_FALSE(FileWith(ServerFolder() / "work", "SUMMARY:Made here").empty());
  EXPECT_FALSE(FileWith(ServerFolder() / "work", "SUMMARY:Task made here").empty());
  EXPECT_EQ(Folders(ServerFolder()), (std::set<std::string>{"personal", "work"}));
}

// The same for a calendar that is still empty (its folder holds only its name and colour).
TEST_F(ReadmeSyncTest, AStoreThatIsOneEmptyCalendarsFolderIsWrittenItself) {
  ASSERT_NO_FATAL_FAILURE(MakeServerCalendars());
  ASSERT_NO_FATAL_FAILURE(DiscoverAndSync());
  setenv("PELMORA_STORE", (store / "personal").c_str(), 1);

  ASSERT_EQ(AddAppointment(u"Made here", 2030, 6, 3, 10), 1);
  EXPECT_FALSE(FileWith(store / "personal", "SUMMARY:Made here").empty());
  EXPECT_EQ(Folders(store / "personal"), std::set<std::string>{});
  ASSERT_NO_FATAL_FAILURE(SyncCommand());
  EXPECT_FALSE(FileWith(ServerFolder() / "personal", "SUMMARY:Made here").empty());
}

// A task made while none of the server's calendars holds tasks yet reaches the server.
TEST_F(ReadmeSyncTest, ATaskMadeBeforeAnyCalendarHoldsTasksReachesTheServer) {
  ASSERT_NO_FATAL_FAILURE(MakeServerCalendars());
  ASSERT_NO_FATAL_FAILURE(DiscoverAndSync());

  ASSERT_EQ(AddTask(u"Task made here", 2030, 6, 4), 1);
  ASSERT_NO_FATAL_FAILURE(SyncCommand());
  EXPECT_FALSE(FileWith(ServerFolder() / "personal", "SUMMARY:Task made here").empty() &&
               FileWith(ServerFolder() / "work", "SUMMARY:Task made here").empty())
      << "the task is in " << ::testing::PrintToString(Folders(store));
  EXPECT_EQ(Folders(store), (std::set<std::string>{"personal", "work"}));
}

// An invitation added with the real program's --import goes where a new appointment goes.
TEST_F(ReadmeSyncTest, AnAppointmentImportedByTheProgramReachesTheServer) {
  const char* build = std::getenv("PELMORA_BUILD_DIR");
  ASSERT_TRUE(build);
  ASSERT_NO_FATAL_FAILURE(MakeServerCalendars());
  ASSERT_NO_FATAL_FAILURE(DiscoverAndSync());
  std::ofstream(root / "invitation.ics")
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//mail//EN\r\nBEGIN:VEVENT\r\nUID:invitation-1\r\n"
         "DTSTAMP:20300101T000000Z\r\nDTSTART:20300605T080000Z\r\nDTEND:20300605T090000Z\r\n"
         "SUMMARY:Invited\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  std::string output;
  ASSERT_EQ(Run({std::string(build) + "/pelmora", "--import", (root / "invitation.ics").string()}, &output), 0)
      << output;
  EXPECT_FALSE(FileWith(store / "personal", "SUMMARY:Invited").empty()) << output;
  ASSERT_NO_FATAL_FAILURE(SyncCommand());
  EXPECT_FALSE(FileWith(ServerFolder() / "personal", "SUMMARY:Invited").empty());
  EXPECT_EQ(Folders(store), (std::set<std::string>{"personal", "work"}));
}

}  // namespace
