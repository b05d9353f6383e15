/*
 * Gives the store its POSIX file access: reading with a size limit, versions taken from stat data,
 * listing and admitting folder entries, and writes that survive a crash. A write goes to a
 * temporary file beside its target, is synced, takes the final name and ends with a sync of the
 * folder. Replacing renames over the old file, while creating goes through CreateFromTemporary,
 * which falls back step by step on disks that lack hard links. Temporary files share one name
 * pattern, by which listings set them apart and the clean-up finds those left behind. The test
 * hooks and refused steps are process-wide state behind one mutex.
 */
#include "pim/store/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

// The leading dot keeps these files out of the names ListFolder returns. IsTemporaryFileName
// relies on the same prefix and suffix, so both must match what WriteFileAtomically builds.
constexpr char kTempPrefix[] = ".pelmora-";
constexpr char kTempSuffix[] = ".tmp";
// The int64_t matters: 3600 * 1000000000 does not fit a 32-bit int.
constexpr int64_t kLeftoverAgeNs = int64_t{3600} * 1000000000;

// Guards the two hooks and gRefused. It is held only while they are copied or set, not while a
// hook runs.
std::mutex gHookMutex;
std::function<void(const std::string&)> gBeforeReplace;
std::function<void(const std::string&)> gDirectorySynced;
RefusedCreateSteps gRefused;

// Returns a copy made under the lock, so the caller runs the hook with the mutex free and a hook
// may itself set hooks without deadlock.
std::function<void(const std::string&)> Hook(const std::function<void(const std::string&)>& hook) {
  std::lock_guard lock(gHookMutex);
  return hook;
}

// Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast comes before
// the multiplication so that it is done in 64 bits.
FileVersion VersionOf(const struct stat& st) {
  FileVersion v;
  v.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.inode = st.st_ino;
  v.device = st.st_dev;
  v.size = st.st_size;
  return v;
}

// write may take less than it is offered: of 10 bytes it may take 4, and the next round offers the
// 6 from offset 4. An empty text succeeds without a call.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // A write of zero bytes sets no errno, and callers report errno as the reason.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Removes what a failed write left, keeping the errno that says why it failed.
void UnlinkKeepingErrno(const std::string& path) {
  const int error = errno;
  unlink(path.c_str());
  errno = error;
}

// Places a finished temporary file under a name that must not exist yet; the temporary file is
// gone afterwards.
WriteStatus CreateFromTemporary(const std::string& temp, const std::string& target, const std::string& text,
                                mode_t mode) {
  RefusedCreateSteps refused;
  {
    std::lock_guard lock(gHookMutex);
    refused = gRefused;
  }
  // A hard link fails when the name exists, so a file of the same name is never replaced.
  const int linked = refused.link ? (errno = EPERM, -1) : link(temp.c_str(), target.c_str());
  if (linked == 0 || errno == EEXIST) {
    // Taken before unlink, which may change errno. After a successful link both names lead to the
    // same file, so removing the temporary one leaves the target whole.
    const int error = linked == 0 ? 0 : errno;
    unlink(temp.c_str());
    return error == 0 ? WriteStatus::ok : WriteStatus::conflict;
  }
  // No hard links here (vfat, exFAT, some FUSE filesystems).
  const int renamed = refused.renameNoReplace
                          ? (errno = EINVAL, -1)
                          : renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (renamed == 0) {
    return WriteStatus::ok;
  }
  const int error = errno;
  // From here on no temporary file is left, whichever way this ends; the last resort below writes
  // from text again.
  UnlinkKeepingErrno(temp);
  if (error == EEXIST) {
    return WriteStatus::conflict;
  }
  // Nor renames that keep an existing name: the file is created exclusively and written where it
  // lies. A reader may see it part-written; its version moves when the write ends.
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    return errno == EEXIST ? WriteStatus::conflict : WriteStatus::failed;
  }
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  // close stands first so that it runs even after a failed write, and its own error counts as a
  // failure too. The target may be removed then, because the exclusive open proves that this call
  // made it.
  if (close(fd) != 0 || !written) {
    UnlinkKeepingErrno(target);
    return WriteStatus::failed;
  }
  return WriteStatus::ok;
}

}  // namespace

// Tries each leading part in turn: "/a/b" makes "/a", then "/a/b". Errors of mkdir are ignored,
// since a folder already there is one of them; the stat at the end decides. Starting at 1 skips
// the empty part before a leading slash.
bool MakeFolders(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      mkdir(path.substr(0, pos).c_str(), 0700);
    }
  }
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SyncDirectory(const std::string& dir) {
  if (const auto hook = Hook(gDirectorySynced)) {
    hook(dir);
  }
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool StatVersion(const std::string& path, FileVersion& out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return false;
  }
  out = VersionOf(st);
  return true;
}

