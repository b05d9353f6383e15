// The object table, device contexts and the object calls (create, select, delete, query).
//
// Sections:
//   the object table and bitmaps (internal)   Insert, Lookup, Erase, NewBitmap, stock objects
//   seam to the window system                 GdiCreatePlaneDC, GdiDeletePlaneDC, the screen size
//   device contexts                           CreateCompatibleDC, SelectObject, SaveDC, GetDeviceCaps
//   pens, brushes, colours                    CreatePen, CreateSolidBrush, SetTextColor, ...

#include "platform/gdi/objects.h"

#include "platform/HandleTable.h"
#include "platform/gdi/diagnostics.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/verify.h"

#include <cstdio>
#include <cstdlib>

// ---- the object table and bitmaps ----

namespace gdi {
namespace {

// Drawing objects live in one handle table that owns them, while DCs point straight at the objects
// selected into them. Each such use, in a DC's current state or in a saved one, counts in the
// object's selectedCount through Hold and Drop, and DeleteObject refuses while that count is above
// zero. Drawing code turns a DC into pixels, offset and clip through Resolve, and a blit source
// through SourceOf. A DC draws either on a window's PixelPlane or on its selected bitmap, never
// both. Stock objects are made on first use and are not deleted through DeleteObject.
constexpr uint32_t kMaxObjects = 1u << 16;

// Never destroyed: objects that outlive main (a static window freeing its surface, a DC nobody
// released) must still find the table at exit.
HandleTable<Object>& table() {
  static HandleTable<Object>* t = new HandleTable<Object>(kMaxObjects);
  return *t;
}

// Set by the window system through GdiSetScreenSizeQuery; until then the screen size reads as 0 x
// 0.
ScreenSizeQuery screenSizeQuery = nullptr;

constexpr int kMaxSide = 16384;
constexpr size_t kMaxBitmapBytes = size_t(256) << 20;

// A DC (or a saved DC state) takes or lets go of an object.
void Hold(Object* o) {
  if (o) ++o->selectedCount;
}
// Lowers the count and frees nothing, so an object whose count reaches zero stays in the table
// until it is erased.
void Drop(Object* o) {
  if (!o) return;
  VERIFY(o->selectedCount > 0, "a drawing object was selected out of more DCs than it was selected into");
  --o->selectedCount;
}

}  // namespace

// The table takes ownership here. The object learns its handle only if the table accepted it;
// after a null result the raw pointer must not be used.
HGDIOBJ Insert(std::unique_ptr<Object> object) {
  Object* raw = object.get();
  HGDIOBJ h = table().Add(std::move(object));
  if (h) raw->handle = h;
  return h;
}

// An unknown handle yields null and sets ERROR_INVALID_HANDLE, so callers need only test for null.
Object* Lookup(const void* handle) {
  Object* o = table().Find(handle);
  if (!o) SetLastError(ERROR_INVALID_HANDLE);
  return o;
}

void Erase(const void* handle) {
  if (Lookup(handle)) table().Remove(handle);
}

// Gives a view in which row 0 is always the top of the picture. For bottom-up memory it starts at
// the last stored row and steps backwards: 3 rows of 8 bytes give a start offset of 16 and a pitch
// of -8. The view points into the bitmap's memory and must not outlive it.
Canvas Bitmap::GetCanvas() {
  Canvas c;
  c.width = width;
  c.height = height;
  c.bytesPerPixel = bitsPerPixel / 8;
  if (memory.empty()) return c;
  if (topDown) {
    c.top = memory.data();
    c.pitch = rowBytes;
  } else {
    c.top = memory.data() + static_cast<size_t>(height - 1) * rowBytes;
    c.pitch = -static_cast<ptrdiff_t>(rowBytes);
  }
  return c;
}

// Saved states hold their objects separately, so they are released too. The default bitmap belongs
// to the DC and is erased last, after the counts on it have been dropped.
Dc::~Dc() {
  auto release = [](DcState& s) {
    Drop(s.pen);
    Drop(s.brush);
    Drop(s.font);
    Drop(s.bitmap);
  };
  release(state);
  for (DcState& s : saved) release(s);
  if (defaultBitmap) Erase(defaultBitmap->handle);
}

// Works out where a DC draws: the pixels, the offset of its origin and the clip in canvas
// coordinates. With no DC or no bitmap the target stays at its defaults.
Target Resolve(Dc* dc) {
  Target t;
  if (!dc) return t;
  if (dc->plane) {
    PixelPlane* p = dc->plane;
    t.canvas.top = reinterpret_cast<uint8_t*>(p->pixels);
    // The plane's stride counts 4-byte pixels, the canvas pitch counts bytes.
    t.canvas.pitch = static_cast<ptrdiff_t>(p->stride) * 4;
    t.canvas.width = p->width;
    t.canvas.height = p->height;
    t.canvas.bytesPerPixel = 4;
    t.ox = dc->origin.x;
    t.oy = dc->origin.y;
    // planeClip is already in plane coordinates, so the origin is not added to it.
    t.clip = IRect{dc->planeClip.left, dc->planeClip.top, dc->planeClip.right, dc->planeClip.bottom}.Intersect(
        t.canvas.Bounds());
    if (!p->pixels) t.clip = {};
  } else {
    Bitmap* b = dc->state.bitmap;
    if (!b) return t;
    t.canvas = b->GetCanvas();
    t.clip = t.canvas.top ? t.canvas.Bounds() : IRect{};
  }
  if (dc->state.hasClip) {
    // The clip set by IntersectClipRect is relative to the DC's origin: a left edge of 5 in a DC
    // with origin x 100 becomes 105 on the canvas.
    const RECT& r = dc->state.clip;
    t.clip = t.clip.Intersect({r.left + t.ox, r.top + t.oy, r.right + t.ox, r.bottom + t.oy});
  }
  return t;
}

// Accepts a DC or a bitmap handle and returns true only if there are pixels to read.
bool SourceOf(HANDLE source, Target* out) {
  Object* o = Lookup(source);
  if (!o) return false;
  if (o->kind == Kind::dc) {
    Dc* dc = static_cast<Dc*>(o);
    *out = Resolve(dc);
    // A blit reads the whole bitmap of a memory DC, whatever its clip; a window DC reads only
    // inside its window.
    out->clip = out->canvas.top ? out->canvas.Bounds() : IRect{};
    if (dc->plane)
      out->clip =
          out->clip.Intersect({dc->planeClip.left, dc->planeClip.top, dc->planeClip.right, dc->planeClip.bottom});
    return out->canvas.top != nullptr;
  }
  if (o->kind == Kind::bitmap) {
    Bitmap* b = static_cast<Bitmap*>(o);
    *out = Target{};
    out->canvas = b->GetCanvas();
    out->clip = out->canvas.Bounds();
    return out->canvas.top != nullptr;
  }
  return false;
}

SIZE ScreenSize() { return screenSizeQuery ? screenSizeQuery() : SIZE{0, 0}; }

// Stock objects are left out, and so is the 1x1 bitmap of each memory DC, which carries the stock
// flag; the DCs themselves count.
int LiveObjects() {
  int n = 0;
  table().ForEach([&](const Object& o) { n += o.stock ? 0 : 1; });
  return n;
}

namespace {

// A device-dependent bitmap's rows are packed; a DIB section's are padded to 4 bytes.
enum class BitmapLayout { device, dib };
enum class RowOrder { topDown, bottomUp };

// The result is a raw pointer that no one owns yet, so the caller must pass it to Adopt. The
// memory starts zeroed.
Bitmap* NewBitmap(int width, int height, int bitsPerPixel, BitmapLayout layout, RowOrder order) {
  const bool dib = layout == BitmapLayout::dib;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const int bytes = bitsPerPixel / 8;
  // DIB rows round up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes instead of 15.
  const int rowBytes = dib ? ((width * bitsPerPixel + 31) / 32) * 4 : width * bytes;
  const size_t total = static_cast<size_t>(rowBytes) * height;
  // The sides alone do not bound the memory: 16384 x 16384 at 32 bits would need 1 GB. 8192 x 8192
  // is exactly 256 MB and still passes.
  if (total > kMaxBitmapBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto b = std::make_unique<Bitmap>();
  b->width = width;
  b->height = height;
  b->bitsPerPixel = bitsPerPixel;
  b->dib = dib;
  b->topDown = order == RowOrder::topDown;
  b->rowBytes = rowBytes;
  b->memory.assign(total, 0);
  Bitmap* raw = b.release();
  return raw;
}

// Passes a bitmap from NewBitmap to the table. Null goes straight through, so the two calls can be
// nested.
HBITMAP Adopt(Bitmap* b) {
  if (!b) return nullptr;
  HGDIOBJ h = Insert(std::unique_ptr<Object>(b));
  return static_cast<HBITMAP>(h);
}

// Builds the object on the first request and returns the same one afterwards. Indices in range
// that have no case below yield null.
Object* StockObject(int index) {
  static Object* objects[SYSTEM_FONT + 1] = {};
  if (index < 0 || index > SYSTEM_FONT) return nullptr;
  if (objects[index]) return objects[index];
  std::unique_ptr<Object> made;
  auto brush = [](bool null, uint32_t rgb) {
    auto b = std::make_unique<Brush>();
    b->null = null;
    b->rgb = rgb;
    return b;
  };
  auto pen = [](int style, uint32_t rgb) {
    auto p = std::make_unique<Pen>();
    p->style = style;
    p->rgb = rgb;
    return p;
  };
  switch (index) {
    case WHITE_BRUSH:
      made = brush(false, 0xFFFFFF);
      break;
    case LTGRAY_BRUSH:
      made = brush(false, 0xC0C0C0);
      break;
    case GRAY_BRUSH:
      made = brush(false, 0x808080);
      break;
    case DKGRAY_BRUSH:
      made = brush(false, 0x404040);
      break;
    case BLACK_BRUSH:
      made = brush(false, 0x000000);
      break;
    case NULL_BRUSH:
      made = brush(true, 0);
      break;
    case WHITE_PEN:
      made = pen(PS_SOLID, 0xFFFFFF);
      break;
    case BLACK_PEN:
      made = pen(PS_SOLID, 0);
      break;
    case NULL_PEN:
      made = pen(PS_NULL, 0);
      break;
    case SYSTEM_FONT: {
      auto f = std::make_unique<Font>();
      made = std::move(f);
      break;
    }
    default:
      return nullptr;
  }
  // The flag makes DeleteObject report success without erasing, so the pointer cached in the array
  // is not left dangling by it.
  made->stock = true;
  Object* raw = made.get();
  Insert(std::move(made));
  objects[index] = raw;
  return raw;
}

// Starts a DC with the stock pen, brush and font, each held like a selected object so that the
// drops in ~Dc balance. Bitmap and plane are left to the caller.
Dc* NewDc() {
  auto dc = std::make_unique<Dc>();
  dc->state.pen = static_cast<Pen*>(StockObject(BLACK_PEN));
  dc->state.brush = static_cast<Brush*>(StockObject(WHITE_BRUSH));
  dc->state.font = static_cast<Font*>(StockObject(SYSTEM_FONT));
  Hold(dc->state.pen);
  Hold(dc->state.brush);
  Hold(dc->state.font);
  Dc* raw = dc.get();
  if (!Insert(std::move(dc))) return nullptr;
  return raw;
}

}  // namespace

// Copies width * height pixels, so the caller keeps its own array. Sides outside 1 to 1024 are
// refused.
HICON CreateIconFromArgb(int width, int height, const uint32_t* argb) {
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || !argb) return nullptr;
  auto icon = std::make_unique<Icon>();
  icon->width = width;
  icon->height = height;
  icon->argb.assign(argb, argb + static_cast<size_t>(width) * height);
  return static_cast<HICON>(Insert(std::move(icon)));
}

}  // namespace gdi

