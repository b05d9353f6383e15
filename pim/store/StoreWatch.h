#pragma once
// The store's change feed: inotify watches on the root and on every collection folder, so
// that a caller sleeping in poll() learns that item files were written, moved in or out or
// removed, by this program or by any other, without polling the folders.

#include <string>
#include <unordered_map>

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

  // Reads every waiting event without blocking; true when item files or collections changed.
  // Collections that appeared are watched from now on.
  bool TakeChanges();

 private:
  void WatchCollections();
  void Watch(const std::string& path, bool isRoot);

  int fd = -1;
  int rootWatch = -1;
  std::string root;
  std::unordered_map<int, std::string> watches;  // watch descriptor -> folder
};
