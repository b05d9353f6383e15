#include "app/StoreChangeFeed.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// After the first event, the rest of a burst (a sync writing several files, a rename after a
// write) is waited for this long, well inside the second a change may take to show.
constexpr int kSettleMs = 50;

}  // namespace

CStoreChangeFeed::~CStoreChangeFeed() { Stop(); }

bool CStoreChangeFeed::Start(HWND window, UINT postedMessage) {
  Stop();
  if (!watch.Start()) return false;
  stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd < 0) {
    watch.Stop();
    return false;
  }
  target = window;
  message = postedMessage;
  posted = false;
  thread = std::thread([this] { Loop(); });
  return true;
}

void CStoreChangeFeed::Stop() {
  if (thread.joinable()) {
    const uint64_t one = 1;
    ssize_t n = write(stopFd, &one, sizeof one);
    (void)n;
    thread.join();
  }
  if (stopFd >= 0) close(stopFd);
  stopFd = -1;
  watch.Stop();
}

void CStoreChangeFeed::Loop() {
  for (;;) {
    pollfd p[2] = {{watch.Fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
    if (!p[0].revents) continue;
    pollfd stop{stopFd, POLLIN, 0};
    if (poll(&stop, 1, kSettleMs) > 0) return;
    if (watch.TakeChanges() && !posted.exchange(true)) PostMessageW(target, message, 0, 0);
  }
}
