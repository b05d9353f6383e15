// Backing pictures, device contexts on them, invalid areas and the compositor that lays the
// backings on the screen in z-order and presents it.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/wm/WmInternal.h"

namespace wm {
namespace {

// Windows draw into off-screen backings, and the screen is rebuilt from those when it is to be
// presented. BeginPaint and GetDC hand out device contexts on a backing; EndPaint and ReleaseDC
// close them and mark the screen dirty where needed. Invalid areas gather in the window record
// until BeginPaint takes them. The shared state holds the open contexts, the paint depth and the
// dirty flag, so a context must be given back through the call that matches the one it came from.
constexpr uint32_t kFrameColor = 0x000000;
constexpr uint32_t kFreshColor = 0xFFFFFF;

// Rectangles exclude their right and bottom edges. Areas that don't overlap, or only touch, give
// the zero rectangle, so callers need only test with Empty.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return RECT{0, 0, 0, 0};
  return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The result is the bounding box, which may cover more than both areas: (0,0,10,10) and
// (20,20,30,30) give (0,0,30,30). An empty side is dropped first, or its zeros would stretch the
// box to the origin.
RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Negative sizes become 0, and an empty picture has a null pixel pointer. The stride is counted in
// pixels and equals the width.
std::shared_ptr<Backing> NewBacking(int width, int height, uint32_t fill) {
  auto b = std::make_shared<Backing>();
  width = std::max(0, width);
  height = std::max(0, height);
  b->pixels.assign(static_cast<size_t>(width) * height, fill);
  b->plane = PixelPlane{b->pixels.empty() ? nullptr : b->pixels.data(), width, height, width};
  return b;
}

// Copies opaque 4-byte pixels after clipping to the source, the clip and the target, so no row
// runs outside either picture. With at.x = -5 and a clip starting at 0, copying starts at source
// column 5.
void Blit(const PixelPlane& src, POINT at, const RECT& clip, PixelPlane& dst) {
  RECT r = Intersect(RECT{at.x, at.y, at.x + src.width, at.y + src.height}, clip);
  r = Intersect(r, RECT{0, 0, dst.width, dst.height});
  if (Empty(r)) return;
  size_t count = static_cast<size_t>(r.right - r.left);
  for (LONG y = r.top; y < r.bottom; ++y)
    std::memcpy(dst.pixels + static_cast<size_t>(y) * dst.stride + r.left,
                src.pixels + static_cast<size_t>(y - at.y) * src.stride + (r.left - at.x), count * 4);
}

// A parent is drawn before its children, and later children cover earlier ones. Children are
// placed and clipped relative to the client area, so they can't overwrite the parent's frame; a
// hidden child hides its whole subtree.
void DrawTree(const WindowRec& w, POINT origin, const RECT& clip, PixelPlane& screen) {
  if (w.backing) Blit(w.backing->plane, origin, clip, screen);
  int b = BorderWidth(w);
  RECT client = ClientRectOf(w);
  POINT co{origin.x + b, origin.y + b};
  RECT clientClip = Intersect(clip, RECT{co.x, co.y, co.x + client.right, co.y + client.bottom});
  if (Empty(clientClip)) return;
  for (HWND c : w.children) {
    const WindowRec* cw = Find(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    DrawTree(*cw, POINT{co.x + cw->rect.left, co.y + cw->rect.top}, clientClip, screen);
  }
}

void PresentNow() {
  State& s = S();
  ComposeScreen();
  if (s.backend) s.backend->present(s.screen);
  s.screenDirty = false;
}

HDC MakeDC(HWND h, const std::shared_ptr<Backing>& backing, const RECT& clip, POINT origin, bool fromGetDC) {
  HDC dc = GdiCreatePlaneDC(&backing->plane, clip, origin);
  // The record shares ownership of the backing: if EnsureBacking replaces the window's picture
  // while this context is open, the old pixels stay alive until the context is released.
  if (dc) S().dcs[dc] = State::DcRec{h, backing, fromGetDC};
  return dc;
}

}  // namespace

void DrawFrame(WindowRec& w) {
  if (!w.backing || BorderWidth(w) == 0) return;
  PixelPlane& p = w.backing->plane;
  if (p.width == 0 || p.height == 0) return;
  for (int x = 0; x < p.width; ++x) {
    p.pixels[x] = kFrameColor;
    p.pixels[static_cast<size_t>(p.height - 1) * p.stride + x] = kFrameColor;
  }
  for (int y = 0; y < p.height; ++y) {
    p.pixels[static_cast<size_t>(y) * p.stride] = kFrameColor;
    p.pixels[static_cast<size_t>(y) * p.stride + p.width - 1] = kFrameColor;
  }
}

void EnsureBacking(WindowRec& w) {
  int width = w.rect.right - w.rect.left;
  int height = w.rect.bottom - w.rect.top;
  if (w.backing && w.backing->plane.width == width && w.backing->plane.height == height) return;
  auto fresh = NewBacking(width, height, kFreshColor);
  if (w.backing) {
    // The client picture that still fits is kept; the rest waits for a paint.
    int b = BorderWidth(w);
    const PixelPlane& old = w.backing->plane;
    // Both rectangles leave out the frame, so an old frame line never ends up inside the new
    // picture. With a border of 1, going from 100x50 to 120x40 keeps (1,1,99,39).
    RECT keep = Intersect(RECT{b, b, old.width - b, old.height - b}, RECT{b, b, width - b, height - b});
    if (!Empty(keep)) {
      PixelPlane src = old;
      Blit(src, POINT{0, 0}, keep, fresh->plane);
    }
  }
  w.backing = fresh;
  DrawFrame(w);
}

// The rectangle is in client coordinates, and null means the whole client area. Areas merge into
// one box, and an erase request stays set until BeginPaint, even if later calls don't ask for it.
void Invalidate(WindowRec& w, const RECT* rect, bool erase) {
  RECT client = ClientRectOf(w);
  RECT r = rect ? Intersect(*rect, client) : client;
  if (Empty(r)) return;
  w.invalidRect = w.invalid ? Union(w.invalidRect, r) : r;
  w.invalid = true;
  w.erase = w.erase || erase;
}

void MarkScreenDirty() { S().screenDirty = true; }

void ResizeScreen(int width, int height) {
  State& s = S();
  s.screenBacking = NewBacking(width, height, 0);
  // This plane refers to the same pixels as the backing, so what ComposeScreen draws is what the
  // backend is given.
  s.screen = s.screenBacking->plane;
  s.screenDirty = true;
}

void ComposeScreen() {
  State& s = S();
  if (!s.screenBacking) return;
  PixelPlane& screen = s.screenBacking->plane;
  std::fill(s.screenBacking->pixels.begin(), s.screenBacking->pixels.end(), 0u);
  RECT all{0, 0, screen.width, screen.height};
  // Drawn from first to last, so the last top-level window in the list ends up in front.
  for (HWND h : s.topLevels) {
    const WindowRec* w = Find(h);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    DrawTree(*w, POINT{w->rect.left, w->rect.top}, all, screen);
  }
}

void PresentIfDirty() {
  if (S().screenDirty) PresentNow();
}

}  // namespace wm

using namespace wm;

// Invalidate-later: the area is painted by a WM_PAINT when the queue has nothing else.
BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  if (!h) {
    // Every window, whole.
    WindowTable().ForEach([&](WindowRec& w) { Invalidate(w, nullptr, erase != FALSE); });
    return TRUE;
  }
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Invalidate(*w, rect, erase != FALSE);
  return TRUE;
}

