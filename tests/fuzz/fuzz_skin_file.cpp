// Skin and config files of arbitrary bytes, read as the start-up reads them.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Settings.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file serves both readers: ReadSkin is given its name, ReadConfig just the folder.
  fuzz::WriteInput("config.ini", data, size);

  SkinSettings skin;
  // The file exists, so false counts as a failure whatever the bytes; empty input must succeed
  // too.
  if (!ReadSkin(fuzz::ScratchFolder(), "config.ini", skin)) std::abort();
  for (COLORREF c : skin.calendar.colors) {
    if (c > 0xFFFFFF) std::abort();
  }
  // A length equal to kPathBufferSize would leave no room for the terminating zero.
  if (skin.calendar.backgroundImagePath.GetLength() >= kPathBufferSize) std::abort();
  if (skin.status.textShadowOn != 0 && skin.status.textShadowOn != 1) std::abort();

  ConfigSettings config;
  if (!ReadConfig(fuzz::ScratchFolder(), config)) std::abort();
  return 0;
}
