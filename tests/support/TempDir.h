#pragma once
// A private temporary folder (mode 0700) for one test or fixture, removed with everything in it
// when it goes out of scope. The one way tests and benchmarks make temporary folders.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-test-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << pattern;
    if (made != nullptr) rootPath = made;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!rootPath.empty()) std::filesystem::remove_all(rootPath, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Root() const { return rootPath; }
  std::string Path(const std::string& name) const { return (rootPath / name).string(); }

  // Creates the folder `name` (and its parents) inside and returns its path.
  std::string MakeFolder(const std::string& name) const {
    std::error_code error;
    std::filesystem::create_directories(rootPath / name, error);
    EXPECT_FALSE(error) << name << ": " << error.message();
    return Path(name);
  }

  // Writes bytes as they stand (no line-end translation), creating the folders on the way, and
  // returns the file's path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = Path(name);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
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
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
      std::fclose(file);
    }
    return bytes;
  }

 private:
  std::filesystem::path rootPath;
};
