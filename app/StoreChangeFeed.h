#pragma once
// CStoreChangeFeed: the store's change feed brought to the UI thread. A thread of its own
// sleeps on the store's inotify watches and posts one message to a window when item files
// changed (a sync, khal, an editor, or this program); while that message waits, further
// changes post nothing more, so a sync writing many files costs a few reloads, not one each.

#include <atomic>
#include <thread>

#include "pim/store/StoreWatch.h"
#include "platform/win32.h"

class CStoreChangeFeed {
 public:
  CStoreChangeFeed() = default;
  ~CStoreChangeFeed();
  CStoreChangeFeed(const CStoreChangeFeed&) = delete;
  CStoreChangeFeed& operator=(const CStoreChangeFeed&) = delete;

  // Watches the store's root and collections; false when the root cannot be watched.
  bool Start(HWND window, UINT message);
  void Stop();

  // The window took the message: the next change posts again. Call before reading the store,
  // so that a change made during the read is not missed.
  void Taken() { posted = false; }

 private:
  void Loop();

  CStoreWatch watch;
  HWND target = nullptr;
  UINT message = 0;
  int stopFd = -1;
  std::atomic<bool> posted{false};
  std::thread thread;
};
