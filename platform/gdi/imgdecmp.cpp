// Picture decoding for DecompressImageInfo callers: the file's bytes come through the caller's
// callback, the format's own header is checked against the size limits before anything is
// decoded, GIF is decoded here and the other formats by SDL2_image, into a 32-bit bitmap.

#include "platform/gdi/imgdecmp.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/gif.h"
#include "platform/gdi/objects.h"

using namespace gdi;

namespace {

// DecompressImageIndirect collects the whole file through the caller's callback, has HeaderSize
// read the announced dimensions, and goes on only if WithinLimits accepts them. DecodeGif or
// DecodeWithSdl then fills an ArgbPicture, whose size is checked again because a decoder may yield
// other dimensions than the header announced. Last, the picture is scaled and blended over a
// background colour into a new bitmap.
constexpr int64_t kMaxSide = 16384;
constexpr int64_t kMaxDecodedBytes = int64_t(64) << 20;
constexpr size_t kMaxFileBytes = size_t(64) << 20;

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

uint32_t Be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
}

// The size the format's header announces; false for formats that are not decoded here and for
// headers that end too soon.
bool HeaderSize(const std::vector<uint8_t>& d, int64_t* width, int64_t* height) {
  const size_t n = d.size();
  const uint8_t* p = d.data();
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 24 && std::equal(kPng, kPng + 8, p)) {
    // Every chunk must lie inside the file, IHDR first and IEND last: libpng would otherwise
    // spend minutes checksumming a chunk that claims gigabytes.
    size_t i = 8;
    bool first = true;
    while (true) {
      // A chunk takes 12 bytes besides its data: length, type and checksum. Both checks keep i at
      // or below n, so n - i cannot wrap around.
      if (n - i < 12) return false;
      const size_t length = Be32(p + i);
      if (length > n - i - 12) return false;
      const uint8_t* type = p + i + 4;
      if (first && std::memcmp(type, "IHDR", 4) != 0) return false;
      first = false;
      if (std::memcmp(type, "IEND", 4) == 0) break;
      i += 12 + length;
    }
    *width = Be32(p + 16);
    *height = Be32(p + 20);
    return true;
  }
  if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
    // The info header's own size tells the variants apart: the 12-byte one has 16-bit dimensions,
    // the others are read as signed 32-bit.
    const uint32_t header = static_cast<uint32_t>(Le32(p + 14));
    if (header == 12) {
      *width = Le16(p + 18);
      *height = Le16(p + 20);
    } else {
      *width = Le32(p + 18);
      // A negative height marks rows stored top-down. Negating in 64 bits also works for the
      // smallest 32-bit value; a negative width is left for WithinLimits to refuse.
      const int64_t h = Le32(p + 22);
      *height = h < 0 ? -h : h;
    }
    return true;
  }
  if (n >= 13 && p[0] == 'G' && p[1] == 'I' && p[2] == 'F') {
    // The first frame's own size is what gets decoded; walk to its image descriptor.
    size_t i = 13;
    // Skips the global palette, three bytes per entry: low bits of 7 give 3 << 8 = 768 bytes.
    if (p[10] & 0x80) i += 3u << ((p[10] & 7) + 1);
    while (i < n) {
      if (p[i] == 0x2C) {
        // The last byte read below is p[i + 8]. The larger of screen and frame size is reported,
        // so the limits cover both.
        if (i + 9 > n) return false;
        *width = std::max<int64_t>(Le16(p + 6), Le16(p + i + 5));
        *height = std::max<int64_t>(Le16(p + 8), Le16(p + i + 7));
        return true;
      }
      // Only extension blocks may come before the image descriptor. Their data is a chain of
      // length-prefixed sub-blocks ended by a zero length, which the increment after the loop
      // steps over.
      if (p[i] != 0x21 || i + 2 > n) return false;
      i += 2;
      while (i < n && p[i]) i += p[i] + 1u;
      ++i;
    }
    return false;
  }
  if (n >= 30 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0) {
    // The RIFF size leaves out the first 8 bytes of the file.
    if (static_cast<uint32_t>(Le32(p + 4)) > n - 8) return false;  // truncated
    const uint8_t* chunk = p + 12;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
      *width = Le16(p + 26) & 0x3FFF;
      *height = Le16(p + 28) & 0x3FFF;
    } else if (std::memcmp(chunk, "VP8L", 4) == 0) {
      // Width and height are packed as 14-bit values, each stored less one, after a signature byte
      // at offset 20: a field of 99 means 100 pixels.
      const uint32_t bits = static_cast<uint32_t>(Le32(p + 21));
      *width = (bits & 0x3FFF) + 1;
      *height = ((bits >> 14) & 0x3FFF) + 1;
    } else if (std::memcmp(chunk, "VP8X", 4) == 0) {
      *width = (p[24] | (p[25] << 8) | (p[26] << 16)) + 1;
      *height = (p[27] | (p[28] << 8) | (p[29] << 16)) + 1;
    } else {
      return false;
    }
    return true;
  }
  if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8) {
    size_t i = 2;
    while (i + 4 <= n) {
      if (p[i] != 0xFF) return false;
      const uint8_t marker = p[i + 1];
      // A marker may be preceded by extra 0xFF fill bytes, so move on by one and look again.
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      // These markers stand alone, with no length field after them.
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
        i += 2;
        continue;
      }
      const size_t length = Be16(p + i + 2);
      // Frame headers carry the dimensions, height first. C4, C8 and CC lie in the same range but
      // are not frame headers.
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        if (i + 9 > n) return false;
        *height = Be16(p + i + 5);
        *width = Be16(p + i + 7);
        return true;
      }
      // The length counts its own two bytes, so a smaller value is malformed.
      if (length < 2) return false;
      i += 2 + length;
    }
    return false;
  }
  return false;
}

