#pragma once
// One reminder service per user: an exclusive lock on a file of a folder only the user can
// write, held for the life of the process, so that the systemd unit and the autostart entry
// together still start one. The folder is the runtime folder ($XDG_RUNTIME_DIR/pelmora), else
// the state folder in the user's home: never a shared place such as /tmp, where another user
// could make the folder first.

#include <string>

class CInstanceLock {
 public:
  CInstanceLock() = default;
  ~CInstanceLock();
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

  // unavailable: no safe folder or no lock there; the reason says which and why.
  enum class Result { acquired, heldElsewhere, unavailable };
  Result Acquire(std::string& reason);

 private:
  int fd = -1;
};
