#include "pim/store/StoreWatchClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "pim/store/StoreWatchProtocol.h"

namespace {

std::mutex gAnswererMutex;
StoreWatchAnswerer gAnswerer;

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the descriptor until the deadline; false when it passed.
bool WaitFor(int fd, short events, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      return false;
    }
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) {
      return true;
    }
    if (n == 0 || errno != EINTR) {
      return false;
    }
  }
}

bool AskSocket(const std::string& root, const WatchToken& since, WatchAnswer& answer) {
  const std::string path = WatchSocketPath(WatchFolder::use);
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    return false;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return false;
  }
  const int64_t deadline = MonotonicMs() + kWatchAnswerTimeoutMs;
  ucred peer{};
  socklen_t peerLength = sizeof peer;
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0 && peer.uid == getuid();
  const std::string request = EncodeWatchRequest(root, since);
  for (size_t sent = 0; ok && sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ok = n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, deadline);
    }
  }
  ok = ok && shutdown(fd, SHUT_WR) == 0;
  std::string text;
  char buffer[16 * 1024];
  while (ok) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      ok = text.size() <= kMostWatchAnswerBytes;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = errno == EAGAIN && WaitFor(fd, POLLIN, deadline);
    }
  }
  close(fd);
  return ok && ParseWatchAnswer(text, answer);
}

}  // namespace

bool AskStoreWatch(const std::string& root, const WatchToken& since, WatchAnswer& answer) {
  StoreWatchAnswerer local;
  {
    std::lock_guard lock(gAnswererMutex);
    local = gAnswerer;
  }
  return local ? local(root, since, answer) : AskSocket(root, since, answer);
}

void SetStoreWatchAnswerer(StoreWatchAnswerer answerer) {
  std::lock_guard lock(gAnswererMutex);
  gAnswerer = std::move(answerer);
}
