/*
 * Decodes a picture file into a bitmap and draws it stretched or blended. LoadFromFile keeps the
 * bitmap selected in memoryDC, which is made on the first load and reused for later ones, and both
 * drawing methods read the picture from these members. A placeholder takes the bitmap's place in
 * the DC while a picture is being replaced, so a load has to swap the two in the right order.
 * Blending works on two 24-bit copies in memory and writes the finished result back to the target.
 */
#include "gfx/Image.h"

#include <algorithm>
#include <cstring>

#include "gfx/MemoryDC.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"

namespace {

// A picture cannot have this very colour keyed out, since DrawBlended takes it as the request to
// blend everything.
constexpr COLORREF kBlendEveryPixel = 0xC0C0C0;

// Hands the decoder its next piece of the file, whose handle travels in lParam. A failed read
// returns 0, just as the end of the file does.
DWORD ReadFromFile(LPSTR buffer, DWORD count, LPARAM lParam) {
  HANDLE file = reinterpret_cast<HANDLE>(lParam);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD read = 0;
  if (!ReadFile(file, buffer, count, &read, nullptr)) return 0;
  return read;
}

void IgnoreProgress(IImageRender*, BOOL, LPARAM) {}

// A bitmap for the memory DC to hold while no picture is loaded.
HBITMAP Placeholder(HDC dc) {
  return CreateCompatibleBitmap(dc, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
}

}  // namespace

CImage::CImage() : sourceName(u"") {}

CImage::~CImage() {
  // The DC first, then the bitmap; whatever else the DC held (the placeholder) goes too.
  HGDIOBJ held = memoryDC ? GetCurrentObject(memoryDC, OBJ_BITMAP) : nullptr;
  if (memoryDC) DeleteDC(memoryDC);
  if (bitmap) DeleteObject(bitmap);
  // With a picture loaded, held is the bitmap deleted just above and must not be deleted twice.
  if (held && held != bitmap) DeleteObject(held);
}

bool CImage::LoadFromFile(HDC dc, const WCHAR* path) {
  if (bitmap) {
    // The file is not read again here, even if it has changed on disk. After a failed decode
    // bitmap is null, so the same path is tried anew.
    if (sourceName.GetLength() > 0 && sourceName.Equals(path)) return true;
    // The picture is selected into memoryDC: put a placeholder in its place so that it can go.
    HBITMAP placeholder = Placeholder(dc);
    if (placeholder) SelectObject(memoryDC, placeholder);
    DeleteObject(bitmap);
    bitmap = nullptr;
    width = height = 0;
  }
  if (!memoryDC) {
    memoryDC = CreateCompatibleDC(dc);
    if (!memoryDC) return false;
    HBITMAP placeholder = Placeholder(dc);
    if (placeholder) SelectObject(memoryDC, placeholder);
  }
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;

  BYTE buffer[1024] = {};
  DecompressImageInfo info{};
  info.dwSize = 60;
  info.pbBuffer = buffer;
  info.dwBufferMax = sizeof buffer;
  info.dwBufferCurrent = 0;
  // The decoder stores its handle straight into the member, which is null at this point. Success
  // is judged by that handle below, not by the call's return value.
  info.phBM = &bitmap;
  info.ppImageRender = nullptr;
  info.iBitDepth = GetDeviceCaps(dc, BITSPIXEL);
  info.lParam = reinterpret_cast<LPARAM>(file);
  info.hdc = memoryDC;
  info.iScale = 100;
  info.iMaxWidth = 10000;
  info.iMaxHeight = 10000;
  info.pfnGetData = ReadFromFile;
  info.pfnImageProgress = IgnoreProgress;
  info.crTransparentOverride = 0xFFFFFFFF;
  DecompressImageIndirect(&info);
  CloseHandle(file);

  if (bitmap) {
    HGDIOBJ previous = SelectObject(memoryDC, bitmap);
    // What the picture replaced is the placeholder, which nothing else refers to any more.
    if (previous) DeleteObject(previous);
  }
  BITMAP bm{};
  if (bitmap && GetObjectW(bitmap, sizeof bm, &bm) == sizeof bm) {
    width = bm.bmWidth;
    height = bm.bmHeight;
  } else {
    width = height = 0;
  }
  sourceName.Assign(path);
  return true;
}

int CImage::DrawStretched(HDC target, int x, int y, int w, int h) {
  // Both sides must be -1 to get the picture's own size; DrawBlended replaces each side
  // separately.
  if (w == -1 && h == -1)
    BitBlt(target, x, y, width, height, memoryDC, 0, 0, SRCCOPY);
  else
    StretchBlt(target, x, y, w, h, memoryDC, 0, 0, width, height, SRCCOPY);
  return 1;
}

int CImage::DrawBlended(HDC target, int x, int y, int opacity, int w, int h, COLORREF key) {
  if (!bitmap) return 1;
  if (w == -1) w = width;
  if (h == -1) h = height;
  if (w <= 0 || h <= 0) return 1;
  // Outside 0..100 the blend would overflow its bytes.
  opacity = std::clamp(opacity, 0, 100);

  const CMemoryDC backgroundDC(target, 0, 0);
  const CMemoryDC pictureDC(target, 0, 0);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  // Three bytes per pixel whatever the target's depth, so the loop below can blend byte by byte.
  // Both sections have the same layout, so equal offsets mean the same pixel.
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  void* backgroundBits = nullptr;
  void* pictureBits = nullptr;
  const COwnedBitmap background(CreateDIBSection(backgroundDC, &bi, DIB_RGB_COLORS, &backgroundBits, nullptr, 0));
  const COwnedBitmap picture(CreateDIBSection(pictureDC, &bi, DIB_RGB_COLORS, &pictureBits, nullptr, 0));
  if (background && picture && backgroundBits && pictureBits) {
    const CSelectScope backgroundScope(backgroundDC, background);
    const CSelectScope pictureScope(pictureDC, picture);
    BitBlt(backgroundDC, 0, 0, w, h, target, x, y, SRCCOPY);
    if (key == kBlendEveryPixel) {
      StretchBlt(pictureDC, 0, 0, w, h, memoryDC, 0, 0, width, height, SRCCOPY);
    } else {
      // Starting from the target's own pixels means that keyed pixels are later blended with
      // themselves and so keep their colour, apart from rounding.
      BitBlt(pictureDC, 0, 0, w, h, target, x, y, SRCCOPY);
      TransparentImage(pictureDC, 0, 0, w, h, bitmap, 0, 0, width, height, key);
    }
    // Each product is divided on its own, so the two tables give exactly the per-byte formula.
    BYTE picturePart[256], backgroundPart[256];
    // At opacity 40 a picture byte of 200 gives 80 and a background byte of 100 gives 60, together
    // 140. Both parts round down, so the sum cannot pass 255.
    for (int v = 0; v < 256; ++v) {
      picturePart[v] = static_cast<BYTE>(v * opacity / 100);
      backgroundPart[v] = static_cast<BYTE>(v * (100 - opacity) / 100);
    }
    // DIB rows are padded to four bytes: w = 5 uses 15 bytes and takes 16. The inner loop stops at
    // w * 3 and leaves the padding alone.
    const size_t rowBytes = ((static_cast<size_t>(w) * 24 + 31) / 32) * 4;
    BYTE* dst = static_cast<BYTE*>(backgroundBits);
    const BYTE* src = static_cast<const BYTE*>(pictureBits);
    for (int row = 0; row < h; ++row) {
      BYTE* d = dst + row * rowBytes;
      const BYTE* s = src + row * rowBytes;
      for (int i = 0; i < w * 3; ++i) d[i] = static_cast<BYTE>(picturePart[s[i]] + backgroundPart[d[i]]);
    }
    BitBlt(target, x, y, w, h, backgroundDC, 0, 0, SRCCOPY);
  }
  return 1;
}
