#include "pim/store/StoreWatchServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pim/store/StoreWatch.h"
#include "pim/store/StoreWatchClient.h"
#include "pim/store/StoreWatchProtocol.h"

namespace {

sockaddr_un Address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

CStoreWatchServer::~CStoreWatchServer() { Close(); }

bool CStoreWatchServer::Listen() {
  Close();
  const std::string where = WatchSocketPath(WatchFolder::make);
  if (where.empty() || where.size() >= sizeof(sockaddr_un::sun_path)) {
    return false;
  }
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) {
    return false;
  }
  const sockaddr_un addr = Address(where);
  if (bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // A socket file left by a watch that died is replaced; a live watch keeps its own.
    const int probe = errno == EADDRINUSE ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    const bool refused =
        probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
    if (probe >= 0) {
      close(probe);
    }
    struct stat st {};
    if (!refused || lstat(where.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || unlink(where.c_str()) != 0 ||
        bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      close(s);
      return false;
    }
  }
  struct stat st {};
  if (listen(s, 16) != 0 || stat(where.c_str(), &st) != 0) {
    close(s);
    unlink(where.c_str());
    return false;
  }
  fd = s;
  path = where;
  inode = st.st_ino;
  return true;
}

void CStoreWatchServer::Close() {
  if (fd < 0) {
    return;
  }
  close(fd);
  fd = -1;
  // Only our own socket file is removed, not one a later watch put there.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && st.st_ino == inode) {
    unlink(path.c_str());
  }
}

void CStoreWatchServer::Serve(CStoreWatch& watch) {
  for (;;) {
    const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    Answer(connection, watch);
    close(connection);
  }
}

void CStoreWatchServer::Answer(int connection, CStoreWatch& watch) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
    return;
  }
  // The request ends where the reader shuts its side; a longer one is refused unread.
  std::string request;
  const int64_t deadline = MonotonicMs() + kWatchAnswerTimeoutMs;
  char buffer[1024];
  for (;;) {
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n > 0) {
      request.append(buffer, static_cast<size_t>(n));
      if (request.size() > kMostWatchRequestBytes) {
        return;
      }
      continue;
    }
    if (n == 0) {
      break;
    }
    if (errno == EINTR) {
      continue;
    }
    const int64_t left = deadline - MonotonicMs();
    pollfd p{connection, POLLIN, 0};
    if (errno != EAGAIN || left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      return;
    }
  }
  std::string root;
  WatchToken since;
  if (!ParseWatchRequest(request, root, since)) {
    return;
  }
  const std::string answer = EncodeWatchAnswer(watch.Answer(root, since));
  for (size_t sent = 0; sent < answer.size();) {
    const ssize_t n = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    const int64_t left = deadline - MonotonicMs();
    pollfd p{connection, POLLOUT, 0};
    if (n == 0 || (errno != EINTR && (errno != EAGAIN || left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0))) {
      return;
    }
  }
}