namespace {

// Paints `h` if it is invalid, then its visible children, each after its parent. A paint may
// destroy windows, so records are looked up again after every message.
void PaintTree(HWND h, const RECT* update, UINT flags) {
  WindowRec* w = Find(h);
  if (!w) return;
  if (flags & RDW_INVALIDATE) Invalidate(*w, update, (flags & RDW_ERASE) != 0);
  if (w->invalid && (flags & RDW_UPDATENOW) && IsShownOnScreen(*w)) SendMessageW(h, WM_PAINT, 0, 0);
  if (!(flags & RDW_ALLCHILDREN)) return;
  w = Find(h);
  if (!w) return;
  // A copy, because handling WM_PAINT in a child may change the parent's list during the loop.
  const std::vector<HWND> children = w->children;
  for (HWND child : children) {
    const WindowRec* c = Find(child);
    // Children get a null area: with RDW_INVALIDATE they become invalid as a whole, even if the
    // parent was given only a part.
    if (c && (c->style & WS_VISIBLE)) PaintTree(child, nullptr, flags);
  }
}

}  // namespace

// Paint-now: the invalid area is painted before this returns, and the screen is presented.
BOOL UpdateWindow(HWND h) { return RedrawWindow(h, nullptr, nullptr, RDW_UPDATENOW); }

