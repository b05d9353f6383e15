/*
 * Makes a uniquely named directory under /tmp, reads and writes files in it as raw bytes, and
 * deletes the whole tree in the destructor.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/pelmora-base-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    // With an error code, remove_all reports a file system failure here instead of throwing out of
    // the destructor, which would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the same folder a second time, while the other object may still use it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return path_ + "/" + name; }

  // Writes bytes as they stand (no line-end translation) and returns the file's path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr) {
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
      std::fclose(file);
    }
    return path;
  }

  std::string ReadFile(const std::string& name) const {
    std::string bytes;
    std::FILE* file = std::fopen(Path(name).c_str(), "rb");
    EXPECT_NE(file, nullptr) << name;
    if (file != nullptr) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, n);
      }
      std::fclose(file);
    }
    return bytes;
  }

 private:
  std::string path_;
};
