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
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/DateTime.h"
#include "pim/PimSession.h"
#include "platform/kernel/kernel.h"
#include "tests/e2e/Child.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

class SyncRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"radicale", "vdirsyncer", "khal", "python3"}) {
      if (Run({"/bin/sh", "-c", std::string("command -v ") + tool}) != 0)
        GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
    }
    for (const char* folder : {"store", "device2", "server", "status", "home", "state", "khal"})
      fs::create_directories(root / folder);
    port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    std::ofstream(root / "users") << "alice:correct horse\n";
    std::ofstream(root / "password") << "correct horse\n";
    std::ofstream(root / "radicale.conf")
        << "[server]\nhosts = 127.0.0.1:" << port
        << "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " << (root / "users").string()
        << "\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = " << (root / "server").string()
        << "\n[rights]\ntype = owner_only\n[logging]\nlevel = warning\n";
    // The program's store lets the server win a conflict; the other device wins its own.
    std::ofstream config(root / "vdirsyncer.conf");
    config << "[general]\nstatus_path = \"" << (root / "status").string() << "/\"\n";
    for (const auto& [pair, folder, rule] :
         {std::tuple{"pelmora", "store", "b wins"}, {"device2", "device2", "a wins"}}) {
      config << "[pair " << pair << "]\na = \"" << pair << "_local\"\nb = \"" << pair
             << "_server\"\ncollections = [\"from a\", \"from b\"]\nconflict_resolution = \"" << rule << "\"\n"
             << "[storage " << pair << "_local]\ntype = \"filesystem\"\npath = \"" << (root / folder).string()
             << "/\"\nfileext = \".ics\"\n"
             << "[storage " << pair << "_server]\ntype = \"caldav\"\nurl = \"http://127.0.0.1:" << port
             << "/\"\nusername = \"alice\"\npassword.fetch = [\"command\", \"cat\", \"" << (root / "password").string()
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

    ASSERT_TRUE(radicale.Start({"radicale", "-C", (root / "radicale.conf").string()}, {}, Log("radicale")));
    const auto deadline = Clock::now() + 15s;
    while (!Accepts(port) && Clock::now() < deadline && radicale.Running()) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(Accepts(port)) << "Radicale did not start: " << ReadText(Log("radicale"));
  }
  void TearDown() override {
    radicale.End();
    unsetenv("PELMORA_STORE");
    unsetenv("XDG_STATE_HOME");
  }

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
    session.QueryAppointments(year, month, day, year, month, day, list, 0);
    std::vector<std::string> subjects;
    for (int i = 0; i < list.GetCount(); ++i) subjects.push_back(WideToUtf8(list[i].subject.GetText()));
    return subjects;
  }
  void AddToStore(const char16_t* subject, int year, int month, int day, int hour) {
    CPimSession session;
    ASSERT_TRUE(session.IsLoggedOn());
    AppointmentRecord record;
    record.subject = CWideString(subject);
    MakeSystemTime(record.start, year, month, day, hour, 0, 0);
    MakeSystemTime(record.end, year, month, day, hour + 1, 0, 0);
    session.AddAppointment(record);
  }

  TempDir dir;
  const fs::path root = dir.Root();
  int port = 0;
  std::map<std::string, std::string> env;
  TestProcess radicale;
};

TEST_F(SyncRoundTripTest, ItemsTravelBothWaysDeletionsReachBothAndAConflictKeepsTheConfiguredSide) {
  // Made by the program's own store.
  AddToStore(u"Dentist", 2030, 5, 10, 9);
  AddToStore(u"Keeper", 2030, 5, 11, 9);
  {
    CPimSession session;
    TaskRecord task;
    task.subject = CWideString(u"Tax return");
    MakeSystemTime(task.start, 2030, 5, 12, 0, 0, 0);
    MakeSystemTime(task.due, 2030, 5, 12, 0, 0, 0);
    session.AddTask(task);
  }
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
  const fs::path onServer = FileWith(root / "server" / "collection-root" / "alice" / "calendar", "SUMMARY:Keeper");
  ASSERT_FALSE(onServer.empty());
  std::string output;
  ASSERT_EQ(Run({"python3", "-c",
                 "import base64,sys,urllib.request\n"
                 "r=urllib.request.Request(sys.argv[1],method='DELETE')\n"
                 "r.add_header('Authorization','Basic '+base64.b64encode(b'alice:correct horse').decode())\n"
                 "print(urllib.request.urlopen(r).status)\n",
                 "http://127.0.0.1:" + std::to_string(port) + "/alice/calendar/" + onServer.filename().string()},
                &output),
            0)
      << output;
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
    ASSERT_EQ(session.QueryTasks(2030, 5, 12, 2030, 5, 12, tasks, 1), 1);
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
    ASSERT_EQ(session.QueryTasks(2030, 5, 12, 2030, 5, 12, tasks, 0), 1);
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

  // Xvfb tells its display number on its output, a file here, read when it appears.
  TestProcess xvfb;
  ASSERT_TRUE(
      xvfb.Start({"Xvfb", "-displayfd", "1", "-screen", "0", "480x800x24", "-nolisten", "tcp"}, {}, Log("xvfb")));
  std::string display;
  for (const auto deadline = Clock::now() + 10s; Clock::now() < deadline && display.empty();
       std::this_thread::sleep_for(50ms)) {
    // Its complaints about displays other servers hold share the file: the number has a line.
    std::istringstream lines(ReadText(Log("xvfb")));
    for (std::string line; std::getline(lines, line);)
      if (std::regex_match(line, std::regex("[0-9]+"))) display = line;
  }
  ASSERT_FALSE(display.empty()) << ReadText(Log("xvfb"));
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
    for (const auto deadline = Clock::now() + 10s; Clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
      if (Run({"import", "-display", env["DISPLAY"], "-window", "root", path}) == 0 &&
          pelmora::test::ReadPng(path, &shot) && shot.pixels == expected.pixels)
        return true;
    }
    return false;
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
  while (StoreDay(2030, 5, 20).empty() && Clock::now() - changed < 90s && app.Running())
    std::this_thread::sleep_for(200ms);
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

}  // namespace