BOOL RedrawWindow(HWND h, const RECT* update, HRGN region, UINT flags) {
  if (!Find(h) || region) {
    SetLastError(region ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  PaintTree(h, update, flags);
  if (flags & RDW_UPDATENOW) PresentIfDirty();
  return TRUE;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  WindowRec* w = Find(h);
  if (!w || !ps) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  EnsureBacking(*w);
  RECT area = w->invalid ? w->invalidRect : RECT{0, 0, 0, 0};
  bool erase = w->erase;
  // Cleared before WM_ERASEBKGND is sent, so an invalidation made while painting is kept for
  // another paint.
  w->invalid = false;
  w->erase = false;
  int b = BorderWidth(*w);
  // The area moves from client to backing coordinates: with a border of 1, (0,0,50,20) becomes
  // (1,1,51,21). A window with nothing invalid gets an empty area.
  RECT clip{area.left + b, area.top + b, area.right + b, area.bottom + b};
  HDC dc = MakeDC(h, w->backing, clip, POINT{b, b}, false);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  ps->rcPaint = area;
  if (!dc) return nullptr;
  // While this is above 0, ReleaseDC doesn't present, which keeps half-painted frames off the
  // screen. EndPaint must follow to lower it.
  ++S().paintDepth;
  // fErase stays TRUE only if the window left the background unerased by returning 0.
  if (erase) ps->fErase = SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  State& s = S();
  if (!ps || !ps->hdc) return FALSE;
  auto it = s.dcs.find(ps->hdc);
  if (it == s.dcs.end()) return FALSE;
  GdiDeletePlaneDC(ps->hdc);
  s.dcs.erase(it);
  if (s.paintDepth > 0) --s.paintDepth;
  // Only marked: the frame is shown by a later PresentIfDirty, so several paints can share one
  // presentation.
  MarkScreenDirty();
  return TRUE;
}

HDC GetDC(HWND h) {
  State& s = S();
  if (!h) {
    if (!s.screenBacking) return nullptr;
    return MakeDC(nullptr, s.screenBacking, RECT{0, 0, s.screen.width, s.screen.height}, POINT{0, 0}, true);
  }
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  EnsureBacking(*w);
  int b = BorderWidth(*w);
  RECT client = ClientRectOf(*w);
  // The clip is the whole client area, children included; they have their own backings and are
  // composed on top afterwards.
  return MakeDC(h, w->backing, RECT{b, b, client.right + b, client.bottom + b}, POINT{b, b}, true);
}

int ReleaseDC(HWND, HDC dc) {
  State& s = S();
  auto it = s.dcs.find(dc);
  if (it == s.dcs.end()) return 0;
  // What is needed from the record is read before the erase below makes the iterator invalid.
  bool screen = it->second.window == nullptr;
  bool fromGetDC = it->second.fromGetDC;
  WindowRec* w = Find(it->second.window);
  bool shown = w && IsShownOnScreen(*w);
  GdiDeletePlaneDC(dc);
  s.dcs.erase(it);
  if (screen) {
    // Drawn straight onto the screen: shown as it is until the next composition.
    if (s.paintDepth == 0 && s.backend) s.backend->present(s.screen);
    return 1;
  }
  if (!shown) return 1;
  MarkScreenDirty();
  // A frame drawn outside painting (a slide) is shown at once.
  if (fromGetDC && s.paintDepth == 0) PresentNow();
  return 1;
}
