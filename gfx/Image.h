#pragma once
// CImage: a picture decoded from a file into a bitmap, drawn stretched or blended at an
// opacity over what a DC already shows.

#include "gfx/VOString.h"
#include "platform/win32.h"

class CImage {
 public:
  CImage();
  virtual ~CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // `dc` may be null for the screen. Loading the path already loaded (any letter case) is a
  // no-op. False when the file cannot be opened; a file that does not decode leaves IsLoaded
  // false.
  bool LoadFromFile(HDC dc, const WCHAR* path);
  bool IsLoaded() const { return bitmap != nullptr; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }

  // (-1, -1): the picture's own size at (x, y); otherwise stretched to exactly that size.
  int DrawStretched(HDC target, int x, int y, int width, int height);
  // Blends the picture scaled to width x height over the target at `opacity` percent; a width
  // or height of -1 takes the picture's own. Picture pixels of colour `key` keep the target,
  // except for the key 0xC0C0C0, which blends every pixel.
  int DrawBlended(HDC target, int x, int y, int opacity, int width, int height, COLORREF key);

  CVOString sourceName;
  int height = 0;
  int width = 0;
  HDC memoryDC = nullptr;
  HBITMAP bitmap = nullptr;
};
