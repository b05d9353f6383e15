// The language file loader and lookup over arbitrary file content. The input's first bytes up
// to a zero byte also serve as a key.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Language.h"
#include "platform/kernel/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char pattern[] = "/tmp/fuzz-language-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
      std::abort();
    }
    close(fd);
    return std::string(pattern);
  }();
  static const std::u16string widePath = Utf8ToWide(path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const std::string ownKey(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  CLanguage table;
  table.Load(widePath.c_str());
  for (const char* key : {ownKey.c_str(), "context.Today", "Cancel", "a", "\xC3"}) {
    const CWideString text = table.Translate(key);
    if (text.GetLength() > 255) {
      std::abort();
    }
  }
  return 0;
}