using namespace gdi;

int GdiLiveObjectCount() { return LiveObjects(); }

// ---- seam to the window system ----

HDC GdiCreatePlaneDC(PixelPlane* plane, const RECT& clip, POINT origin) {
  if (!plane) return nullptr;
  Dc* dc = NewDc();
  if (!dc) return nullptr;
  dc->plane = plane;
  dc->planeClip = clip;
  dc->origin = origin;
  return static_cast<HDC>(HandleOf(dc));
}

// Takes only DCs made by GdiCreatePlaneDC; a memory DC is ignored here and goes through DeleteDC.
void GdiDeletePlaneDC(HDC dc) {
  Dc* d = LookupDc(dc);
  if (!d || !d->plane) return;
  // What a paint selected must be selected back before EndPaint or ReleaseDC, or the caller's
  // object is still held by a DC that no longer exists on the handheld.
  auto isStock = [](const Object* o) { return !o || o->stock; };
  VERIFY(isStock(d->state.pen) && isStock(d->state.brush) && isStock(d->state.font),
         "a window DC was released with the caller's pen, brush or font still selected");
  VERIFY(d->saved.empty(), "a window DC was released with a SaveDC not restored");
  Erase(dc);
}

// Returns the previous query so that the caller can put it back.
ScreenSizeQuery GdiSetScreenSizeQuery(ScreenSizeQuery query) {
  ScreenSizeQuery before = screenSizeQuery;
  screenSizeQuery = query;
  return before;
}

