// Single instance with real processes: the second finds the first and asks it to raise; a stale
// socket does not block a new first instance; other requests and other users are refused. The
// identity the program registers decides which window is its main window.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "platform/wm/Headless.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout
};

Child Spawn(std::initializer_list<const char*> args) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv{const_cast<char*>(WM_INSTANCE_HELPER)};
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  return Child{pid, pipeFds[0]};
}

// One line of the child's output, or "" after 10 s.
std::string ReadLine(const Child& c) {
  std::string line;
  char ch;
  while (true) {
    pollfd p{c.out, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return "";
    if (read(c.out, &ch, 1) != 1) return line;
    if (ch == '\n') return line;
    line += ch;
  }
}

int Wait(Child& c) {
  int status = 0;
  waitpid(c.pid, &status, 0);
  if (c.out >= 0) close(c.out);
  c.out = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunSecond() {
  Child second = Spawn({"second"});
  return Wait(second);
}

class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    socketPath = runtime / "testapp" / "instance";  // the helper's identity
  }
  void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
  TempDir dir;
  const fs::path runtime = dir.Root();
  fs::path socketPath;
};

// Connects to the socket and sends `request`; returns what came back before the peer closed.
std::string Ask(const fs::path& path, const std::string& request) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return "<no connection>";
  }
  ssize_t ignored = send(fd, request.data(), request.size(), MSG_NOSIGNAL);  // a refusal may close first
  (void)ignored;
  std::string reply;
  char buffer[16];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<size_t>(n));
  close(fd);
  return reply;
}

