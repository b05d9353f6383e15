/*
 * Draws bitmaps, icons, gradient cells and shortened text on a device context the caller supplies,
 * keeping no state between calls. Icons and gradient cells are first composed in off-screen memory
 * DCs, where a key colour marks the pixels that TransparentImage leaves out when it copies the
 * result to the target.
 */
#include "gfx/DrawHelpers.h"

#include <string>

#include "gfx/MemoryDC.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"

namespace {

constexpr COLORREF kKeyColor = 0x808000;   // transparent key of composed bitmaps
// Has to differ from kKeyColor, because DrawGradientRoundRect drops this colour from the mask but
// keeps the key in the corners.
constexpr COLORREF kMaskColor = 0x807CFF;  // inside of the rounded mask

void BitmapSize(HBITMAP source, int* width, int* height) {
  BITMAP bm{};
  if (GetObjectW(source, sizeof bm, &bm) != sizeof bm) bm = BITMAP{};
  *width = bm.bmWidth;
  *height = bm.bmHeight;
}

// Fills the picture of a memory DC with the transparent key.
void FillWithKey(HDC dc, int width, int height) {
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, MakeBrush(kKeyColor));
}

}  // namespace

// Returns null when the source cannot be queried or the new bitmap cannot be made. The scopes
// select both bitmaps back out before their DCs are deleted, so the caller gets a copy that no DC
// holds.
HBITMAP CopyBitmap(HBITMAP source) {
  BITMAP bm{};
  if (GetObjectW(source, sizeof bm, &bm) != sizeof bm) return nullptr;
  HBITMAP copy = CreateBitmap(bm.bmWidth, bm.bmHeight, bm.bmPlanes, bm.bmBitsPixel, nullptr);
  if (!copy) return nullptr;
  const CMemoryDC from(nullptr, 0, 0);
  const CMemoryDC to(nullptr, 0, 0);
  const CSelectScope fromScope(from, source);
  const CSelectScope toScope(to, copy);
  BitBlt(to, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, SRCCOPY);
  return copy;
}

void DrawBitmapTransparent(HDC dc, HBITMAP source, int x, int y, int width, int height, COLORREF transparent) {
  int bw, bh;
  BitmapSize(source, &bw, &bh);
  // A -1 for either side gives both the bitmap's own size: 32 by -1 with a 16 x 16 bitmap draws 16
  // x 16.
  if (width == -1 || height == -1) {
    width = bw;
    height = bh;
  }
  TransparentImage(dc, x, y, width, height, source, 0, 0, bw, bh, transparent);
}

void BlitBitmap(HDC dc, HBITMAP source, int x, int y, int width, int height) {
  if (width == -1 || height == -1) BitmapSize(source, &width, &height);
  const CMemoryDC from(dc, 0, 0);
  const CSelectScope selected(from, source);
  BitBlt(dc, x, y, width, height, from, 0, 0, SRCCOPY);
}

void DrawIconTransparent(HDC dc, HICON icon, int x, int y, int width, int height, int iconWidth, int iconHeight) {
  const CMemoryDC work(dc, iconWidth, iconHeight);
  FillWithKey(work, iconWidth, iconHeight);
  DrawIconEx(work, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  // Read back rather than taken from kKeyColor, because a DC with fewer colours may store the key
  // rounded. If the icon paints this corner, the colour it puts there is the one left out.
  const COLORREF transparent = GetPixel(work, 0, 0);
  TransparentImage(dc, x, y, width, height, work, 0, 0, iconWidth, iconHeight, transparent);
}

void DrawGradientRoundRect(HDC dc, const RECT& r, int radius, COLORREF edgeColor, COLORREF middleColor) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;

  const CMemoryDC maskDC(dc, w, h);
  FillWithKey(maskDC, w, h);
  const COwnedBrush maskBrush = MakeBrush(kMaskColor);
  {
    const CShapeScope shape(maskDC, nullptr, maskBrush);
    RoundRect(maskDC, 0, 0, w, h, radius, radius);
  }

  const CMemoryDC gradientDC(dc, w, h);
  const RECT all{0, 0, w, h};
  FillRect(gradientDC, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  auto vertex = [](LONG x, LONG y, COLORREF c) {
    return TRIVERTEX{x,
                     y,
                     static_cast<COLOR16>(GetRValue(c) << 8),
                     static_cast<COLOR16>(GetGValue(c) << 8),
                     static_cast<COLOR16>(GetBValue(c) << 8),
                     0};
  };
  TRIVERTEX vertices[4] = {vertex(0, 0, edgeColor), vertex(w, h / 2, middleColor), vertex(0, h / 2, middleColor),
                           vertex(w, h, edgeColor)};
  // The upper band runs from edge to middle colour, the lower one back again. With h = 21 they
  // meet at row 10.
  GRADIENT_RECT bands[2] = {{0, 1}, {2, 3}};
  GradientFill(gradientDC, vertices, 4, bands, 2, GRADIENT_FILL_RECT_V);

  // The inside of the mask is left out here, so just its key-coloured corners land on the
  // gradient. The next call leaves those corners out, and the target shows through there.
  TransparentImage(gradientDC, 0, 0, w, h, maskDC, 0, 0, w, h, kMaskColor);
  TransparentImage(dc, r.left, r.top, w, h, gradientDC, 0, 0, w, h, kKeyColor);
}

void DrawTextEllipsisDC(HDC dc, const RECT& r, const WCHAR* text, COLORREF color, int bkMode, COLORREF bkColor,
                        UINT format, HFONT font) {
  // lstrlenW gives 0 for a null pointer, so null and empty text both return before the DC is
  // changed.
  const int length = lstrlenW(text);
  if (length == 0) return;
  SetTextColor(dc, color);
  SetBkMode(dc, bkMode);
  if (bkMode != TRANSPARENT) SetBkColor(dc, bkColor);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  const int width = r.right - r.left;
  SIZE size{};
  int fit = 0;
  GetTextExtentExPointW(dc, text, length, width, &fit, nullptr, &size);
  std::u16string shown(text, length);
  if (size.cx > width) {
    // Prefixes longer than `fit` are already too wide on their own, so the search starts there.
    shown = u"\u2026";
    // With 10-pixel characters, a 10-pixel ellipsis and width 55, ten characters need 100 and fit
    // is 5. Five plus the ellipsis need 60, four need 50 and are taken. If even n = 0 is too wide,
    // the lone ellipsis set above stays.
    for (int n = fit; n >= 0; --n) {
      std::u16string candidate = std::u16string(text, n) + u'\u2026';
      GetTextExtentExPointW(dc, candidate.data(), n + 1, 0, nullptr, nullptr, &size);
      if (size.cx < width) {
        shown = std::move(candidate);
        break;
      }
    }
  }
  RECT box = r;
  DrawTextW(dc, shown.c_str(), -1, &box, format);
  // The font is put back; the text colour and background mode stay set on the DC.
  if (oldFont) SelectObject(dc, oldFont);
}

void DrawTextEllipsisDCAt(HDC dc, int x, int y, int width, int height, const WCHAR* text, COLORREF color, int bkMode,
                          COLORREF bkColor, UINT format, HFONT font) {
  DrawTextEllipsisDC(dc, RECT{x, y, x + width, y + height}, text, color, bkMode, bkColor, format, font);
}
