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
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string widePath = Utf8ToWide(fuzz::WriteInput("lang.txt", data, size));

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
