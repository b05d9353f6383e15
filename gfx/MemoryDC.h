#pragma once
// CMemoryDC: a memory device context with a bitmap of its own selected for its life, the
// off-screen picture of one drawing pass. Both are deleted when it goes.

#include "platform/win32.h"

class CMemoryDC {
 public:
  // A DC compatible with `compatible` (the screen when null) and a bitmap of width x height
  // compatible with it; 0 x 0 makes a DC without a bitmap, enough for measuring text.
  CMemoryDC(HDC compatible, int width, int height);
  ~CMemoryDC();
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

  // Null when the DC or its bitmap could not be made.
  HDC Get() const { return dc; }
  operator HDC() const { return dc; }  // NOLINT: implicit on purpose, passes to drawing calls
  HBITMAP GetBitmap() const { return bitmap; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }

 private:
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  int width;
  int height;
};
