/*
 * Draws into an off-screen bitmap and copies the finished picture to a window or a supplied DC. A
 * surface is bound first; each paint then runs from a begin call through the drawing calls to a
 * present or end call. BeginDraw goes with Present or EndDraw and holds the target DC in between,
 * while BeginOffscreen goes with PresentToWindow or EndOffscreen and needs a window DC for setup
 * alone. The memory DC and bitmap outlast a paint unless the end call destroys them. Pen and brush
 * setters just record values, and the next shape that needs them creates the objects.
 */
#include "gfx/Surface.h"

#include "gfx/DrawHelpers.h"

namespace {

// The end calls reset the pen settings to -1 ("unset"); a pen made from them is a solid pen of
// width 1, so that a later SetPenColor alone draws as it did on the first paint.
int PenStyleOf(int style) { return style < 0 ? PS_SOLID : style; }
// DrawRect insets its outline by this same value, so the outline and the pen agree on the width.
int PenWidthOf(int width) { return width < 1 ? 1 : width; }

}  // namespace

CSurface::CSurface() = default;

// EndDraw, unlike EndOffscreen, also frees the background brush and gives back a window DC that is
// still held.
CSurface::~CSurface() { EndDraw(SurfaceEnd::destroy); }

int CSurface::BindToWindow(HWND owner, COLORREF background) {
  window = owner;
  backgroundColor = background;
  rect = RECT{};
  GetClientRect(owner, &rect);
  // Binding again replaces the brush, so the old one has to go first. An existing off-screen
  // bitmap is not remade here; Begin creates one just when there is none.
  if (backgroundBrush) DeleteObject(backgroundBrush);
  backgroundBrush = CreateSolidBrush(background);
  return 1;
}

int CSurface::BindToDC(HWND owner, HDC target, COLORREF background) {
  if (!target) return BindToWindow(owner, background);
  window = owner;
  targetDC = target;
  // The DC belongs to the caller, so the end calls neither release it nor forget it.
  ownsTargetDC = 0;
  backgroundColor = background;
  if (backgroundBrush) DeleteObject(backgroundBrush);
  backgroundBrush = CreateSolidBrush(background);
  penColor = 0;
  penStyle = -1;
  penWidth = -1;
  brushColor = 0;
  if (owner) {
    rect = RECT{};
    GetClientRect(owner, &rect);
  } else {
    rect = RECT{0, 0, GetDeviceCaps(target, HORZRES), GetDeviceCaps(target, VERTRES)};
  }
  // A 0 here means that there is no owner window; the surface is bound to the DC all the same.
  return owner != nullptr;
}

// With keepTarget the target DC stays in targetDC until EndDraw. Without it, a window DC is
// fetched just to create the memory DC and bitmap and is released before returning; once the
// memory DC exists, none is fetched.
int CSurface::Begin(bool clear, bool keepTarget) {
  released = 0;
  bool fetched = false;
  if (keepTarget) {
    if (ownsTargetDC) targetDC = GetDC(window);
    if (!targetDC) return 0;
  } else if (!memoryDC) {
    if (ownsTargetDC) {
      targetDC = GetDC(window);
      fetched = targetDC != nullptr;
    }
    if (!targetDC) return 0;
  }
  if (!memoryDC) memoryDC = CreateCompatibleDC(targetDC);
  if (memoryDC) {
    // Noted before anything of the surface's own is selected, so that RestoreObjects can free the
    // DC of objects about to be deleted.
    savedPen = GetCurrentObject(memoryDC, OBJ_PEN);
    savedBrush = GetCurrentObject(memoryDC, OBJ_BRUSH);
    savedBitmap = GetCurrentObject(memoryDC, OBJ_BITMAP);
    // The target DC is preferred because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    if (!bitmap) bitmap = CreateCompatibleBitmap(targetDC ? targetDC : memoryDC, GetWidth(), GetHeight());
    // A bitmap kept from the last paint still has its pixels, so a start without clearing draws on
    // top of that picture.
    if (bitmap) SelectObject(memoryDC, bitmap);
    if (clear) ClearToBackground();
  }
  if (fetched) {
    ReleaseDC(window, targetDC);
    targetDC = nullptr;
  }
  return memoryDC != nullptr;
}

int CSurface::BeginDraw(SurfaceStart start) { return Begin(start == SurfaceStart::cleared, true); }

int CSurface::BeginOffscreen(SurfaceStart start) { return Begin(start == SurfaceStart::cleared, false); }

