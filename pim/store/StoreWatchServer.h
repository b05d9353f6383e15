#pragma once
// The watch's end of the protocol (StoreWatchProtocol.h): a listening socket in the user's
// owner-only runtime folder, answered one reader at a time from a CStoreWatch. Readers of
// other users are refused.

#include <string>

class CStoreWatch;

class CStoreWatchServer {
 public:
  CStoreWatchServer() = default;
  ~CStoreWatchServer();
  CStoreWatchServer(const CStoreWatchServer&) = delete;
  CStoreWatchServer& operator=(const CStoreWatchServer&) = delete;

  // Listens at WatchSocketPath; a socket file that no live watch answers on is replaced. False
  // without a runtime folder, or when another watch already listens there.
  bool Listen();
  void Close();
  // Readable when a reader waits; -1 before Listen.
  int Fd() const { return fd; }
  // Answers the readers waiting now; each has a short time to send its request.
  void Serve(CStoreWatch& watch);

 private:
  void Answer(int connection, CStoreWatch& watch);

  int fd = -1;
  std::string path;
  unsigned long inode = 0;  // of the socket file made, so that only it is removed
};