// Both sides must be positive and at most kMaxSide, so the product cannot overflow. 16384 x 1024
// at 4 bytes a pixel is exactly 64 MB and still passes.
bool WithinLimits(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height * 4 <= kMaxDecodedBytes;
}

// BMP, JPEG, PNG and WebP through SDL2_image, as straight-alpha ARGB.
bool DecodeWithSdl(const std::vector<uint8_t>& data, ArgbPicture* out) {
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (!rw) return false;
  // The second argument makes SDL2_image close the stream, also when loading fails.
  SurfacePtr decoded(IMG_Load_RW(rw, 1));
  if (!decoded || !WithinLimits(decoded->w, decoded->h)) return false;
  SurfacePtr argb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) return false;
  out->width = argb->w;
  out->height = argb->h;
  out->pixels.resize(static_cast<size_t>(argb->w) * argb->h);
  // Rows are copied one at a time because the surface's pitch may be larger than width * 4.
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&out->pixels[static_cast<size_t>(y) * argb->w],
                static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch,
                static_cast<size_t>(argb->w) * 4);
  return true;
}

}  // namespace

// On success the new bitmap stays in the object table until the caller deletes it with
// DeleteObject. On a failure past the argument check, *phBM stays null.
HRESULT DecompressImageIndirect(DecompressImageInfo* info) {
  if (!info || !info->phBM || !info->pfnGetData) return E_INVALIDARG;
  *info->phBM = nullptr;
  if (info->ppImageRender) *info->ppImageRender = nullptr;

  std::vector<uint8_t> local;
  BYTE* buffer = info->pbBuffer;
  DWORD bufferMax = info->dwBufferMax;
  // Without a usable buffer from the caller, reads go through a local one of 4096 bytes.
  if (!buffer || bufferMax == 0) {
    local.resize(4096);
    buffer = local.data();
    bufferMax = static_cast<DWORD>(local.size());
  }
  std::vector<uint8_t> data;
  while (true) {
    DWORD got = info->pfnGetData(reinterpret_cast<LPSTR>(buffer), bufferMax, info->lParam);
    if (got == 0) break;
    // A count above the buffer's size is cut down, so the insert below never reads past its end.
    got = std::min(got, bufferMax);
    if (data.size() + got > kMaxFileBytes) return E_FAIL;
    data.insert(data.end(), buffer, buffer + got);
  }

  int64_t width = 0, height = 0;
  if (!HeaderSize(data, &width, &height) || !WithinLimits(width, height)) return E_FAIL;

  ArgbPicture picture;
  // The data is not empty here, as HeaderSize accepts nothing that short, and GIF is the only
  // format it accepts that starts with 'G'.
  if (data[0] == 'G') {
    if (!DecodeGif(data.data(), data.size(), kMaxDecodedBytes / 4, &picture)) return E_FAIL;
  } else if (!DecodeWithSdl(data, &picture)) {
    return E_FAIL;
  }
  if (!WithinLimits(picture.width, picture.height)) return E_FAIL;

  int w = picture.width, h = picture.height;
  // Zero, negative and 100 percent leave the size alone. The floor of 1 matters for small
  // pictures: 3 pixels at 25 percent would otherwise become 0.
  if (info->iScale > 0 && info->iScale != 100) {
    w = static_cast<int>(std::max<int64_t>(1, int64_t(w) * info->iScale / 100));
    h = static_cast<int>(std::max<int64_t>(1, int64_t(h) * info->iScale / 100));
  }
  if ((info->iMaxWidth > 0 && w > info->iMaxWidth) || (info->iMaxHeight > 0 && h > info->iMaxHeight)) {
    // The smaller factor is used for both sides: 400x200 with both limits at 200 gives factors 0.5
    // and 1.0, so the result is 200x100. A limit of zero or less does not count.
    const double fx = info->iMaxWidth > 0 ? double(info->iMaxWidth) / w : 1.0;
    const double fy = info->iMaxHeight > 0 ? double(info->iMaxHeight) / h : 1.0;
    const double f = std::min(fx, fy);
    w = std::max(1, static_cast<int>(w * f));
    h = std::max(1, static_cast<int>(h * f));
  }
  // iScale can enlarge a picture that was within the limits before.
  if (!WithinLimits(w, h)) return E_FAIL;

  HBITMAP result = CreateCompatibleBitmap(info->hdc, w, h);
  Bitmap* bitmap = LookupAs<Bitmap>(result, Kind::bitmap);
  if (!bitmap) return E_FAIL;
  const uint32_t behind = info->crTransparentOverride == 0xFFFFFFFF ? 0xFFFFFF : ToRgb(info->crTransparentOverride);
  const Canvas canvas = bitmap->GetCanvas();
  for (int y = 0; y < h; ++y) {
    // Picks the nearest source row without smoothing: with 5 source rows and 2 target rows, target
    // row 1 reads source row 5 / 2 = 2.
    const uint32_t* row = &picture.pixels[static_cast<size_t>(int64_t(y) * picture.height / h) * picture.width];
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[static_cast<int>(int64_t(x) * picture.width / w)];
      // The background goes in first, because the picture's pixel is then blended over it by its
      // alpha.
      canvas.Set(x, y, behind);
      BlendPixel(canvas, x, y, p & 0xFFFFFF, p >> 24);
    }
  }
  *info->phBM = result;
  // Progress is reported just once, after the bitmap has been handed over, with no render object.
  if (info->pfnImageProgress) info->pfnImageProgress(nullptr, TRUE, info->lParam);
  return S_OK;
}
