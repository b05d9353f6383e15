// Skin and config files of arbitrary bytes, read as the start-up reads them.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Settings.h"

namespace {

// One file in a private directory, rewritten for every input.
const std::string& Directory() {
  static const std::string directory = [] {
    char pattern[] = "/tmp/pelmora-fuzz-skin-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern) + "/";
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Directory() + "config.ini";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  SkinSettings skin;
  if (!ReadSkin(Directory(), "config.ini", skin)) std::abort();
  for (COLORREF c : skin.calendar.colors) {
    if (c > 0xFFFFFF) std::abort();
  }
  if (skin.calendar.backgroundImagePath.GetLength() >= kPathBufferSize) std::abort();
  if (skin.status.textShadowOn != 0 && skin.status.textShadowOn != 1) std::abort();

  ConfigSettings config;
  if (!ReadConfig(Directory(), config)) std::abort();
  return 0;
}
