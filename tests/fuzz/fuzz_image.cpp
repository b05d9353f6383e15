// Picture files of any content through CImage: decoding must fail cleanly or yield a bitmap
// that draws, never crash or leak.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "gfx/Image.h"

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz-image-" + std::to_string(::getpid()) + ".bin";
  static const std::u16string widePath = Wide(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  CImage image;
  image.LoadFromFile(nullptr, widePath.c_str());
  if (image.IsLoaded()) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 33, 17);
    HGDIOBJ old = SelectObject(dc, bm);
    image.DrawStretched(dc, 0, 0, 33, 17);
    image.DrawBlended(dc, 1, 1, 40, 31, 15, 0x808000);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  return 0;
}
