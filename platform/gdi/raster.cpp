/*
 * Turns spans, boxes, lines, polygons and rounded boxes into pixel writes on a Canvas. Filled
 * shapes are cut into horizontal runs that end in FillSpan, which trims each run to the clip and
 * handles the two pixel sizes; only single pixels go through Canvas::Set. The clip is compared
 * with coordinates but never with the canvas size, so callers must pass a clip that already lies
 * within the canvas. Nothing is kept between calls.
 */
#include "platform/gdi/raster.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace gdi {

void FillSpan(const Canvas& c, const IRect& clip, int y, int x0, int x1, uint32_t rgb) {
  if (y < clip.top || y >= clip.bottom) return;
  x0 = std::max(x0, clip.left);
  x1 = std::min(x1, clip.right);
  if (x0 >= x1) return;
  uint8_t* row = c.Row(y);
  if (c.bytesPerPixel == 4) {
    uint8_t* p = row + x0 * 4;
    const int n = x1 - x0;
    int i = 0;
    // Both halves hold the same pixel, so byte order does not matter, and memcpy lifts any
    // alignment demand on the row. A run of 5 pixels takes two 8-byte stores and one of 4.
    const uint64_t two = (static_cast<uint64_t>(rgb) << 32) | rgb;
    for (; i + 2 <= n; i += 2) std::memcpy(p + i * 4, &two, 8);
    if (i < n) std::memcpy(p + i * 4, &rgb, 4);
  } else {
    uint8_t* p = row + x0 * 3;
    for (int x = x0; x < x1; ++x, p += 3) {
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
    }
  }
}

void FillBox(const Canvas& c, const IRect& clip, IRect box, uint32_t rgb) {
  box = box.Intersect(clip);
  if (box.Empty()) return;
  // One row is filled, the others are copies of it: a row copy runs at memory speed.
  FillSpan(c, box, box.top, box.left, box.right, rgb);
  // Rows are addressed through Row, so the copy also works with the negative pitch of a bottom-up
  // canvas. The emptiness test above keeps the width positive before it becomes a size_t.
  const uint8_t* first = c.Row(box.top) + box.left * c.bytesPerPixel;
  const size_t bytes = static_cast<size_t>(box.right - box.left) * c.bytesPerPixel;
  for (int y = box.top + 1; y < box.bottom; ++y) std::memcpy(c.Row(y) + box.left * c.bytesPerPixel, first, bytes);
}

// There is no clip here: the caller must have checked that (x, y) is on the canvas.
void BlendPixel(const Canvas& c, int x, int y, uint32_t rgb, unsigned coverage) {
  if (coverage == 0) return;
  if (coverage >= 255) {
    c.Set(x, y, rgb);
    return;
  }
  uint32_t d = c.Get(x, y);
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int s = (rgb >> shift) & 0xFF;
    int t = (d >> shift) & 0xFF;
    // Adding 127 rounds to the nearest value: s = 10 over t = 0 at coverage 200 gives (2000 + 127)
    // / 255 = 8, where plain division would give 7.
    int v = (s * static_cast<int>(coverage) + t * (255 - static_cast<int>(coverage)) + 127) / 255;
    out |= static_cast<uint32_t>(v) << shift;
  }
  c.Set(x, y, out);
}

void StampLine(const Canvas& c, const IRect& clip, int x0, int y0, int x1, int y1, int width, uint32_t rgb) {
  width = std::max(width, 1);
  // Width 3 gives off = 1 and covers x - 1 to x + 1; width 4 also gives 1 and covers x - 1 to x +
  // 2.
  const int off = (width - 1) / 2;
  auto stamp = [&](int x, int y) {
    if (width == 1) {
      if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) c.Set(x, y, rgb);
    } else {
      FillBox(c, clip, {x - off, y - off, x - off + width, y - off + width}, rgb);
    }
  };
  // Bresenham; the end point is not drawn.
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Walks the longer axis and steps the other when err goes negative. From (0, 0) to (4, 2) this
  // stamps (0, 0), (1, 0), (2, 1) and (3, 1). A line of length zero draws nothing.
  if (dx >= dy) {
    int err = dx / 2;
    int y = y0;
    for (int x = x0; x != x1; x += sx) {
      stamp(x, y);
      err -= dy;
      if (err < 0) {
        y += sy;
        err += dx;
      }
    }
  } else {
    int err = dy / 2;
    int x = x0;
    for (int y = y0; y != y1; y += sy) {
      stamp(x, y);
      err -= dx;
      if (err < 0) {
        x += sx;
        err += dy;
      }
    }
  }
}

