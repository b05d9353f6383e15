/*
 * Owns the listening socket and its file, and answers waiting readers one after another from the
 * watch passed in. Listen claims the path, Serve accepts until no reader is left, and Close gives
 * the path back. Each connection carries one request and at most one answer, and a refused reader
 * just sees it closed.
 */
#include "pim/store/StoreWatchServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pim/store/StoreWatch.h"
#include "pim/store/StoreWatchClient.h"
#include "pim/store/StoreWatchProtocol.h"
#include "pim/store/WatchSocketIo.h"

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
  const sockaddr_un addr = WatchSocketAddress(where);
  if (bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // A socket file left by a watch that died is replaced; a live watch keeps its own.
    const int probe = errno == EADDRINUSE ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    // Connecting tells a dead socket file from a live one: ECONNREFUSED means that nothing listens
    // on it, while a successful connection means another watch holds the path.
    const bool refused =
        probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno == ECONNREFUSED;
    if (probe >= 0) {
      close(probe);
    }
    struct stat st {};
    // Only a socket is unlinked, so another kind of file at this path stays and Listen fails. The
    // second bind can still lose to another process that took the path in between.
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
  // Remembered for Close, which compares it with whatever lies at the path by then.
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
    // The listening socket does not block, so accept4 fails with EAGAIN once the queue is empty,
    // and that ends the loop.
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
  if (!PeerIsOwnUser(connection)) {
    return;
  }
  // The request ends where the reader shuts its side; a longer one is refused unread.
  const int64_t deadline = WatchClockMs() + kWatchAnswerTimeoutMs;
  std::string request;
  std::string root;
  WatchToken since;
  if (!ReceiveWhole(connection, kMostWatchRequestBytes, deadline, request) || !ParseWatchRequest(request, root, since)) {
    return;
  }
  // The send shares the deadline set before the request was read, so a slow reader cannot hold up
  // the others for two full timeouts.
  SendWhole(connection, EncodeWatchAnswer(watch.Answer(root, since)), deadline);
}
