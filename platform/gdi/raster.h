#pragma once
// Internal to the drawing layer: integer rasterisation on a pixel canvas. Coordinates are canvas
// pixels; every routine clips to the rectangle it is given and writes nothing outside it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gdi {

struct IRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  IRect Intersect(const IRect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
};

// A plane of 24- or 32-bit pixels. Pixel (x, y) starts at top + y * pitch + x * bytesPerPixel;
// a bottom-up layout has a negative pitch. 32-bit pixels read as 0x00RRGGBB; 24-bit pixels are
// the bytes B, G, R.
struct Canvas {
  uint8_t* top = nullptr;
  ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 4;

  uint8_t* Row(int y) const { return top + y * pitch; }
  uint32_t Get(int x, int y) const {
    const uint8_t* p = Row(y) + x * bytesPerPixel;
    if (bytesPerPixel == 4) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v & 0xFFFFFF;
    }
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
  void Set(int x, int y, uint32_t rgb) const {
    uint8_t* p = Row(y) + x * bytesPerPixel;
    if (bytesPerPixel == 4) {
      std::memcpy(p, &rgb, 4);
    } else {
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
    }
  }
  IRect Bounds() const { return {0, 0, width, height}; }
};

// Writes [x0, x1) of row y, clipped.
void FillSpan(const Canvas& c, const IRect& clip, int y, int x0, int x1, uint32_t rgb);
void FillBox(const Canvas& c, const IRect& clip, IRect box, uint32_t rgb);
// Blends `rgb` over the pixel with coverage 0..255.
void BlendPixel(const Canvas& c, int x, int y, uint32_t rgb, unsigned coverage);

// Square pen stamps of `width` pixels, placed (width - 1) / 2 up and left of each point.
void StampLine(const Canvas& c, const IRect& clip, int x0, int y0, int x1, int y1, int width, uint32_t rgb);

struct IPoint {
  int x, y;
};
// Alternate (even-odd) fill; pixel centres decide, so the right and bottom edges stay out.
void FillPolygon(const Canvas& c, const IRect& clip, const IPoint* points, int count, uint32_t rgb);
// Pixels whose centres lie inside the box [left, right) x [top, bottom) with elliptic corners of
// the given radii (halved ellipse sizes, clamped to half the box).
void FillRoundBox(const Canvas& c, const IRect& clip, IRect box, double rx, double ry, uint32_t rgb);
// Horizontal extent of a rounded box on row y: pixels [*x0, *x1). False when the row is outside.
bool RoundBoxRow(IRect box, double rx, double ry, int y, int* x0, int* x1);

}  // namespace gdi