// ---- device contexts ----

HDC CreateCompatibleDC(HDC) {
  Dc* dc = NewDc();
  if (!dc) return nullptr;
  Bitmap* def = NewBitmap(1, 1, 32, BitmapLayout::device, RowOrder::topDown);
  def->stock = true;  // never deleted by callers; goes with its DC
  // defaultBitmap is set only after this succeeds, so erasing the DC here does not make its
  // destructor reach for the bitmap.
  if (!Adopt(def)) {
    Erase(HandleOf(dc));
    return nullptr;
  }
  dc->defaultBitmap = def;
  dc->state.bitmap = def;
  Hold(dc->state.bitmap);
  return static_cast<HDC>(HandleOf(dc));
}

BOOL DeleteDC(HDC dc) {
  Dc* d = LookupDc(dc);
  if (!d || d->plane) return FALSE;  // window DCs go back through ReleaseDC
  Erase(dc);
  return TRUE;
}

// The DC is not consulted: the bitmap is always 32-bit, top-down and zeroed.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  return Adopt(NewBitmap(width, height, 32, BitmapLayout::device, RowOrder::topDown));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1) return nullptr;
  Bitmap* b = NewBitmap(width, height, 32, BitmapLayout::device, RowOrder::topDown);
  if (!b) return nullptr;
  // Initial pixels are taken for 32-bit rows only; other depths start black.
  if (bits && bitsPerPixel == 32) std::memcpy(b->memory.data(), bits, b->memory.size());
  return Adopt(b);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so that the refusals below leave the caller with null rather than a stale
  // pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return nullptr;
  if (h.biBitCount != 24 && h.biBitCount != 32) return nullptr;
  // This one value has no positive counterpart in 32 bits and cannot be negated below.
  if (h.biHeight == INT32_MIN) return nullptr;
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  Bitmap* b = NewBitmap(h.biWidth, height, h.biBitCount, BitmapLayout::dib,
                        h.biHeight < 0 ? RowOrder::topDown : RowOrder::bottomUp);
  if (!b) return nullptr;
  // The caller draws straight into the bitmap's own memory, so the pointer lasts only as long as
  // the bitmap does.
  if (bits) *bits = b->memory.data();
  return Adopt(b);
}

