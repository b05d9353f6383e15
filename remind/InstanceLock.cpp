/*
 * Takes a non-blocking exclusive flock on remind.lock, after checking that its folder belongs to
 * the user and that group and others cannot write to it. A successful Acquire leaves the
 * descriptor in fd, and the destructor closes it, so the lock lasts no longer than the object.
 */
#include "remind/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/StateDirectory.h"
#include "pim/store/FileIo.h"

namespace {

// Why the folder cannot hold the lock: it must be a real folder of the user's that no one else
// can write into (or the lock file could be swapped). Empty when it can.
std::string FolderProblem(const std::string& dir) {
  struct stat st {};
  // lstat does not follow a link, so a symbolic link in the folder's place is reported as not a
  // folder.
  if (lstat(dir.c_str(), &st) != 0) {
    return dir + " cannot be made: " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    return dir + " is not a folder";
  }
  if (st.st_uid != getuid()) {
    return dir + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return dir + " can be written by others (mode " + mode + ")";
  }
  return "";
}

}  // namespace

CInstanceLock::~CInstanceLock() {
  if (fd >= 0) {
    close(fd);
  }
}

CInstanceLock::Result CInstanceLock::Acquire(std::string& reason) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && runtime[0] == '/' ? std::string(runtime) + "/pelmora" : ProgramStateDirectory();
  if (dir.empty()) {
    reason = "neither XDG_RUNTIME_DIR nor HOME names a folder for the instance lock";
    return Result::unavailable;
  }
  // With a trailing slash lstat would follow a symbolic link, and FolderProblem would check its
  // target instead.
  if (dir.back() == '/') {
    dir.pop_back();
  }
  MakeFolders(dir);
  reason = FolderProblem(dir);
  if (!reason.empty()) {
    return Result::unavailable;
  }
  const std::string path = dir + "/remind.lock";
  // O_CLOEXEC keeps a program started later from inheriting the descriptor and holding the lock
  // after this process ends.
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    reason = path + " cannot be opened: " + std::strerror(errno);
    return Result::unavailable;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read first, because building the text and close may change it.
    const bool held = errno == EWOULDBLOCK;
    reason = held ? "" : path + " cannot be locked: " + std::strerror(errno);
    close(fd);
    fd = -1;
    return held ? Result::heldElsewhere : Result::unavailable;
  }
  return Result::acquired;
}
