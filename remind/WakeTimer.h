#pragma once
// The service's one sleep: a timerfd on CLOCK_REALTIME armed at an absolute moment and
// cancelled when the clock is set (by the user, NTP or a resume from suspend), so that the
// service plans again instead of waking at the wrong time.

#include <sys/types.h>

#include <cstdint>

enum class TimerWake { none, expired, clockChanged };

// What a read of the timer descriptor that returned n (errno err) means.
TimerWake TimerWakeOf(ssize_t n, int err);

class CWakeTimer {
 public:
  CWakeTimer() = default;
  ~CWakeTimer();
  CWakeTimer(const CWakeTimer&) = delete;
  CWakeTimer& operator=(const CWakeTimer&) = delete;

  bool Open();
  int Fd() const { return fd; }
  // Arms the timer at unix (seconds); INT64_MAX still arms it far ahead, so that clock changes
  // keep being reported.
  bool Arm(int64_t unix, int64_t now);
  // Reads the timer after poll() said it is readable.
  TimerWake Read();

 private:
  int fd = -1;
};