TEST_F(InstanceTest, SecondInstanceRaisesTheFirstAndExits) {
  EXPECT_EQ(RunSecond(), 2);  // nothing runs yet
  Child first = Spawn({"first", "1", "200"});
  ASSERT_EQ(ReadLine(first), "ready");
  struct stat st;
  ASSERT_EQ(stat(socketPath.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(RunSecond(), 0);
  EXPECT_EQ(ReadLine(first), "raised 1");  // the three raise calls make one request
  EXPECT_EQ(Wait(first), 0);
  EXPECT_FALSE(fs::exists(socketPath));
  EXPECT_EQ(RunSecond(), 2);
}

// A message of the application range posted to the other instance's handle reaches its main
// window before the raise; other messages are refused at both ends.
TEST_F(InstanceTest, AnApplicationMessageReachesTheFirstInstance) {
  Child first = Spawn({"first", "1", "300"});
  ASSERT_EQ(ReadLine(first), "ready");
  Child second = Spawn({"second", "20270310"});
  EXPECT_EQ(Wait(second), 0);
  EXPECT_EQ(ReadLine(first), "posted 20270310");
  EXPECT_EQ(Ask(socketPath, "post 16 0 0\n"), "") << "WM_CLOSE from outside";
  EXPECT_EQ(Ask(socketPath, "post 32773 1 2 3\n"), "");
  EXPECT_EQ(Ask(socketPath, "post 32773 1\n"), "");
  EXPECT_EQ(ReadLine(first), "raised 1");
  EXPECT_EQ(Wait(first), 0);
}

TEST_F(InstanceTest, StaleSocketDoesNotBlockANewFirstInstance) {
  fs::create_directories(socketPath.parent_path());
  fs::permissions(socketPath.parent_path(), fs::perms::owner_all);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);  // the file stays, nobody listens
  ASSERT_TRUE(fs::exists(socketPath));
  EXPECT_EQ(RunSecond(), 2);
  Child first = Spawn({"first", "1", "100"});
  ASSERT_EQ(ReadLine(first), "ready");
  EXPECT_EQ(RunSecond(), 0);
  EXPECT_EQ(ReadLine(first), "raised 1");
  EXPECT_EQ(Wait(first), 0);
}

TEST_F(InstanceTest, OtherRequestsAndOtherUsersAreRefused) {
  Child first = Spawn({"first", "1", "300"});
  ASSERT_EQ(ReadLine(first), "ready");
  EXPECT_EQ(Ask(socketPath, "hello\n"), "");
  EXPECT_EQ(Ask(socketPath, "raise now\n"), "");
  EXPECT_EQ(Ask(socketPath, "rai"), "");
  if (getuid() == 0) {
    // Open the way for another user so that only the peer check stands.
    chmod(runtime.c_str(), 0711);
    chmod(socketPath.parent_path().c_str(), 0711);
    chmod(socketPath.c_str(), 0777);
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      std::string reply = Ask(socketPath, "raise\n");
      _exit(reply == "" ? 0 : reply == "<no connection>" ? 4 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user's raise request must be dropped";
  }
  EXPECT_EQ(Ask(socketPath, "raise\n"), "ok\n");
  EXPECT_EQ(ReadLine(first), "raised 1");
  EXPECT_EQ(Wait(first), 0);
}

// A socket another user left in a folder that was open to others is no instance of ours: the
// second start does not hand it the raise request, and a new first instance takes its place.
TEST_F(InstanceTest, AnotherUsersSocketIsNoInstance) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  fs::create_directories(socketPath.parent_path());
  chmod(runtime.c_str(), 0711);
  chmod(socketPath.parent_path().c_str(), 0777);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) _exit(4);
    if (write(ready[1], "r", 1) != 1) _exit(5);
    for (;;) {  // answers like an instance would
      int client = accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      char buffer[16];
      ssize_t ignored = read(client, buffer, sizeof buffer);
      ignored = send(client, "ok\n", 3, MSG_NOSIGNAL);
      (void)ignored;
      close(client);
    }
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(RunSecond(), 2);
  Child first = Spawn({"first", "1", "100"});
  EXPECT_EQ(ReadLine(first), "ready");
  EXPECT_EQ(RunSecond(), 0);
  EXPECT_EQ(ReadLine(first), "raised 1");
  EXPECT_EQ(Wait(first), 0);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The identity's name becomes a folder name: nothing that could leave $XDG_RUNTIME_DIR or hide.
TEST(InstanceIdentity, RefusesEmptyFieldsAndUnsafeNames) {
  const struct {
    PlatformIdentity identity;
    bool ok;
  } cases[] = {
      {{u"TESTAPPWND", u"Test App", "testapp"}, true},
      {{u"TESTAPPWND", u"Test App", "test-app_2.0"}, true},
      {{u"", u"Test App", "testapp"}, false},
      {{u"TESTAPPWND", u"", "testapp"}, false},
      {{u"TESTAPPWND", u"Test App", ""}, false},
      {{u"TESTAPPWND", u"Test App", ".."}, false},
      {{u"TESTAPPWND", u"Test App", ".testapp"}, false},
      {{u"TESTAPPWND", u"Test App", "../testapp"}, false},
      {{u"TESTAPPWND", u"Test App", "test/app"}, false},
      {{u"TESTAPPWND", u"Test App", "test app"}, false},
  };
  ASSERT_TRUE(PlatformSetIdentity({u"FIRSTWND", u"First", "first"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity.name);
    EXPECT_EQ(PlatformSetIdentity(c.identity), c.ok);
    // A refused identity keeps the one before.
    EXPECT_EQ(PlatformGetIdentity().name, c.ok ? c.identity.name : "first");
    PlatformSetIdentity({u"FIRSTWND", u"First", "first"});
  }
}

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Only a top-level window of the registered class (any case) and title claims the socket.
TEST_F(InstanceTest, OnlyTheRegisteredMainWindowClaimsTheSocket) {
  ASSERT_TRUE(PlatformSetIdentity({u"OTHERAPPWND", u"Other App", "otherapp"}));
  ASSERT_TRUE(HeadlessStart(240, 320));
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  for (const char16_t* name : {u"OTHERAPPWND", u"SOMEWND"}) {
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  const fs::path socket = runtime / "otherapp" / "instance";
  auto claimed = [&] {
    struct stat st;
    return lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  };
  HWND wrongTitle = CreateWindowExW(0, u"OTHERAPPWND", u"Other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND wrongClass = CreateWindowExW(0, u"SOMEWND", u"Other App", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(wrongTitle && wrongClass);
  EXPECT_FALSE(claimed());
  EXPECT_EQ(FindWindowW(u"OTHERAPPWND", u"Other App"), nullptr);
  HWND main = CreateWindowExW(0, u"otherappwnd", u"Other App", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(claimed());
  HeadlessStop();
  EXPECT_FALSE(claimed());
}

}  // namespace
