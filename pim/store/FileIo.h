#pragma once
// File access of the store: versions (etags), bounded reads, atomic and durable writes.

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What identifies one state of a file: modification time in nanoseconds, inode, size.
struct FileVersion {
  int64_t mtimeNs = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  int64_t size = -1;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

bool StatVersion(const std::string& path, FileVersion& out);  // follows symbolic links
// path is taken relative to the folder dirFd when it is not absolute.
bool LstatVersion(const std::string& path, FileVersion& out, bool& isDirectory, bool& isRegular, bool& isLink,
                  int dirFd = AT_FDCWD);

enum class ReadStatus { ok, tooLarge, failed };
// Reads a whole regular file of at most maxBytes; version is that of the opened file.
ReadStatus ReadWholeFile(const std::string& path, int64_t maxBytes, std::string& text, FileVersion& version);

enum class WriteStatus { ok, conflict, failed };
enum class WriteMode { replace, createNew };
// Replaces (or, with createNew, creates) dir/name with text through a temporary file in dir:
// written, fsync'ed, renamed over the target, then the folder fsync'ed. stillCurrent runs
// right before the rename; when it says no, the temporary file goes and the result is
// conflict. A created file fails with conflict when the name exists and never replaces it: it
// is hard-linked to its name, or on disks without hard links (vfat, exFAT, some FUSE
// filesystems) renamed with RENAME_NOREPLACE, or where neither works written in place under an
// exclusive create. After failed, errno says why.
WriteStatus WriteFileAtomically(const std::string& dir, const std::string& name, const std::string& text, mode_t mode,
                                WriteMode writeMode, const std::function<bool()>& stillCurrent);
// Removes a file and makes that durable.
bool RemoveFileDurably(const std::string& path);
// Makes the entries of a folder durable (fsync of the folder).
bool SyncDirectory(const std::string& dir);
// Makes the folder and the missing ones above it, owner only, as `mkdir -p -m 0700` does;
// folders already there keep their modes. Whether the path is a folder afterwards.
bool MakeFolders(const std::string& path);

// Whether a name is one of WriteFileAtomically's temporary files.
bool IsTemporaryFileName(const std::string& name);
// Removes a temporary file that a write killed on the way left behind more than an hour ago;
// a younger one may belong to a write still running. False when the path names none.
bool RemoveLeftoverTemporaryFile(const std::string& path, int64_t nowNs);
// The same for every temporary file in dir.
void RemoveLeftoverTemporaryFiles(const std::string& dir, int64_t nowNs);

// Whether a folder entry's name is that of an item file (it ends in ".ics").
bool IsItemFileName(std::string_view name);
// The names of a folder's entries that do not start with '.', sorted; the names of writes'
// temporary files go to temporaries when it is given.
std::vector<std::string> ListFolder(const std::string& dir, std::vector<std::string>* temporaries = nullptr);

enum class EntryType { directory, file };
// The canonical path of the entry `name` of the canonical folder dir inside the canonical root
// when the store uses it: of the wanted type, and no symbolic link that leaves the root; empty
// otherwise. version is the entry's (a link's target's). dirFd, when given, is dir open.
std::string AdmitEntry(const std::string& root, const std::string& dir, const std::string& name, EntryType wanted,
                       FileVersion& version, int dirFd = -1);

// The canonical absolute form of a path; empty when it does not resolve.
std::string RealPath(const std::string& path);
// Whether a canonical path is the root or inside it.
bool IsInside(const std::string& root, const std::string& path);

// Runs after the temporary file of a replace is written and before it is checked and renamed,
// so that tests can act as a second writer. Null for none.
void SetBeforeReplaceHookForTesting(std::function<void(const std::string& path)> hook);
// Runs for every folder synced. Null for none.
void SetDirectorySyncHookForTesting(std::function<void(const std::string& dir)> hook);
// Makes creates act as on a disk that refuses hard links, and also renames without replacing.
struct RefusedCreateSteps {
  bool link = false;
  bool renameNoReplace = false;
};
void SetRefusedCreateStepsForTesting(RefusedCreateSteps steps);
