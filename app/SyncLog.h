#pragma once
// CSyncLog: the sync command's log file. Runs append to it; when it grows past its limit it
// is cut to the newest `limit` bytes, from the start of a line, so that it never fills a disk
// and always holds the latest runs. The folder is made owner-only (the output may name
// servers and accounts), the file 0600.

#include <cstddef>
#include <string>

class CSyncLog {
 public:
  CSyncLog(std::string path, size_t limit);
  ~CSyncLog();
  CSyncLog(const CSyncLog&) = delete;
  CSyncLog& operator=(const CSyncLog&) = delete;

  // Opens the file for appending, making its folders; false when it cannot be written (the
  // run then goes on without a log).
  bool Open();
  void Write(const char* data, size_t size);
  void WriteLine(const std::string& line);
  // Closes the file and cuts it to the limit.
  void Close();

 private:
  void Trim();

  std::string path;
  size_t limit;
  int fd = -1;
  size_t written = 0;  // since the last cut: the file is cut at twice the limit during a run
};
