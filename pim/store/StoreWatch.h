#pragma once
// The store's change feed: inotify watches on the root and on every collection folder, so
// that a caller sleeping in poll() learns that item files were written, moved in or out or
// removed, by this program or by any other, without polling the folders. The root's parent
// folder is watched too: a root removed or moved away and made again (a restore, a sync tool
// that replaces the folder) is watched again when it comes back.

#include <string>
#include <unordered_map>

#include "pim/store/StoreWatchLog.h"

class CStoreWatch {
 public:
  CStoreWatch() = default;
  ~CStoreWatch();
  CStoreWatch(const CStoreWatch&) = delete;
  CStoreWatch& operator=(const CStoreWatch&) = delete;

  // Watches the root that StoreRoot.h resolves and its collections; false when the root cannot
  // be watched (it does not exist, or inotify is unavailable).
  bool Start();
  void Stop();

  // Readable when changes wait; -1 before Start.
  int Fd() const { return fd; }

  // Reads every waiting event without blocking; true when item files or collections changed,
  // or the root went or came back, here or in a reading for Answer since the last call.
  // Collections that appeared are watched from now on.
  bool TakeChanges();
  // What changed under the root since a reader's token, every event queued so far read first:
  // inotify queues an event before the call that caused it returns, so the answer covers every
  // change completed before this call. "Unknown" for another root than the watched one.
  WatchAnswer Answer(const std::string& canonicalRoot, const WatchToken& since);
  // Forgets the changes read for Answer so far: the caller has read the store since.
  void Settle() { unreported = false; }
  const CWatchLog& Log() const { return log; }

 private:
  // Drops the watches of the root and its collections, and sets them up again for whatever
  // the root's path names now (nothing while it is missing).
  void WatchRootAgain();
  void WatchCollections();
  void Watch(const std::string& path, bool isRoot);
  // Reads the waiting events into the log; true when the store changed for the feed.
  bool Drain();

  int fd = -1;
  int rootWatch = -1;
  int parentWatch = -1;
  std::string rootPath;  // the root as configured, absolute; its last name is looked for in its parent
  std::string root;      // canonical; empty while the root is missing
  std::unordered_map<int, std::string> watches;  // watch descriptor -> folder, the parent's excluded
  CWatchLog log;
  bool unreported = false;  // Answer read changes that TakeChanges has not reported
};
