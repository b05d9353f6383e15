#include "pim/store/FileIo.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex gHookMutex;
std::function<void(const std::string&)> gBeforeReplace;

FileVersion VersionOf(const struct stat& st) {
  FileVersion v;
  v.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.inode = st.st_ino;
  v.device = st.st_dev;
  v.size = st.st_size;
  return v;
}

bool SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool StatVersion(const std::string& path, FileVersion& out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return false;
  }
  out = VersionOf(st);
  return true;
}

bool LstatVersion(const std::string& path, FileVersion& out, bool& isDirectory, bool& isRegular, bool& isLink) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    return false;
  }
  out = VersionOf(st);
  isDirectory = S_ISDIR(st.st_mode);
  isRegular = S_ISREG(st.st_mode);
  isLink = S_ISLNK(st.st_mode);
  return true;
}

ReadStatus ReadWholeFile(const std::string& path, int64_t maxBytes, std::string& text, FileVersion& version) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return ReadStatus::failed;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadStatus::failed;
  }
  version = VersionOf(st);
  if (st.st_size > maxBytes) {
    close(fd);
    return ReadStatus::tooLarge;
  }
  text.clear();
  text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      close(fd);
      return ReadStatus::failed;
    }
    if (n == 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
    if (static_cast<int64_t>(text.size()) > maxBytes) {  // grew while being read
      close(fd);
      return ReadStatus::tooLarge;
    }
  }
  close(fd);
  return ReadStatus::ok;
}

WriteStatus WriteFileAtomically(const std::string& dir, const std::string& name, const std::string& text, mode_t mode,
                                WriteMode writeMode, const std::function<bool()>& stillCurrent) {
  const bool createOnly = writeMode == WriteMode::createNew;
  // The temporary name does not end in ".ics", so no scan takes it for an item.
  std::string temp = dir + "/.pelmora-XXXXXX.tmp";
  const int fd = mkstemps(temp.data(), 4);
  if (fd < 0) {
    return WriteStatus::failed;
  }
  const bool written = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0 || !written) {
    unlink(temp.c_str());
    return WriteStatus::failed;
  }
  const std::string target = dir + "/" + name;
  {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(gHookMutex);
      hook = gBeforeReplace;
    }
    if (hook && !createOnly) {
      hook(target);
    }
  }
  if (stillCurrent && !stillCurrent()) {
    unlink(temp.c_str());
    return WriteStatus::conflict;
  }
  if (createOnly) {
    // A hard link fails when the name exists, so a file of the same name is never replaced.
    if (link(temp.c_str(), target.c_str()) != 0) {
      const int error = errno;
      unlink(temp.c_str());
      return error == EEXIST ? WriteStatus::conflict : WriteStatus::failed;
    }
    unlink(temp.c_str());
  } else if (rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return WriteStatus::failed;
  }
  return SyncDirectory(dir) ? WriteStatus::ok : WriteStatus::failed;
}

bool RemoveFileDurably(const std::string& path) {
  if (unlink(path.c_str()) != 0) {
    return false;
  }
  const auto slash = path.rfind('/');
  return SyncDirectory(slash == std::string::npos ? "." : path.substr(0, slash));
}

std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) {
    return "";
  }
  std::string result = resolved;
  free(resolved);
  return result;
}

bool IsInside(const std::string& root, const std::string& path) {
  if (path == root) {
    return true;
  }
  const std::string prefix = root == "/" ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

void SetBeforeReplaceHookForTesting(std::function<void(const std::string& path)> hook) {
  std::lock_guard lock(gHookMutex);
  gBeforeReplace = std::move(hook);
}
