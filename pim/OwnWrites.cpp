/*
 * Keeps one process-wide listener behind a mutex.
 */
#include "pim/OwnWrites.h"

#include <mutex>

namespace {

std::mutex gMutex;
std::function<void()> gListener;

}  // namespace

void SetOwnWriteListener(std::function<void()> listener) {
  std::lock_guard lock(gMutex);
  gListener = std::move(listener);
}

void NotifyOwnWrite() {
  // The copy is called unlocked, so a listener may replace itself without deadlock.
  std::function<void()> listener;
  {
    std::lock_guard lock(gMutex);
    listener = gListener;
  }
  if (listener) {
    listener();
  }
}