// The surface's own pen and brush go first, then the objects noted by Begin return. Clearing the
// saved handles lets a second end call, such as the destructor's after Present, skip them.
void CSurface::RestoreObjects() {
  ReleasePen(true);
  ReleaseBrush(true);
  if (memoryDC) {
    if (savedPen) SelectObject(memoryDC, savedPen);
    if (savedBrush) SelectObject(memoryDC, savedBrush);
    if (savedBitmap) SelectObject(memoryDC, savedBitmap);
  }
  savedPen = savedBrush = savedBitmap = nullptr;
}

// RestoreObjects has already cleared the dirty flags, so in the next paint shapes use the DC's
// original pen and brush until a setter is called.
void CSurface::ResetSettings() {
  released = 1;
  penColor = 0;
  penStyle = -1;
  penWidth = -1;
  brushColor = 0;
}

void CSurface::EndDraw(SurfaceEnd end) {
  RestoreObjects();
  if (end == SurfaceEnd::destroy) {
    if (bitmap) DeleteObject(bitmap);
    if (memoryDC) DeleteDC(memoryDC);
    // Once this brush is gone, the surface must be bound again before a cleared start.
    // EndOffscreen keeps it, so BeginOffscreen can follow without a new binding.
    if (backgroundBrush) DeleteObject(backgroundBrush);
    bitmap = nullptr;
    memoryDC = nullptr;
    backgroundBrush = nullptr;
  }
  if (ownsTargetDC && targetDC) {
    ReleaseDC(window, targetDC);
    targetDC = nullptr;
  }
  ResetSettings();
}

void CSurface::EndOffscreen(SurfaceEnd end) {
  RestoreObjects();
  if (end == SurfaceEnd::destroy) {
    if (bitmap) DeleteObject(bitmap);
    if (memoryDC) DeleteDC(memoryDC);
    bitmap = nullptr;
    memoryDC = nullptr;
  }
  ResetSettings();
}

void CSurface::Present() {
  // Has to come before EndDraw, which takes the bitmap out of the memory DC and may release the
  // target.
  if (memoryDC) BitBlt(targetDC, 0, 0, GetWidth(), GetHeight(), memoryDC, 0, 0, SRCCOPY);
  EndDraw(SurfaceEnd::keep);
}

// Fetches a window DC of its own, as BeginOffscreen left none held. The copy precedes EndOffscreen
// because the bitmap must still be selected.
void CSurface::PresentToWindow() {
  HDC dc = GetDC(window);
  BitBlt(dc, 0, 0, GetWidth(), GetHeight(), memoryDC, 0, 0, SRCCOPY);
  EndOffscreen(SurfaceEnd::keep);
  ReleaseDC(window, dc);
}

// ---- pen and brush ----

void CSurface::SetPenColor(COLORREF color) {
  // Setting colour, style and width in a row costs one pen, since UsePen creates it at the next
  // shape.
  penColor = color;
  penDirty = 1;
}
void CSurface::SetBrushColor(COLORREF color) {
  brushColor = color;
  brushDirty = 1;
}
void CSurface::SetPenStyle(int style) {
  penStyle = style;
  penDirty = 1;
}
void CSurface::SetPenWidth(short width) {
  penWidth = width;
  penDirty = 1;
}

// Does nothing for an unchanged pen unless always is set, as it is at the end of a paint. The pen
// is selected out before it is deleted, since GDI does not delete a pen that a DC still holds.
void CSurface::ReleasePen(bool always) {
  if (!penDirty && !always) return;
  if (penBeforeOwn && memoryDC) SelectObject(memoryDC, penBeforeOwn);
  if (pen) DeleteObject(pen);
  pen = nullptr;
  penBeforeOwn = nullptr;
  penDirty = 0;
}

void CSurface::ReleaseBrush(bool always) {
  if (!brushDirty && !always) return;
  if (brushBeforeOwn && memoryDC) SelectObject(memoryDC, brushBeforeOwn);
  if (brush) DeleteObject(brush);
  brush = nullptr;
  brushBeforeOwn = nullptr;
  brushDirty = 0;
}

void CSurface::UsePen() {
  if (!penDirty) return;
  ReleasePen(false);
  pen = CreatePen(PenStyleOf(penStyle), PenWidthOf(penWidth), penColor);
  // If no pen could be made, the DC keeps the earlier one. The dirty flag is already cleared, so
  // the next attempt comes after another setter call.
  penBeforeOwn = pen ? SelectObject(memoryDC, pen) : nullptr;
}

void CSurface::UseBrush() {
  if (!brushDirty) return;
  // Takes effect because brushDirty is still set at this point; the call then clears it.
  ReleaseBrush(false);
  brush = CreateSolidBrush(brushColor);
  brushBeforeOwn = brush ? SelectObject(memoryDC, brush) : nullptr;
}

// ---- drawing ----

