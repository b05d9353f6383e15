/*
 * Takes an answer about changes since a token from the function set in this process or, when none
 * is set, from one short exchange over the watch's UNIX socket. A failed connection, send or
 * receive gives false, and one deadline covers the sending and the receiving.
 */
#include "pim/store/StoreWatchClient.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <mutex>

#include "pim/store/StoreWatchProtocol.h"
#include "pim/store/WatchSocketIo.h"

namespace {

std::mutex gAnswererMutex;
StoreWatchAnswerer gAnswerer;

bool AskSocket(const std::string& root, const WatchToken& since, WatchAnswer& answer) {
  const std::string path = WatchSocketPath(WatchFolder::use);
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
    return false;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return false;
  }
  const int64_t deadline = WatchClockMs() + kWatchAnswerTimeoutMs;
  const sockaddr_un addr = WatchSocketAddress(path);
  std::string text;
  // The server takes the request as ended when this side shuts its sending half, so the shutdown
  // must come before the wait for the answer.
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && PeerIsOwnUser(fd) &&
                  SendWhole(fd, EncodeWatchRequest(root, since), deadline) && shutdown(fd, SHUT_WR) == 0 &&
                  ReceiveWhole(fd, kMostWatchAnswerBytes, deadline, text);
  close(fd);
  return ok && ParseWatchAnswer(text, answer);
}

}  // namespace

bool AskStoreWatch(const std::string& root, const WatchToken& since, WatchAnswer& answer) {
  StoreWatchAnswerer local;
  {
    std::lock_guard lock(gAnswererMutex);
    // Copied so that the call runs without the mutex: an answerer that sets another one would
    // otherwise deadlock.
    local = gAnswerer;
  }
  return local ? local(root, since, answer) : AskSocket(root, since, answer);
}

void SetStoreWatchAnswerer(StoreWatchAnswerer answerer) {
  std::lock_guard lock(gAnswererMutex);
  gAnswerer = std::move(answerer);
}
