// Pens and brushes applied to shapes: lines, polylines, polygons, rectangles, rounded
// rectangles, ellipses, fills, gradients and single pixels.

#include <climits>
#include <vector>

#include "platform/gdi/objects.h"

using namespace gdi;

namespace {

// Shapes beyond this distance from the origin are refused instead of walked.
constexpr int kMaxCoordinate = 1 << 20;

// Both ends are exclusive, so 1048575 passes and 1048576 does not. StampLine walks every step of a
// line, even outside the clip, so this limit also bounds the time one line can take.
bool Sane(int v) { return v > -kMaxCoordinate && v < kMaxCoordinate; }

bool Drawable(const Pen* pen) { return pen && pen->style != PS_NULL; }
bool Drawable(const Brush* brush) { return brush && !brush->null; }

// The outline of the box [l, r) x [t, b) as a pen of `width` strokes it along the path through
// the outermost pixels: stamps of width w sit (w - 1) / 2 up and left of each path pixel.
void StrokeBox(const Target& t, IRect box, int width, uint32_t rgb) {
  // For a box from 0 to 10, width 1 gives outer 0 to 10 and inner 1 to 9. Width 3 gives off = 1,
  // outer -1 to 11 and inner 2 to 8, so a wide pen reaches outside the box.
  const int off = (width - 1) / 2;
  const IRect outer{box.left - off, box.top - off, box.right - 1 - off + width, box.bottom - 1 - off + width};
  const IRect inner{box.left - off + width, box.top - off + width, box.right - 1 - off, box.bottom - 1 - off};
  for (int y = std::max(outer.top, t.clip.top); y < std::min(outer.bottom, t.clip.bottom); ++y) {
    // Rows in the top and bottom bands, or all rows when the pen is too wide to leave a hole, are
    // one run; the others are a left and a right piece.
    if (inner.Empty() || y < inner.top || y >= inner.bottom) {
      FillSpan(t.canvas, t.clip, y, outer.left, outer.right, rgb);
    } else {
      FillSpan(t.canvas, t.clip, y, outer.left, inner.left, rgb);
      FillSpan(t.canvas, t.clip, y, inner.right, outer.right, rgb);
    }
  }
}

// A ring of `width` pixels inside the rounded box.
void StrokeRoundBox(const Target& t, IRect box, double rx, double ry, int width, uint32_t rgb) {
  // Shrinking the radii together with the box keeps the corner centres in place: with left 0, rx 6
  // and width 2, the inner box starts at 2 with radius 4, and both corners centre on x = 6.
  const IRect inner{box.left + width, box.top + width, box.right - width, box.bottom - width};
  for (int y = std::max(box.top, t.clip.top); y < std::min(box.bottom, t.clip.bottom); ++y) {
    int a, b, c, d;
    if (!RoundBoxRow(box, rx, ry, y, &a, &b)) continue;
    // No hole on this row means the whole extent belongs to the ring. c and d are read only after
    // the inner call has succeeded.
    if (inner.Empty() || !RoundBoxRow(inner, rx - width, ry - width, y, &c, &d)) {
      FillSpan(t.canvas, t.clip, y, a, b, rgb);
    } else {
      FillSpan(t.canvas, t.clip, y, a, c, rgb);
      FillSpan(t.canvas, t.clip, y, d, b, rgb);
    }
  }
}

// Moves logical points to canvas pixels. The end point stays undrawn, so chained segments do not
// stamp their joint twice and the last point of an open line is left out. Callers must have passed
// the coordinates through Sane.
void StrokeSegment(const Target& t, const Pen* pen, int x0, int y0, int x1, int y1) {
  if (!Drawable(pen) || t.Empty()) return;
  StampLine(t.canvas, t.clip, x0 + t.ox, y0 + t.oy, x1 + t.ox, y1 + t.oy, pen->width, pen->rgb);
}

// Runs over the whole array before anything is drawn, so a refused call leaves no partial shape.
bool PointsSane(const POINT* points, int count) {
  for (int i = 0; i < count; ++i)
    if (!Sane(points[i].x) || !Sane(points[i].y)) return false;
  return true;
}

// The interior is [left, right - 1) x [top, bottom - 1) and the outline covers the outermost
// pixels of [left, right) x [top, bottom): with a null pen the filled area is one pixel
// narrower and lower, as on the handheld. Radii 0 make a plain rectangle.
BOOL BoxShape(HDC dc, int left, int top, int right, int bottom, double rx, double ry) {
  Dc* d = LookupDc(dc);
  if (!d) return FALSE;
  // A box with swapped or equal edges is refused, not normalised.
  if (right <= left || bottom <= top || !Sane(left) || !Sane(top) || !Sane(right) || !Sane(bottom)) return FALSE;
  Target t = Resolve(d);
  if (t.Empty()) return TRUE;
  const IRect box{left + t.ox, top + t.oy, right + t.ox, bottom + t.oy};
  // Rectangle(0, 0, 10, 10) fills pixels 0 to 8 each way, and a pen of width 1 then covers the
  // border from 0 to 9.
  const IRect interior{box.left, box.top, box.right - 1, box.bottom - 1};
  const bool square = rx <= 0 && ry <= 0;
  // The brush goes first because the interior includes the left column and top row, which the
  // outline must cover.
  if (Drawable(d->state.brush)) {
    if (square)
      FillBox(t.canvas, t.clip, interior, d->state.brush->rgb);
    else
      FillRoundBox(t.canvas, t.clip, interior, rx, ry, d->state.brush->rgb);
  }
  if (Drawable(d->state.pen)) {
    if (square)
      StrokeBox(t, box, d->state.pen->width, d->state.pen->rgb);
    else
      StrokeRoundBox(t, box, rx, ry, d->state.pen->width, d->state.pen->rgb);
  }
  return TRUE;
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  Dc* d = LookupDc(dc);
  if (!d) return FALSE;
  // The old position must be copied out before it is overwritten. The new one is stored without a
  // range check; LineTo checks it when it is used.
  if (previous) *previous = d->state.position;
  d->state.position = {x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  Dc* d = LookupDc(dc);
  if (!d) return FALSE;
  const POINT from = d->state.position;
  // The position moves even if the line is then refused. After a point out of range, the next
  // LineTo is refused too, but it leaves its own end point as the new start.
  d->state.position = {x, y};
  if (!Sane(x) || !Sane(y) || !Sane(from.x) || !Sane(from.y)) return FALSE;
  StrokeSegment(Resolve(d), d->state.pen, from.x, from.y, x, y);
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  Dc* d = LookupDc(dc);
  if (!d || !points || count < 2 || !PointsSane(points, count)) return FALSE;
  // One Target serves all segments. The DC's current position is neither used nor moved here.
  Target t = Resolve(d);
  for (int i = 0; i + 1 < count; ++i)
    StrokeSegment(t, d->state.pen, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  Dc* d = LookupDc(dc);
  if (!d || !points || count < 2 || !PointsSane(points, count)) return FALSE;
  Target t = Resolve(d);
  if (t.Empty()) return TRUE;
  // Two points have no area, so they skip the fill and are only stroked, there and back.
  if (Drawable(d->state.brush) && count >= 3) {
    std::vector<IPoint> pts(count);
    for (int i = 0; i < count; ++i) pts[i] = {points[i].x + t.ox, points[i].y + t.oy};
    FillPolygon(t.canvas, t.clip, pts.data(), count, d->state.brush->rgb);
  }
  for (int i = 0; i < count; ++i) {
    const POINT& a = points[i];
    // The modulo adds the closing edge. Each vertex is then the start of an edge, so none is lost
    // to the undrawn end points.
    const POINT& b = points[(i + 1) % count];
    StrokeSegment(t, d->state.pen, a.x, a.y, b.x, b.y);
  }
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return BoxShape(dc, left, top, right, bottom, 0, 0);
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  // The arguments are full ellipse sizes, so a width of 7 is a radius of 3.5. Negative sizes count
  // as 0, and RoundBoxRow cuts oversized ones to half the box.
  return BoxShape(dc, left, top, right, bottom, std::max(ellipseWidth, 0) / 2.0, std::max(ellipseHeight, 0) / 2.0);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  // The subtraction is done in double because BoxShape has not yet checked the range, and int
  // could overflow here.
  return BoxShape(dc, left, top, right, bottom, (static_cast<double>(right) - left) / 2.0,
                  (static_cast<double>(bottom) - top) / 2.0);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Dc* d = LookupDc(dc);
  Brush* b = LookupAs<Brush>(brush, Kind::brush);
  if (!d || !rect || !b) return 0;
  // A null brush counts as success with nothing painted, unlike an unknown brush handle, which
  // returns 0.
  if (b->null) return 1;
  Target t = Resolve(d);
  if (t.Empty()) return 1;
  // Coordinates are clamped here, not refused, so a rectangle meant to cover everything still
  // fills the clip. The clamp comes before the origin is added, to keep huge values from
  // overflowing the sum. An inverted rectangle is empty for FillBox and paints nothing.
  const IRect box{static_cast<int>(std::clamp<LONG>(rect->left, -kMaxCoordinate, kMaxCoordinate)) + t.ox,
                  static_cast<int>(std::clamp<LONG>(rect->top, -kMaxCoordinate, kMaxCoordinate)) + t.oy,
                  static_cast<int>(std::clamp<LONG>(rect->right, -kMaxCoordinate, kMaxCoordinate)) + t.ox,
                  static_cast<int>(std::clamp<LONG>(rect->bottom, -kMaxCoordinate, kMaxCoordinate)) + t.oy};
  FillBox(t.canvas, t.clip, box, b->rgb);
  return 1;
}

BOOL GradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, PVOID meshes, ULONG meshCount, ULONG mode) {
  Dc* d = LookupDc(dc);
  if (!d || !vertices || !meshes || (mode != GRADIENT_FILL_RECT_V && mode != GRADIENT_FILL_RECT_H)) return FALSE;
  Target t = Resolve(d);
  const GRADIENT_RECT* rects = static_cast<const GRADIENT_RECT*>(meshes);
  for (ULONG m = 0; m < meshCount; ++m) {
    // A bad vertex index ends the call, yet rectangles already painted stay. Coordinates out of
    // range only skip their own rectangle.
    if (rects[m].UpperLeft >= vertexCount || rects[m].LowerRight >= vertexCount) return FALSE;
    const TRIVERTEX* a = &vertices[rects[m].UpperLeft];
    const TRIVERTEX* b = &vertices[rects[m].LowerRight];
    if (!Sane(a->x) || !Sane(a->y) || !Sane(b->x) || !Sane(b->y)) continue;
    const IRect box{std::min(a->x, b->x) + t.ox, std::min(a->y, b->y) + t.oy, std::max(a->x, b->x) + t.ox,
                    std::max(a->y, b->y) + t.oy};
    if (box.Empty() || t.Empty()) continue;
    // The colour of the vertex on the smaller coordinate starts the band.
    const bool vertical = mode == GRADIENT_FILL_RECT_V;
    // The box is already fixed, so the swap only decides which colour comes first.
    if (vertical ? a->y > b->y : a->x > b->x) std::swap(a, b);
    const int span = vertical ? box.bottom - box.top : box.right - box.left;
    auto colorAt = [&](int i) {
      auto ch = [&](COLOR16 c0, COLOR16 c1) {
        // span is positive because empty boxes were skipped, and 64 bits hold a 16-bit channel
        // times a large span. From 0 to 0xFF00 over 4 rows, row 3 gives 48960, whose high byte is
        // 191: the end colour belongs to i = span, just past the last row.
        const int64_t v = (static_cast<int64_t>(c0) * (span - i) + static_cast<int64_t>(c1) * i) / span;
        return static_cast<uint32_t>(v >> 8) & 0xFF;
      };
      return (ch(a->Red, b->Red) << 16) | (ch(a->Green, b->Green) << 8) | ch(a->Blue, b->Blue);
    };
    // Colours are indexed from the unclipped box, so clipping hides part of the gradient without
    // shifting it.
    const IRect clipped = box.Intersect(t.clip);
    if (vertical) {
      for (int y = clipped.top; y < clipped.bottom; ++y)
        FillSpan(t.canvas, t.clip, y, clipped.left, clipped.right, colorAt(y - box.top));
    } else {
      for (int x = clipped.left; x < clipped.right; ++x) {
        const uint32_t c = colorAt(x - box.left);
        // Set does no clipping; the clipped bounds are what keep these writes inside. Going by
        // column computes each colour once.
        for (int y = clipped.top; y < clipped.bottom; ++y) t.canvas.Set(x, y, c);
      }
    }
  }
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  Dc* d = LookupDc(dc);
  if (!d || !Sane(x) || !Sane(y)) return CLR_INVALID;
  Target t = Resolve(d);
  const int cx = x + t.ox, cy = y + t.oy;
  // An empty clip fails this test for every point, so no separate Empty check is needed before
  // touching the pixels.
  if (cx < t.clip.left || cx >= t.clip.right || cy < t.clip.top || cy >= t.clip.bottom) return CLR_INVALID;
  t.canvas.Set(cx, cy, ToRgb(color));
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Dc* d = LookupDc(dc);
  if (!d || !Sane(x) || !Sane(y)) return CLR_INVALID;
  Target t = Resolve(d);
  const int cx = x + t.ox, cy = y + t.oy;
  // Reads obey the clip as well: a pixel that exists but is clipped away reports CLR_INVALID.
  if (cx < t.clip.left || cx >= t.clip.right || cy < t.clip.top || cy >= t.clip.bottom) return CLR_INVALID;
  return ToColorref(t.canvas.Get(cx, cy));
}