// Replaces the current object of the same kind and returns the old one's handle, which the caller
// needs to select it back. Null means failure and leaves the DC unchanged.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Dc* d = LookupDc(dc);
  Object* o = Lookup(object);
  if (!d || !o) return nullptr;
  Object* previous = nullptr;
  switch (o->kind) {
    case Kind::pen:
      previous = d->state.pen;
      d->state.pen = static_cast<Pen*>(o);
      break;
    case Kind::brush:
      previous = d->state.brush;
      d->state.brush = static_cast<Brush*>(o);
      break;
    case Kind::font:
      previous = d->state.font;
      d->state.font = static_cast<Font*>(o);
      break;
    case Kind::bitmap: {
      // A window DC draws on its plane and takes no bitmap.
      if (d->plane) return nullptr;
      // A bitmap may be selected into several DCs at once; a DC copying a surface's picture
      // while the surface still holds it is common.
      Bitmap* b = static_cast<Bitmap*>(o);
      previous = d->state.bitmap;
      if (previous == b) return object;
      d->state.bitmap = b;
      break;
    }
    default:
      return nullptr;
  }
  // Holding before dropping means that selecting the current pen again moves its count from 1 to 2
  // and back, without passing zero.
  Hold(o);
  Drop(previous);
  return HandleOf(previous);
}

// DCs are refused, as they go through DeleteDC. Stock objects report success but stay, so callers
// may delete whatever SelectObject gave them back.
BOOL DeleteObject(HGDIOBJ object) {
  Object* o = Lookup(object);
  if (!o || o->kind == Kind::dc) return FALSE;
  if (o->stock) return TRUE;
  if (o->selectedCount > 0) return FALSE;  // still selected: the caller must select it out first
  Erase(object);
  return TRUE;
}