// For a symbolic link the version is that of the link itself and only isLink is true. On failure
// the outputs stay as they were.
bool LstatVersion(const std::string& path, FileVersion& out, bool& isDirectory, bool& isRegular, bool& isLink,
                  int dirFd) {
  struct stat st {};
  if (fstatat(dirFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  out = VersionOf(st);
  isDirectory = S_ISDIR(st.st_mode);
  isRegular = S_ISREG(st.st_mode);
  isLink = S_ISLNK(st.st_mode);
  return true;
}

ReadStatus ReadWholeFile(const std::string& path, int64_t maxBytes, std::string& text, FileVersion& version) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the check for a
  // regular file then turns it away.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return ReadStatus::failed;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadStatus::failed;
  }
  // Taken from the descriptor before the first read, so it belongs to the opened file even if the
  // path is replaced meanwhile. It is also set when the result is tooLarge.
  version = VersionOf(st);
  if (st.st_size > maxBytes) {
    close(fd);
    return ReadStatus::tooLarge;
  }
  text.clear();
  text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  // Reads to the end of the file, not to st_size, which is only a hint for the reserve once the
  // file can change.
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
  std::string temp = dir + "/" + kTempPrefix + "XXXXXX" + kTempSuffix;
  // mkstemps fills in the six X in temp itself, so temp holds the real name afterwards. The suffix
  // length leaves out the terminating NUL.
  const int fd = mkstemps(temp.data(), sizeof kTempSuffix - 1);
  if (fd < 0) {
    return WriteStatus::failed;
  }
  // mkstemps made the file 0600, never more open than asked for; disks without modes of their
  // own (vfat, exFAT, FUSE) refuse the change, and their mount decides.
  (void)fchmod(fd, mode);
  // The data must be on disk before the name moves; otherwise a crash could leave the target name
  // on an incomplete file.
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0 || !written) {
    UnlinkKeepingErrno(temp);
    return WriteStatus::failed;
  }
  const std::string target = dir + "/" + name;
  if (const auto hook = Hook(gBeforeReplace); hook && !createOnly) {
    hook(target);
  }
  // Asked only after the slow writing and syncing, to keep the time between the answer and the
  // rename short. An empty function means no check.
  if (stillCurrent && !stillCurrent()) {
    unlink(temp.c_str());
    return WriteStatus::conflict;
  }
  if (createOnly) {
    if (const WriteStatus created = CreateFromTemporary(temp, target, text, mode); created != WriteStatus::ok) {
      // CreateFromTemporary has already removed the temporary file on each of its failing paths.
      return created;
    }
  } else if (rename(temp.c_str(), target.c_str()) != 0) {
    UnlinkKeepingErrno(temp);
    return WriteStatus::failed;
  }
  // A failure here comes after the target took its new text; only the durability of the folder
  // entry is unconfirmed.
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
  // The added slash keeps "/a/store2" from counting as inside "/a/store". The root "/" already
  // ends in one.
  const std::string prefix = root == "/" ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// The length check refuses a bare ".ics", which has no name before the ending.
bool IsItemFileName(std::string_view name) { return name.size() > 4 && name.ends_with(".ics"); }

// A folder that cannot be opened gives the same empty list as an empty one, and temporaries is
// then not cleared.
std::vector<std::string> ListFolder(const std::string& dir, std::vector<std::string>* temporaries) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) {
    return names;
  }
  if (temporaries) {
    temporaries->clear();
  }
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') {
      names.emplace_back(e->d_name);
    } else if (temporaries && IsTemporaryFileName(e->d_name)) {
      temporaries->emplace_back(e->d_name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string AdmitEntry(const std::string& root, const std::string& dir, const std::string& name, EntryType wanted,
                       FileVersion& version, int dirFd) {
  bool isDir = false;
  bool isReg = false;
  bool isLink = false;
  const std::string path = dir + "/" + name;
  // With dirFd the bare name is looked up in the open folder, so the path to it is not walked
  // again for each entry.
  if (!(dirFd >= 0 ? LstatVersion(name, version, isDir, isReg, isLink, dirFd)
                   : LstatVersion(path, version, isDir, isReg, isLink))) {
    return "";
  }
  std::string admitted = path;
  if (isLink) {
    // The resolved path holds no link: one lstat gives its version and type.
    admitted = RealPath(path);
    // Being inside the root is checked before the target is looked at. The second lstat overwrites
    // the link's own version and flags with the target's.
    if (admitted.empty() || !IsInside(root, admitted) || !LstatVersion(admitted, version, isDir, isReg, isLink)) {
      return "";
    }
  }
  if (wanted == EntryType::directory ? !isDir : !isReg) {
    return "";
  }
  return admitted;
}

bool IsTemporaryFileName(const std::string& name) {
  constexpr size_t prefix = sizeof kTempPrefix - 1;
  constexpr size_t suffix = sizeof kTempSuffix - 1;
  // The length is 9 + 6 + 4 = 19, the 6 being the characters mkstemps chose.
  return name.size() == prefix + 6 + suffix && name.starts_with(kTempPrefix) && name.ends_with(kTempSuffix);
}

bool RemoveLeftoverTemporaryFile(const std::string& path, int64_t nowNs) {
  struct stat st {};
  // The checks run left to right and unlink comes last, so a file failing one is kept. For a path
  // without a slash, npos + 1 is 0 and the whole path is the name. A file exactly one hour old
  // stays.
  return IsTemporaryFileName(path.substr(path.rfind('/') + 1)) && lstat(path.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode) && VersionOf(st).mtimeNs < nowNs - kLeftoverAgeNs && unlink(path.c_str()) == 0;
}

void RemoveLeftoverTemporaryFiles(const std::string& dir, int64_t nowNs) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    return;
  }
  while (const dirent* e = readdir(d)) {
    if (IsTemporaryFileName(e->d_name)) {
      RemoveLeftoverTemporaryFile(dir + "/" + e->d_name, nowNs);
    }
  }
  closedir(d);
}

void SetBeforeReplaceHookForTesting(std::function<void(const std::string& path)> hook) {
  std::lock_guard lock(gHookMutex);
  gBeforeReplace = std::move(hook);
}

void SetDirectorySyncHookForTesting(std::function<void(const std::string& dir)> hook) {
  std::lock_guard lock(gHookMutex);
  gDirectorySynced = std::move(hook);
}

void SetRefusedCreateStepsForTesting(RefusedCreateSteps steps) {
  std::lock_guard lock(gHookMutex);
  // A create that has already copied its steps goes on with the old ones.
  gRefused = steps;
}
