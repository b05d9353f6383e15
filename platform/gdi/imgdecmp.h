#pragma once
// The image decompression library: DecompressImageIndirect reads a picture file through the
// caller's callback and decodes it into a bitmap. BMP, GIF, JPEG, PNG and WebP decode;
// pictures over 16384 pixels on a side or 64 MB decoded are refused.

#include "platform/types.h"

struct IImageRender;

// Returns the number of bytes copied into `buffer`, 0 at the end or on failure.
using GETDATAFUNC = DWORD (*)(LPSTR buffer, DWORD bufferMax, LPARAM lParam);
using PROGRESSFUNC = void (*)(IImageRender* render, BOOL complete, LPARAM lParam);

struct DecompressImageInfo {
  DWORD dwSize;                  // size of the record as the caller knows it
  BYTE* pbBuffer;                // the caller's read buffer, handed to pfnGetData
  DWORD dwBufferMax;             // its size in bytes
  DWORD dwBufferCurrent;         // bytes in it; unused here
  HBITMAP* phBM;                 // receives the decoded bitmap (null on failure)
  IImageRender** ppImageRender;  // progressive rendering; not supported, set to null
  int iBitDepth;                 // depth of the bitmap wanted; bitmaps here are always 32-bit
  LPARAM lParam;                 // handed to the callbacks
  HDC hdc;                       // DC the bitmap is made compatible with
  int iScale;                    // percent of the picture's own size (100: as it is)
  int iMaxWidth;                 // the picture is scaled down to fit these, keeping its proportions
  int iMaxHeight;
  GETDATAFUNC pfnGetData;
  PROGRESSFUNC pfnImageProgress;
  COLORREF crTransparentOverride;  // colour for transparent pixels; 0xFFFFFFFF: white behind them
};

HRESULT DecompressImageIndirect(DecompressImageInfo* info);