// With a null buffer it returns the size needed, and a buffer that is too small gives 0. Only
// bitmaps and fonts can be queried.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  Object* o = Lookup(object);
  if (!o) return 0;
  if (o->kind == Kind::bitmap) {
    Bitmap* b = static_cast<Bitmap*>(o);
    if (!buffer) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    // A DIB section reports its padded row size and exposes its memory; a device bitmap reports
    // width * 4 and no pointer.
    bm.bmWidthBytes = b->dib ? b->rowBytes : b->width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
    bm.bmBits = b->dib ? b->memory.data() : nullptr;
    std::memcpy(buffer, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  if (o->kind == Kind::font) {
    if (!buffer) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
    std::memcpy(buffer, &static_cast<Font*>(o)->log, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  return 0;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  Dc* d = LookupDc(dc);
  if (!d) return nullptr;
  switch (kind) {
    case OBJ_PEN:
      return HandleOf(d->state.pen);
    case OBJ_BRUSH:
      return HandleOf(d->state.brush);
    case OBJ_FONT:
      return HandleOf(d->state.font);
    case OBJ_BITMAP:
      return HandleOf(d->state.bitmap);
    default:
      return nullptr;
  }
}

HGDIOBJ GetStockObject(int index) { return HandleOf(StockObject(index)); }

// The copy holds its objects once more, so something selected only in a saved state still cannot
// be deleted. The returned level counts from 1.
int SaveDC(HDC dc) {
  Dc* d = LookupDc(dc);
  if (!d) return 0;
  d->saved.push_back(d->state);
  const DcState& s = d->saved.back();
  Hold(s.pen);
  Hold(s.brush);
  Hold(s.font);
  Hold(s.bitmap);
  return static_cast<int>(d->saved.size());
}

// saved > 0 restores that level, saved < 0 counts back from the newest.
BOOL RestoreDC(HDC dc, int saved) {
  Dc* d = LookupDc(dc);
  if (!d) return FALSE;
  const int count = static_cast<int>(d->saved.size());
  // With 3 saved states, -1 gives level 3 and -3 gives level 1. Zero fails the range check below.
  const int level = saved < 0 ? count + saved + 1 : saved;
  if (level < 1 || level > count) return FALSE;
  // Copied out first, because the resize below removes this entry.
  DcState restored = d->saved[level - 1];
  // The restored level and the newer ones all go away, so their holds do too: restoring level 2 of
  // 3 leaves only level 1.
  for (int i = count - 1; i >= level - 1; --i) {
    DcState& s = d->saved[i];
    Drop(s.pen);
    Drop(s.brush);
    Drop(s.font);
    Drop(s.bitmap);
  }
  d->saved.resize(level - 1);
  Drop(d->state.pen);
  Drop(d->state.brush);
  Drop(d->state.font);
  Drop(d->state.bitmap);
  d->state = restored;
  // The drops above may have taken a count to zero. The pointers are still valid, as dropping
  // erases nothing, and the holds here bring the counts back.
  Hold(d->state.pen);
  Hold(d->state.brush);
  Hold(d->state.font);
  Hold(d->state.bitmap);
  return TRUE;
}

// Colour depth and resolution are fixed at 32 bits and 96 dots per inch; only the screen size is
// looked up, and unknown indices give 0.
int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case HORZRES:
      return ScreenSize().cx;
    case VERTRES:
      return ScreenSize().cy;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    default:
      return 0;
  }
}

// ---- pens, brushes, colours ----

HPEN CreatePen(int style, int width, COLORREF color) {
  // Other pen styles are refused rather than replaced by a solid line.
  if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) return nullptr;
  auto p = std::make_unique<Pen>();
  p->style = style;
  p->width = width < 1 ? 1 : width;
  p->rgb = ToRgb(color);
  return static_cast<HPEN>(Insert(std::move(p)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<Brush>();
  b->rgb = ToRgb(color);
  return static_cast<HBRUSH>(Insert(std::move(b)));
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  Dc* d = LookupDc(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->state.textColor;
  // Only the low 24 bits are kept, so a colour read back later has a zero top byte.
  d->state.textColor = color & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC dc) {
  Dc* d = LookupDc(dc);
  return d ? d->state.textColor : CLR_INVALID;
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  Dc* d = LookupDc(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->state.bkColor;
  d->state.bkColor = color & 0xFFFFFF;
  return old;
}
// Returns the previous mode, or 0 for a bad DC or an unknown mode, which leaves the setting as it
// was.
int SetBkMode(HDC dc, int mode) {
  Dc* d = LookupDc(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = d->state.bkMode;
  d->state.bkMode = mode;
  return old;
}
int GetBkMode(HDC dc) {
  Dc* d = LookupDc(dc);
  return d ? d->state.bkMode : 0;
}

// Clipping can only shrink: an old range of 0 to 100 and a new one of 50 to 200 leave 50 to 100.
// To widen it again, the caller needs SaveDC before and RestoreDC after, since the clip is part of
// the saved state.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  Dc* d = LookupDc(dc);
  if (!d) return 0;
  RECT r{left, top, right, bottom};
  if (d->state.hasClip) {
    const RECT& c = d->state.clip;
    r = {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right), std::min(r.bottom, c.bottom)};
  }
  // Set even when the result is empty; an empty clip then shuts out all drawing, whereas no clip
  // would leave the whole target open.
  d->state.hasClip = true;
  d->state.clip = r;
  return (r.right <= r.left || r.bottom <= r.top) ? 1 /* NULLREGION */ : 2 /* SIMPLEREGION */;
}
