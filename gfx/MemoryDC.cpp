/*
 * Pairs a memory DC with its bitmap and selects the DC's original bitmap back before deleting,
 * since GDI will not delete a bitmap still selected.
 */
#include "gfx/MemoryDC.h"

CMemoryDC::CMemoryDC(HDC compatible, int w, int h) : width(w), height(h) {
  dc = CreateCompatibleDC(compatible);
  if (!dc || width <= 0 || height <= 0) return;
  bitmap = CreateCompatibleBitmap(compatible ? compatible : dc, width, height);
  if (!bitmap) {
    DeleteDC(dc);
    dc = nullptr;
    return;
  }
  previousBitmap = SelectObject(dc, bitmap);
}

CMemoryDC::~CMemoryDC() {
  if (!dc) return;
  if (previousBitmap) SelectObject(dc, previousBitmap);
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(dc);
}
