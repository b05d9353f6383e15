// DrawMarkup over arbitrary UTF-16 text. The first input byte picks the format bits and the
// rectangle (a negative top runs the lines upward, a null rectangle starts at the current
// position); the rest is the text, two bytes per unit.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32.h"
#include "ui/Markup.h"

namespace {

struct Target {
  Target() {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 240, 120);
    SelectObject(dc, bitmap);
    LOGFONTW logFont{};
    logFont.lfHeight = 14;
    logFont.lfWeight = FW_NORMAL;
    lstrcpynW(logFont.lfFaceName, u"Tahoma", LF_FACESIZE);
    font = CreateFontIndirectW(&logFont);
    SelectObject(dc, font);
  }
  ~Target() {
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(font);
  }
  HDC dc;
  HBITMAP bitmap;
  HFONT font;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target target;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<char16_t> text((size - 1) / 2 + 1, 0);
  std::memcpy(text.data(), data + 1, (size - 1) / 2 * 2);

  UINT format = 0;
  if (mode & 1) format |= DT_WORDBREAK;
  if (mode & 2) format |= DT_SINGLELINE;
  if (mode & 4) format |= DT_CALCRECT;
  const int count = (mode & 8) ? -1 : static_cast<int>(text.size() - 1);
  RECT rect{4, (mode & 16) ? -30 : 6, (mode & 32) ? 2 : 120, 100};
  DrawMarkup(target.dc, text.data(), count, (mode & 64) ? nullptr : &rect, format);
  return 0;
}
