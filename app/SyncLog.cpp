/*
 * Appends sync output to a log file and keeps that file bounded. Open creates folder and file,
 * Write counts the bytes added and cuts the file once they pass twice the limit, and Close cuts it
 * a last time. Trim works by path on a closed log.
 */
#include "app/SyncLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "pim/store/FileIo.h"

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    // An interrupted write is retried, and a partial one continues from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

CSyncLog::CSyncLog(std::string path, size_t limit) : path(std::move(path)), limit(limit) {}

CSyncLog::~CSyncLog() { Close(); }

bool CSyncLog::Open() {
  if (fd >= 0) return true;
  if (path.empty()) return false;
  if (const size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Counts only bytes written from now on; what the file already holds is left to Trim.
  written = 0;
  return fd >= 0;
}

void CSyncLog::Write(const char* data, size_t size) {
  if (fd < 0) return;
  if (!WriteAll(fd, data, size)) return;
  written += size;
  if (written > 2 * limit) {
    // The descriptor must go first: Trim renames a new file over the path, and the old descriptor
    // would keep appending to the replaced one.
    close(fd);
    fd = -1;
    Trim();
    Open();
  }
}

void CSyncLog::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  Write(text.data(), text.size());
}

void CSyncLog::Close() {
  if (fd < 0) return;
  close(fd);
  fd = -1;
  Trim();
}

void CSyncLog::Trim() {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return;
  struct stat st {};
  if (fstat(in, &st) != 0 || static_cast<size_t>(st.st_size) <= limit) {
    close(in);
    return;
  }
  std::vector<char> tail(limit);
  const ssize_t n = pread(in, tail.data(), limit, st.st_size - static_cast<off_t>(limit));
  close(in);
  if (n != static_cast<ssize_t>(limit)) return;
  // From the first whole line on; a single line longer than the limit is kept cut.
  size_t from = 0;
  // Stops one short of the end, since a newline in the last byte would leave nothing to keep.
  for (size_t i = 0; i + 1 < tail.size(); ++i) {
    if (tail[i] == '\n') {
      from = i + 1;
      break;
    }
  }
  const std::string temporary = path + ".cut";
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) return;
  const bool ok = WriteAll(out, tail.data() + from, tail.size() - from);
  close(out);
  // The rename swaps the log in one step, so a failure before it leaves the old log whole.
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
  written = 0;
}
