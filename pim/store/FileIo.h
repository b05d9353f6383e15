#pragma once
// File access of the store: versions (etags), bounded reads, atomic and durable writes.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

// What identifies one state of a file: modification time in nanoseconds, inode, size.
struct FileVersion {
  int64_t mtimeNs = 0;
  uint64_t inode = 0;
  uint64_t device = 0;
  int64_t size = -1;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

bool StatVersion(const std::string& path, FileVersion& out);  // follows symbolic links
bool LstatVersion(const std::string& path, FileVersion& out, bool& isDirectory, bool& isRegular, bool& isLink);

enum class ReadStatus { ok, tooLarge, failed };
// Reads a whole regular file of at most maxBytes; version is that of the opened file.
ReadStatus ReadWholeFile(const std::string& path, int64_t maxBytes, std::string& text, FileVersion& version);

enum class WriteStatus { ok, conflict, failed };
enum class WriteMode { replace, createNew };
// Replaces (or, with createNew, creates) dir/name with text through a temporary file in dir:
// written, fsync'ed, renamed over the target, then the folder fsync'ed. stillCurrent runs
// right before the rename; when it says no, the temporary file goes and the result is
// conflict. A created file fails with conflict when the name exists.
WriteStatus WriteFileAtomically(const std::string& dir, const std::string& name, const std::string& text, mode_t mode,
                                WriteMode writeMode, const std::function<bool()>& stillCurrent);
// Removes a file and makes that durable.
bool RemoveFileDurably(const std::string& path);

// The canonical absolute form of a path; empty when it does not resolve.
std::string RealPath(const std::string& path);
// Whether a canonical path is the root or inside it.
bool IsInside(const std::string& root, const std::string& path);

// Runs after the temporary file of a replace is written and before it is checked and renamed,
// so that tests can act as a second writer. Null for none.
void SetBeforeReplaceHookForTesting(std::function<void(const std::string& path)> hook);
