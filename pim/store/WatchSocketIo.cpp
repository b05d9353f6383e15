/*
 * Moves whole messages over a non-blocking socket by trying the call first and polling only when
 * it would block. Deadlines are absolute readings of WatchClockMs, so one deadline spans all the
 * waits of a message.
 */
#include "pim/store/WatchSocketIo.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Waits for the descriptor until the deadline; false when it passed.
bool WaitFor(int fd, short events, int64_t deadlineMs) {
  for (;;) {
    // Worked out anew each round, so that interrupted polls do not lengthen the wait.
    const int64_t left = deadlineMs - WatchClockMs();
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

}  // namespace

int64_t WatchClockMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

sockaddr_un WatchSocketAddress(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

bool PeerIsOwnUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  // A failed query counts as a foreign peer.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

bool SendWhole(int fd, const std::string& text, int64_t deadlineMs) {
  for (size_t sent = 0; sent < text.size();) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
    // the process. A partial send continues from the bytes already taken.
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n == 0 || (errno != EINTR && (errno != EAGAIN || !WaitFor(fd, POLLOUT, deadlineMs)))) {
      return false;
    }
  }
  return true;
}

bool ReceiveWhole(int fd, size_t most, int64_t deadlineMs, std::string& text) {
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      // Checked after appending, so on failure text keeps what arrived and may exceed the limit by
      // up to one buffer.
      if (text.size() > most) {
        return false;
      }
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR && (errno != EAGAIN || !WaitFor(fd, POLLIN, deadlineMs))) {
      return false;
    }
  }
}
