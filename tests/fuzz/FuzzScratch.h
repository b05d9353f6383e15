#pragma once
// A private folder for one fuzz target (mode 0700), made on first use and removed with
// everything in it when the process exits, and the one input file each target rewrites there.
// The fuzz targets link neither GoogleTest nor the test support library, so they have this in
// place of tests/support/TempDir.h.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

// With a trailing '/'.
inline const std::string& ScratchFolder() {
  // Never destroyed: the exit handler reads it after static destructors may have run.
  static const std::string* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmora-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    auto* made = new std::string(pattern + "/");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

// Writes the input as the file `name` in the scratch folder and returns its path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path;
}

}  // namespace fuzz