void FillPolygon(const Canvas& c, const IRect& clip, const IPoint* points, int count, uint32_t rgb) {
  if (count < 3) return;
  int minY = points[0].y, maxY = points[0].y;
  for (int i = 1; i < count; ++i) {
    minY = std::min(minY, points[i].y);
    maxY = std::max(maxY, points[i].y);
  }
  minY = std::max(minY, clip.top);
  maxY = std::min(maxY, clip.bottom);
  std::vector<double> xs;
  for (int y = minY; y < maxY; ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (int i = 0; i < count; ++i) {
      const IPoint& a = points[i];
      const IPoint& b = points[(i + 1) % count];
      if (a.y == b.y) continue;
      const bool up = a.y < b.y;
      const double ya = up ? a.y : b.y, yb = up ? b.y : a.y;
      // Vertices are integers and cy ends in .5, so a row never passes through a vertex. A closed
      // outline is therefore crossed an even number of times and the sorted crossings pair up.
      if (cy < ya || cy >= yb) continue;
      const double t = (cy - a.y) / static_cast<double>(b.y - a.y);
      xs.push_back(a.x + t * (b.x - a.x));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Pixel x is inside when its centre x + 0.5 lies in [xa, xb).
      const int x0 = static_cast<int>(std::ceil(xs[i] - 0.5));
      // Crossings at 1.5 and 4.0 give x0 = 1 and x1 = 4, so pixels 1 to 3 are filled.
      const int x1 = static_cast<int>(std::ceil(xs[i + 1] - 0.5));
      FillSpan(c, clip, y, x0, x1, rgb);
    }
  }
}

bool RoundBoxRow(IRect box, double rx, double ry, int y, int* x0, int* x1) {
  if (y < box.top || y >= box.bottom || box.Empty()) return false;
  // StrokeRoundBox may pass radii reduced below zero; the clamp turns those into square corners.
  rx = std::clamp(rx, 0.0, (box.right - box.left) / 2.0);
  ry = std::clamp(ry, 0.0, (box.bottom - box.top) / 2.0);
  const double cy = y + 0.5;
  double inset = 0;
  double dy = 0;
  if (cy < box.top + ry)
    dy = box.top + ry - cy;
  else if (cy > box.bottom - ry)
    dy = cy - (box.bottom - ry);
  if (dy > 0 && ry > 0) {
    const double q = 1.0 - (dy / ry) * (dy / ry);
    if (q <= 0) return false;
    // For a 10 x 10 box at 0 with radii 5, row 0 has dy = 4.5 and an inset of about 2.82, which
    // leaves pixels 3 to 6.
    inset = rx - rx * std::sqrt(q);
  }
  *x0 = static_cast<int>(std::ceil(box.left + inset - 0.5));
  *x1 = static_cast<int>(std::ceil(box.right - inset - 0.5));
  return *x0 < *x1;
}

void FillRoundBox(const Canvas& c, const IRect& clip, IRect box, double rx, double ry, uint32_t rgb) {
  const int y0 = std::max(box.top, clip.top), y1 = std::min(box.bottom, clip.bottom);
  // Rows are cut to the clip first, so hidden rows cost no square root. a and b are set whenever
  // RoundBoxRow returns true.
  for (int y = y0; y < y1; ++y) {
    int a, b;
    if (RoundBoxRow(box, rx, ry, y, &a, &b)) FillSpan(c, clip, y, a, b, rgb);
  }
}

}  // namespace gdi
