/*
 * Wraps a timerfd so that the service loop can poll for a moment in wall-clock time and learn
 * whether it came or the clock was changed.
 */
#include "remind/WakeTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// A later moment wakes the loop after 30 days, which then plans and arms again.
constexpr int64_t kFarAhead = int64_t{30} * 86400;

}  // namespace

TimerWake TimerWakeOf(ssize_t n, int err) {
  // A successful read delivers the 8-byte expiration count; with nothing due the non-blocking read
  // fails with EAGAIN, which means none.
  if (n == static_cast<ssize_t>(sizeof(uint64_t))) {
    return TimerWake::expired;
  }
  return n < 0 && err == ECANCELED ? TimerWake::clockChanged : TimerWake::none;
}

CWakeTimer::~CWakeTimer() {
  if (fd >= 0) {
    close(fd);
  }
}

bool CWakeTimer::Open() {
  fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  return fd >= 0;
}

bool CWakeTimer::Arm(int64_t unix, int64_t now) {
  itimerspec spec{};
  // A moment already past still arms: the timer is readable at once (0 would disarm it).
  spec.it_value.tv_sec = static_cast<time_t>(std::clamp<int64_t>(unix, 1, now + kFarAhead));
  return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

TimerWake CWakeTimer::Read() {
  uint64_t expirations = 0;
  const ssize_t n = read(fd, &expirations, sizeof expirations);
  return TimerWakeOf(n, errno);
}
