#pragma once
// The service's sleep: poll() on the wake timer, the store's change feed, the session bus and
// a stop descriptor, with no other time limit than what sd-bus asks for. Nothing runs while
// nothing happens.

#include <cstdint>
#include <functional>

#include "pim/store/IItemStore.h"
#include "pim/store/StoreWatch.h"
#include "pim/store/StoreWatchServer.h"
#include "platform/shell/notifications.h"
#include "remind/ReminderService.h"
#include "remind/WakeTimer.h"

struct ServiceParts {
  CReminderService& service;
  CDesktopNotifier& notifier;
  CStoreWatch& watch;  // may be unstarted: then changes are seen at the next wake only
  CStoreWatchServer* watchServer;  // tells other readers what the watch saw; may be null
  IItemStore& store;
  CWakeTimer& timer;
  std::function<int64_t()> clock;
};

// Runs until stopFd is readable (or fails); the exit code.
int RunServiceLoop(ServiceParts parts, int stopFd);

// What the loop does with one reading of the wake timer; exposed for tests.
void HandleTimerWake(CReminderService& service, TimerWake wake);
