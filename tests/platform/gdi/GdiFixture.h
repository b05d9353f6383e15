#pragma once
// A memory DC with a bitmap of its own for drawing tests, and the picture as ASCII art so that
// raster rules read as diagrams.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "gfx/MemoryDC.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window_target.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace gdi_test {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;

// '.' white, '#' black, 'r' red, 'b' blue, '?' anything else; rows end with '\n'.
inline std::string AsciiOf(HDC dc, int w, int h) {
  std::string out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      out += c == kWhite ? '.' : c == kBlack ? '#' : c == kRed ? 'r' : c == kBlue ? 'b' : '?';
    }
    out += '\n';
  }
  return out;
}

struct TestDC {
  TestDC(int width, int height, COLORREF background = kWhite)
      : w(width), h(height), memory(nullptr, width, height), dc(memory), bitmap(memory.GetBitmap()) {
    Clear(background);
  }
  void Clear(COLORREF color) {
    RECT r{0, 0, w, h};
    FillRect(dc, &r, MakeBrush(color));
  }
  std::string Ascii() const { return AsciiOf(dc, w, h); }
  // 0x00RRGGBB pixels, top-down, for the golden comparison.
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        p[static_cast<size_t>(y) * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      }
    return p;
  }
  // Bounding box of the pixels that differ from `background`; empty when none do.
  RECT Ink(COLORREF background = kWhite) const {
    RECT r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (GetPixel(dc, x, y) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    if (r.right == 0) r = RECT{0, 0, 0, 0};
    return r;
  }
  int w, h;
  CMemoryDC memory;
  HDC dc;
  HBITMAP bitmap;
};

// Pen and brush selected for the life of the object, and deleted after.
struct Tools {
  Tools(HDC dc, HPEN p, HBRUSH b) : pen(p), brush(b), selected(dc, p, b) {}
  COwnedPen pen;
  COwnedBrush brush;
  CShapeScope selected;
};

inline std::string Join(std::initializer_list<const char*> rows) {
  std::string s;
  for (const char* r : rows) (s += r) += '\n';
  return s;
}

// Stands in for the window system's screen of width x height while it lives, for drawing tests
// that run without one.
class ScopedScreenSize {
 public:
  ScopedScreenSize(int width, int height) {
    Size() = SIZE{width, height};
    before = GdiSetScreenSizeQuery([] { return Size(); });
  }
  ~ScopedScreenSize() { GdiSetScreenSizeQuery(before); }
  ScopedScreenSize(const ScopedScreenSize&) = delete;
  ScopedScreenSize& operator=(const ScopedScreenSize&) = delete;

 private:
  static SIZE& Size() {
    static SIZE size{};
    return size;
  }
  ScreenSizeQuery before;
};

}  // namespace gdi_test