void CSurface::Fill(COLORREF color) {
  // A brush of its own leaves the recorded brush colour and the selected brush untouched.
  HBRUSH b = CreateSolidBrush(color);
  RECT r{0, 0, GetWidth(), GetHeight()};
  FillRect(memoryDC, &r, b);
  DeleteObject(b);
}

void CSurface::ClearToBackground() {
  RECT r{0, 0, GetWidth(), GetHeight()};
  FillRect(memoryDC, &r, backgroundBrush);
}

void CSurface::DrawLine(int x1, int y1, int x2, int y2) {
  UsePen();
  MoveToEx(memoryDC, x1, y1, nullptr);
  // LineTo leaves out the end point: from (0, 5) to (10, 5) a pen of width 1 colours x = 0 to 9.
  LineTo(memoryDC, x2, y2);
}

void CSurface::DrawRect(int left, int top, int right, int bottom, RectFill fill) {
  UsePen();
  if (fill == RectFill::filled) {
    UseBrush();
    Rectangle(memoryDC, left, top, right, bottom);
    return;
  }
  const int w = PenWidthOf(penWidth);
  // Rectangle excludes its right and bottom edges, and the inset matches that. For 0, 0, 10, 6 and
  // width 1 the corners lie at 9 and 5. Polyline leaves the inside as it was.
  const POINT points[5] = {{left, top}, {right - w, top}, {right - w, bottom - w}, {left, bottom - w}, {left, top}};
  Polyline(memoryDC, points, 5);
}

void CSurface::DrawRect(const RECT& r, RectFill fill) { DrawRect(r.left, r.top, r.right, r.bottom, fill); }

void CSurface::DrawPolygon(const POINT* points, int count) {
  UsePen();
  UseBrush();
  Polygon(memoryDC, points, count);
}

void CSurface::DrawPolyline(const POINT* points, int count) {
  UsePen();
  Polyline(memoryDC, points, count);
}

void CSurface::DrawBitmap(HBITMAP source, int x, int y, int width, int height, COLORREF transparent) {
  DrawBitmapTransparent(memoryDC, source, x, y, width, height, transparent);
}

void CSurface::DrawText(const RECT& r, const WCHAR* text, COLORREF color, int bkMode, COLORREF bkColor, UINT format,
                        HFONT font) {
  DrawTextRun(r, text, -1, color, bkMode, bkColor, format, font);
}

// Text colour, mode, background colour (unless transparent) and font for one DrawTextW, all
// put back afterwards.
void CSurface::DrawTextRun(const RECT& r, const WCHAR* text, int count, COLORREF color, int bkMode, COLORREF bkColor,
                           UINT format, HFONT font) {
  const COLORREF oldColor = SetTextColor(memoryDC, color);
  const int oldMode = SetBkMode(memoryDC, bkMode);
  const bool opaque = bkMode != TRANSPARENT;
  const COLORREF oldBk = opaque ? SetBkColor(memoryDC, bkColor) : 0;
  HGDIOBJ oldFont = font ? SelectObject(memoryDC, font) : nullptr;
  // DrawTextW can write to its rectangle, for instance with DT_CALCRECT, so it gets a copy.
  RECT box = r;
  DrawTextW(memoryDC, text, count, &box, format);
  if (oldFont) SelectObject(memoryDC, oldFont);
  SetTextColor(memoryDC, oldColor);
  SetBkMode(memoryDC, oldMode);
  if (opaque) SetBkColor(memoryDC, oldBk);
}

void CSurface::DrawTextAt(int x, int y, int width, int height, const WCHAR* text, COLORREF color, int bkMode,
                          COLORREF bkColor, UINT format, HFONT font) {
  DrawText(RECT{x, y, x + width, y + height}, text, color, bkMode, bkColor, format, font);
}

void CSurface::DrawTextEllipsis(const RECT& r, const WCHAR* text, COLORREF color, int bkMode, COLORREF bkColor,
                                UINT format, HFONT font) {
  // Unlike DrawText, this leaves the text colour and background mode set on the memory DC.
  DrawTextEllipsisDC(memoryDC, r, text, color, bkMode, bkColor, format, font);
}

void CSurface::DrawChar(const RECT& r, WCHAR ch, COLORREF color, int bkMode, COLORREF bkColor, UINT format,
                        HFONT font) {
  // The count of 1 matters, because a single character has no terminating zero.
  DrawTextRun(r, &ch, 1, color, bkMode, bkColor, format, font);
}

// Size 0 x 0 without DI_DEFAULTSIZE draws the icon at its own size.
void CSurface::DrawIcon(int x, int y, HICON icon) { DrawIconEx(memoryDC, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
