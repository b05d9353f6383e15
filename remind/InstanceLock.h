#pragma once
// One reminder service per user: an exclusive lock on a file of the owner-only runtime folder,
// held for the life of the process, so that the systemd unit and the autostart entry together
// still start one.

class CInstanceLock {
 public:
  CInstanceLock() = default;
  ~CInstanceLock();
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

  enum class Result { acquired, heldElsewhere, failed };
  Result Acquire();

 private:
  int fd = -1;
};
