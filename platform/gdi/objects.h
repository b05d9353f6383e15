#pragma once
// Internal to the drawing layer: the object table behind every GDI handle, the objects
// themselves and the state of a device context. Nothing outside platform/gdi includes this.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/window_target.h"

namespace gdi {

enum class Kind : uint8_t { none, bitmap, pen, brush, font, dc, icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  int selectedCount = 0;  // DCs (and saved DC states) that hold this object
  void* handle = nullptr;
};

struct Dc;

// Pixels: 32-bit 0x00RRGGBB top-down for ordinary bitmaps; DIB sections keep the caller's
// layout (24 or 32 bits, bottom-up unless the height was negative, rows padded to 4 bytes).
struct Bitmap : Object {
  Bitmap() : Object(Kind::bitmap) {}
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  bool dib = false;
  bool topDown = true;
  int rowBytes = 0;
  std::vector<uint8_t> memory;
  Canvas GetCanvas();
};

struct Pen : Object {
  Pen() : Object(Kind::pen) {}
  int style = PS_SOLID;
  int width = 1;
  uint32_t rgb = 0;
};

struct Brush : Object {
  Brush() : Object(Kind::brush) {}
  bool null = false;
  uint32_t rgb = 0;
};

struct FontImpl;
void DestroyFontImpl(FontImpl* impl);
struct Font : Object {
  Font() : Object(Kind::font) {}
  ~Font() override { DestroyFontImpl(impl); }
  LOGFONTW log{};
  FontImpl* impl = nullptr;  // resolved faces, made on first use
};

// Straight (not premultiplied) alpha in the top byte.
struct Icon : Object {
  Icon() : Object(Kind::icon) {}
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};

struct DcState {
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  Bitmap* bitmap = nullptr;
  uint32_t textColor = 0;       // COLORREF
  uint32_t bkColor = 0xFFFFFF;  // COLORREF
  int bkMode = OPAQUE;
  POINT position{0, 0};
  bool hasClip = false;
  RECT clip{};  // logical coordinates, when hasClip
};

struct Dc : Object {
  Dc() : Object(Kind::dc) {}
  ~Dc() override;
  PixelPlane* plane = nullptr;  // window DC; otherwise a memory DC drawing into `state.bitmap`
  RECT planeClip{};
  POINT origin{0, 0};
  Bitmap* defaultBitmap = nullptr;  // 1 x 1, in the table, selected while no other bitmap is
  DcState state;
  std::vector<DcState> saved;
};

// A resolved drawing target: pixels, the logical origin inside them and the clip in canvas
// coordinates (already limited to the canvas).
struct Target {
  Canvas canvas;
  int ox = 0;
  int oy = 0;
  IRect clip;
  bool Empty() const { return clip.Empty(); }
};

HGDIOBJ Insert(std::unique_ptr<Object> object);
Object* Lookup(const void* handle);
template <typename T>
T* LookupAs(const void* handle, Kind kind) {
  Object* o = Lookup(handle);
  return (o && o->kind == kind) ? static_cast<T*>(o) : nullptr;
}
inline Dc* LookupDc(HDC dc) { return LookupAs<Dc>(dc, Kind::dc); }
void Erase(const void* handle);
inline HGDIOBJ HandleOf(const Object* object) { return object ? object->handle : nullptr; }

Target Resolve(Dc* dc);
// The canvas a blit reads from: a DC's pixels or a bitmap's, in source logical coordinates.
bool SourceOf(HANDLE source, Target* out);

inline uint32_t ToRgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ToColorref(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// The screen's size as the window system reports it; 0 x 0 without one.
SIZE ScreenSize();
int LiveObjects();

// Icons made by the resource layer and by tests.
HICON CreateIconFromArgb(int width, int height, const uint32_t* argb);

}  // namespace gdi
