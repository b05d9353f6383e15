// Skin colour values and the numbers of the settings files, from arbitrary bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // cut at the first zero below
  const COLORREF color = ParseSkinColor(text.c_str());
  if (color > 0xFFFFFF) std::abort();
  const size_t length = std::strlen(text.c_str());
  if (length != 6 && length != 7 && color != 0) std::abort();
  ParseSettingInt(text.c_str());
  ParseSettingDouble(text.c_str());
  return 0;
}
