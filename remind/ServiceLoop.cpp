#include "remind/ServiceLoop.h"

#include <malloc.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "pim/store/VdirStore.h"

namespace {

// Milliseconds until sd-bus's absolute CLOCK_MONOTONIC deadline; -1 for none.
int PollTimeoutMs(uint64_t deadlineUsec) {
  if (deadlineUsec == UINT64_MAX) {
    return -1;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t nowUsec = static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
  if (deadlineUsec <= nowUsec) {
    return 0;
  }
  return static_cast<int>(std::min<uint64_t>((deadlineUsec - nowUsec + 999) / 1000, INT_MAX));
}

}  // namespace

void HandleTimerWake(CReminderService& service, TimerWake wake) {
  switch (wake) {
    case TimerWake::expired:
      service.Plan(PlanReason::timer);
      break;
    case TimerWake::clockChanged:
      // The clock was set or the machine resumed: what fell due meanwhile is missed.
      service.Plan(PlanReason::clockChanged);
      break;
    case TimerWake::none:
      break;
  }
}

int RunServiceLoop(ServiceParts parts, int stopFd) {
  parts.notifier.Process();
  parts.service.Plan(PlanReason::start);
  parts.watch.Settle();
  for (;;) {
    // The store's next moment is known now; what was read of the store is dropped while the
    // service sleeps (the store's index makes the next reading cheap), and what parsing left
    // in the allocator goes back to the system.
    const int64_t storeNext = parts.service.NextWake();
    parts.store.Logoff();
    ReleaseStoreCache();
    malloc_trim(0);
    bool planned = false;
    while (!planned) {
      const int64_t next = std::min(storeNext, parts.service.NextSnoozed());
      if (!parts.timer.Arm(next, parts.clock())) {
        std::perror("pelmora-remind: timerfd_settime");
        return 1;
      }
      pollfd fds[5] = {
          {parts.timer.Fd(), POLLIN, 0},
          {parts.watch.Fd(), POLLIN, 0},
          {parts.notifier.Fd(), parts.notifier.PollEvents(), 0},
          {stopFd, POLLIN, 0},
          {parts.watchServer ? parts.watchServer->Fd() : -1, POLLIN, 0},
      };
      if (poll(fds, 5, PollTimeoutMs(parts.notifier.TimeoutUsec())) < 0) {
        if (errno == EINTR) {
          continue;
        }
        std::perror("pelmora-remind: poll");
        return 1;
      }
      if (fds[3].revents) {
        return 0;
      }
      if (fds[0].revents & POLLIN) {
        const TimerWake wake = parts.timer.Read();
        if (wake != TimerWake::none) {
          parts.store.Logon();
          HandleTimerWake(parts.service, wake);
          planned = true;
        }
      }
      if (fds[4].revents & POLLIN) {
        parts.watchServer->Serve(parts.watch);  // which reads the watch's events, changes too
      }
      if ((fds[1].revents & POLLIN || fds[4].revents & POLLIN) && parts.watch.TakeChanges()) {
        // The store trusts its index for every file the watch did not see changed, and reads
        // the ones it did.
        parts.store.Logon();
        parts.service.Plan(PlanReason::storeChanged);
        planned = true;
      }
      if (planned) {
        parts.watch.Settle();  // what the plan's reading took from the watch is in the plan
      }
      // sd-bus is given its turn every time: its deadline may have passed with no data.
      parts.notifier.Process();
      if (fds[2].revents & (POLLHUP | POLLERR)) {
        std::fprintf(stderr, "pelmora-remind: the session bus went away\n");
        return 1;
      }
    }
  }
}
