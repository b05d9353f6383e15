// Single instance across processes: the program's main window (by the identity the program
// registered) announces itself on a UNIX socket in an owner-only folder; another process's
// FindWindowW for that class and title connects to it, and raising the handle it got sends the
// request "raise"; a message of the application range posted to that handle travels as
// "post MESSAGE WPARAM LPARAM".

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/wm/WmInternal.h"

namespace wm {
namespace {

constexpr char kRequest[] = "raise\n";
constexpr char kPostRequest[] = "post ";
constexpr char kReply[] = "ok\n";
constexpr int kIoTimeoutMs = 1000;

struct Listener {
  int fd = -1;
  int stopPipe[2] = {-1, -1};
  std::thread thread;
  std::string path;
  ino_t inode = 0;
  HWND window = nullptr;
};

Listener listener;
PlatformIdentity identity;

bool IsSafeName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// An existing folder is used only when it is a real directory of ours with no access for others.
bool OwnFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

// $XDG_RUNTIME_DIR/<name>/instance, else /tmp/<name>-<uid>/instance; empty without an identity
// or when neither is safe.
std::string SocketPath() {
  if (identity.name.empty()) return {};
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    dir = std::string(runtime) + "/" + identity.name;
  } else {
    dir = "/tmp/" + identity.name + "-" + std::to_string(getuid());
  }
  if (!OwnFolder(dir)) return {};
  std::string path = dir + "/instance";
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return {};
  return path;
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

// Whether the other end of a connected socket runs as our user.
bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// A connection to an instance of ours; a listener of another user is none.
int Connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr = Address(path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsUs(fd)) {
    close(fd);
    return -1;
  }
  timeval tv{kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

// A posted message of the application range (WM_APP to 0xBFFF) from "post M W L\n"; no other
// message may be sent from outside, as none of them means anything across processes.
bool ParsePost(const char* text, size_t size, MSG& out) {
  const std::string line(text, size);
  unsigned message = 0;
  unsigned long long wParam = 0;
  long long lParam = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "post %u %llu %lld\n%n", &message, &wParam, &lParam, &used) != 3 ||
      static_cast<size_t>(used) != size || message < WM_APP || message > 0xBFFF)
    return false;
  out = MSG{listener.window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam), 0, POINT{}};
  return true;
}

// Reads one connection: the peer must run as our user and send exactly one known request.
void Serve(int fd) {
  if (!PeerIsUs(fd)) return;
  char buffer[80];
  size_t got = 0;
  while (got < sizeof buffer) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kIoTimeoutMs) <= 0) return;
    ssize_t n = read(fd, buffer + got, sizeof buffer - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (std::memchr(buffer, '\n', got)) break;
  }
  MSG message{nullptr, kMsgRaise, 0, 0, 0, POINT{}};
  const bool raise = got == sizeof kRequest - 1 && std::memcmp(buffer, kRequest, got) == 0;
  if (!raise && !ParsePost(buffer, got, message)) return;
  {
    std::lock_guard lock(PostMutex());
    PostQueue().push_back(message);
  }
  if (const BackendOps* backend = CurrentBackend()) backend->wake();
  // A peer that went away must not raise SIGPIPE in the program.
  ssize_t ignored = send(fd, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
  (void)ignored;
}

void ListenLoop(int fd, int stopFd) {
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (p[0].revents & POLLIN) {
      int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Serve(client);
      close(client);
    }
  }
}

}  // namespace

bool IsInstanceWindow(const std::u16string& className, const std::u16string& title) {
  return !identity.windowClass.empty() && lstrcmpiW(className.c_str(), identity.windowClass.c_str()) == 0 &&
         title == identity.windowTitle;
}

void AnnounceInstance(WindowRec& w) {
  if (listener.fd >= 0) return;
  std::string path = SocketPath();
  if (path.empty()) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr = Address(path);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A live instance keeps its socket; a stale file left by one that died, or another user's
    // socket in our folder, is replaced.
    bool stale = false;
    if (errno == EADDRINUSE) {
      int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      bool connected = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      int err = errno;
      bool foreign = connected && !PeerIsUs(probe);
      if (probe >= 0) close(probe);
      struct stat st;
      stale = (foreign || (!connected && err == ECONNREFUSED)) && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    if (!stale) {
      close(fd);
      return;
    }
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      return;
    }
  }
  if (listen(fd, 4) != 0 || pipe2(listener.stopPipe, O_CLOEXEC) != 0) {
    close(fd);
    unlink(path.c_str());
    return;
  }
  struct stat st;
  listener.inode = stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  listener.fd = fd;
  listener.path = path;
  listener.window = w.handle;
  w.announced = true;
  listener.thread = std::thread(ListenLoop, fd, listener.stopPipe[0]);
}

void WithdrawInstance() {
  if (listener.fd < 0) return;
  ssize_t ignored = write(listener.stopPipe[1], "x", 1);
  (void)ignored;
  if (listener.thread.joinable()) listener.thread.join();
  close(listener.fd);
  close(listener.stopPipe[0]);
  close(listener.stopPipe[1]);
  // Only our own socket file is removed, not one a later instance put there.
  struct stat st;
  if (stat(listener.path.c_str(), &st) == 0 && st.st_ino == listener.inode) unlink(listener.path.c_str());
  if (WindowRec* w = Find(listener.window)) w->announced = false;
  listener = Listener{};
}

bool ProbeInstance() {
  std::string path = SocketPath();
  if (path.empty()) return false;
  int fd = Connect(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

namespace {

// Sends one request to the running instance and waits for its answer.
bool SendRequest(const std::string& request) {
  std::string path = SocketPath();
  if (path.empty()) return false;
  int fd = Connect(path);
  if (fd < 0) return false;
  bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  char reply[8] = {};
  ok = ok && read(fd, reply, sizeof reply) == static_cast<ssize_t>(sizeof kReply - 1) &&
       std::memcmp(reply, kReply, sizeof kReply - 1) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool SendRaiseRequest() { return SendRequest(kRequest); }

bool SendPostRequest(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message < WM_APP || message > 0xBFFF) return false;
  return SendRequest(kPostRequest + std::to_string(message) + " " + std::to_string(wParam) + " " +
                     std::to_string(lParam) + "\n");
}

void HandleRaise() {
  State& s = S();
  if (s.backend) s.backend->raise();
  WindowRec* main = Find(listener.window);
  if (!main) return;
  if (!(main->style & WS_VISIBLE)) ShowWindow(main->handle, SW_SHOW);
  // A running modal dialog keeps the activation; otherwise the main window takes it.
  if (Find(listener.window) && !(Find(listener.window)->style & WS_DISABLED))
    ActivateWindow(listener.window, WA_ACTIVE);
}

}  // namespace wm

bool PlatformSetIdentity(const PlatformIdentity& next) {
  if (next.windowClass.empty() || next.windowTitle.empty() || !wm::IsSafeName(next.name)) return false;
  wm::identity = next;
  return true;
}

const PlatformIdentity& PlatformGetIdentity() { return wm::identity; }
