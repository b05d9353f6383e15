/*
 * Takes a non-blocking exclusive flock on a file in a per-user folder, once that folder passes its
 * checks, and keeps the descriptor open as the lock until the object is destroyed.
 */
#include "remind/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// An existing folder counts only when it is a real directory of ours closed to others.
bool OwnFolder(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  struct stat st {};
  // lstat examines the name itself, so a symbolic link to a folder is refused.
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

CInstanceLock::~CInstanceLock() {
  if (fd >= 0) {
    close(fd);
  }
}

CInstanceLock::Result CInstanceLock::Acquire() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir =
      runtime && runtime[0] == '/' ? std::string(runtime) + "/pelmora" : "/tmp/pelmora-" + std::to_string(getuid());
  if (!OwnFolder(dir)) {
    return Result::failed;
  }
  const std::string path = dir + "/remind.lock";
  // O_CLOEXEC keeps programs started later from inheriting the descriptor, which would hold the
  // lock beyond this process.
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Result::failed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may overwrite it.
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    fd = -1;
    return held ? Result::heldElsewhere : Result::failed;
  }
  return Result::acquired;
}
