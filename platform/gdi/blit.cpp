// Block transfers between device contexts and bitmaps, colour-keyed stretching and icons.

#include <type_traits>
#include <vector>

#include "platform/gdi/objects.h"

using namespace gdi;

namespace {

constexpr int kMaxCoordinate = 1 << 20;
bool Sane(int v) { return v > -kMaxCoordinate && v < kMaxCoordinate; }

template <int Bytes>
inline uint32_t ReadPixel(const uint8_t* p) {
  if constexpr (Bytes == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v & 0xFFFFFF;
  } else {
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
}

template <int Bytes>
inline void WritePixel(uint8_t* p, uint32_t v) {
  if constexpr (Bytes == 4) {
    std::memcpy(p, &v, 4);
  } else {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
  }
}

// One destination row from the source row through the column map (-1: no source pixel).
template <int DstBytes, int SrcBytes>
void RowCopy(uint8_t* dst, const uint8_t* srcRow, const int* columns, int count, bool keyed, uint32_t key) {
  for (int i = 0; i < count; ++i, dst += DstBytes) {
    const int sx = columns[i];
    if (sx < 0) continue;
    const uint32_t p = ReadPixel<SrcBytes>(srcRow + sx * SrcBytes);
    if (keyed && p == key) continue;
    WritePixel<DstBytes>(dst, p);
  }
}

// Copies the source area (sx, sy, sw, sh) to the destination area (dx, dy, dw, dh), nearest
// neighbour when the sizes differ; pixels equal to `key` are skipped when `keyed`. Coordinates
// are logical; both sides clip. The source is read completely before anything is written, so
// overlapping areas of one canvas copy correctly.
void Transfer(const Target& dst, int dx, int dy, int dw, int dh, const Target& src, int sx, int sy, int sw, int sh,
              bool keyed, uint32_t key) {
  if (dst.Empty() || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  dx += dst.ox;
  dy += dst.oy;
  sx += src.ox;
  sy += src.oy;
  const IRect area = IRect{dx, dy, dx + dw, dy + dh}.Intersect(dst.clip);
  if (area.Empty()) return;
  const bool scaled = dw != sw || dh != sh;
  auto mapX = [&](int x) { return sx + (scaled ? static_cast<int>((2LL * (x - dx) + 1) * sw / (2LL * dw)) : x - dx); };
  auto mapY = [&](int y) { return sy + (scaled ? static_cast<int>((2LL * (y - dy) + 1) * sh / (2LL * dh)) : y - dy); };
  const IRect srcBounds = src.clip;
  const bool sameMemory = dst.canvas.top == src.canvas.top;

  if (!scaled && (!keyed || !sameMemory) && dst.canvas.bytesPerPixel == 4 && src.canvas.bytesPerPixel == 4) {
    // Rows of 32-bit pixels of equal size: limit the area to what the source holds, then copy
    // row by row.
    IRect a = area.Intersect(
        {srcBounds.left - sx + dx, srcBounds.top - sy + dy, srcBounds.right - sx + dx, srcBounds.bottom - sy + dy});
    if (a.Empty()) return;
    const int count = a.right - a.left;
    if (!keyed) {
      const bool upward = sameMemory && a.top > mapY(a.top);
      for (int i = 0; i < a.bottom - a.top; ++i) {
        const int y = upward ? a.bottom - 1 - i : a.top + i;
        std::memmove(dst.canvas.Row(y) + a.left * 4, src.canvas.Row(mapY(y)) + mapX(a.left) * 4,
                     static_cast<size_t>(count) * 4);
      }
      return;
    }
    // The month slide's case. Every pixel is stored (the destination's own where the key
    // matches) so that the loop vectorises.
    for (int y = a.top; y < a.bottom; ++y) {
      uint8_t* out = dst.canvas.Row(y) + a.left * 4;
      const uint8_t* in = src.canvas.Row(mapY(y)) + mapX(a.left) * 4;
      for (int i = 0; i < count; ++i) {
        uint32_t p, old;
        std::memcpy(&p, in + i * 4, 4);
        std::memcpy(&old, out + i * 4, 4);
        p &= 0xFFFFFF;
        const uint32_t v = p == key ? old : p;
        std::memcpy(out + i * 4, &v, 4);
      }
    }
    return;
  }

  // Reading the whole source first keeps overlapping areas of one canvas right.
  std::vector<uint32_t> copy;
  Canvas source = src.canvas;
  if (sameMemory) {
    copy.resize(static_cast<size_t>(srcBounds.right) * srcBounds.bottom);
    for (int y = 0; y < srcBounds.bottom; ++y)
      for (int x = 0; x < srcBounds.right; ++x)
        copy[static_cast<size_t>(y) * srcBounds.right + x] = src.canvas.Get(x, y);
    source = Canvas{reinterpret_cast<uint8_t*>(copy.data()), static_cast<ptrdiff_t>(srcBounds.right) * 4,
                    srcBounds.right, srcBounds.bottom, 4};
  }
  std::vector<int> columns(area.right - area.left);
  for (int x = area.left; x < area.right; ++x) {
    const int sxx = mapX(x);
    columns[x - area.left] = (sxx < srcBounds.left || sxx >= srcBounds.right) ? -1 : sxx;
  }
  const int d = dst.canvas.bytesPerPixel, sb = source.bytesPerPixel;
  auto rows = [&](auto dstBytes, auto srcBytes) {
    for (int y = area.top; y < area.bottom; ++y) {
      const int syy = mapY(y);
      if (syy < srcBounds.top || syy >= srcBounds.bottom) continue;
      RowCopy<decltype(dstBytes)::value, decltype(srcBytes)::value>(dst.canvas.Row(y) + area.left * d, source.Row(syy),
                                                                    columns.data(), area.right - area.left, keyed, key);
    }
  };
  using B3 = std::integral_constant<int, 3>;
  using B4 = std::integral_constant<int, 4>;
  if (d == 4 && sb == 4)
    rows(B4{}, B4{});
  else if (d == 4)
    rows(B4{}, B3{});
  else if (sb == 4)
    rows(B3{}, B4{});
  else
    rows(B3{}, B3{});
}

bool AllSane(std::initializer_list<int> values) {
  for (int v : values)
    if (!Sane(v)) return false;
  return true;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  Dc* d = LookupDc(dest);
  Target src;
  if (!d || rop != SRCCOPY || !LookupDc(source) || !SourceOf(source, &src)) return FALSE;
  if (!AllSane({x, y, width, height, sourceX, sourceY})) return FALSE;
  Transfer(Resolve(d), x, y, width, height, src, sourceX, sourceY, width, height, false, 0);
  return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD rop) {
  Dc* d = LookupDc(dest);
  Target src;
  if (!d || rop != SRCCOPY || !LookupDc(source) || !SourceOf(source, &src)) return FALSE;
  if (!AllSane({x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight})) return FALSE;
  Transfer(Resolve(d), x, y, width, height, src, sourceX, sourceY, sourceWidth, sourceHeight, false, 0);
  return TRUE;
}

BOOL TransparentImage(HDC dest, int x, int y, int width, int height, HANDLE source, int sourceX, int sourceY,
                      int sourceWidth, int sourceHeight, COLORREF transparent) {
  Dc* d = LookupDc(dest);
  Target src;
  if (!d || !SourceOf(source, &src)) return FALSE;
  if (!AllSane({x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight})) return FALSE;
  Transfer(Resolve(d), x, y, width, height, src, sourceX, sourceY, sourceWidth, sourceHeight, true,
           ToRgb(transparent & 0xFFFFFF));
  return TRUE;
}

// ---- icons ----

BOOL DestroyIcon(HICON icon) {
  if (!LookupAs<Icon>(icon, Kind::icon)) return FALSE;
  Erase(icon);
  return TRUE;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  Icon* ic = LookupAs<Icon>(icon, Kind::icon);
  if (!ic || !info) return FALSE;
  std::vector<uint32_t> color(ic->argb.size()), mask(ic->argb.size());
  for (size_t i = 0; i < ic->argb.size(); ++i) {
    color[i] = ic->argb[i] & 0xFFFFFF;
    mask[i] = (ic->argb[i] >> 24) ? 0x000000 : 0xFFFFFF;
  }
  info->fIcon = TRUE;
  info->xHotspot = ic->width / 2;
  info->yHotspot = ic->height / 2;
  info->hbmColor = CreateBitmap(ic->width, ic->height, 1, 32, color.data());
  info->hbmMask = CreateBitmap(ic->width, ic->height, 1, 32, mask.data());
  return info->hbmColor && info->hbmMask;
}

// Width or height 0 draws at the icon's own size; otherwise the icon is scaled (nearest).
// DI_NORMAL blends by the icon's alpha; DI_IMAGE alone copies the colours.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
  Dc* d = LookupDc(dc);
  Icon* ic = LookupAs<Icon>(icon, Kind::icon);
  if (!d || !ic || !(flags & DI_IMAGE)) return FALSE;
  if (!AllSane({x, y, width, height}) || width < 0 || height < 0) return FALSE;
  const int w = width ? width : ic->width;
  const int h = height ? height : ic->height;
  Target t = Resolve(d);
  const IRect area = IRect{x + t.ox, y + t.oy, x + t.ox + w, y + t.oy + h}.Intersect(t.clip);
  const bool blend = flags & DI_MASK;
  for (int py = area.top; py < area.bottom; ++py) {
    const int iy = static_cast<int>((py - y - t.oy) * static_cast<int64_t>(ic->height) / h);
    for (int px = area.left; px < area.right; ++px) {
      const int ix = static_cast<int>((px - x - t.ox) * static_cast<int64_t>(ic->width) / w);
      const uint32_t p = ic->argb[static_cast<size_t>(iy) * ic->width + ix];
      if (blend)
        BlendPixel(t.canvas, px, py, p & 0xFFFFFF, p >> 24);
      else
        t.canvas.Set(px, py, p & 0xFFFFFF);
    }
  }
  return TRUE;
}
