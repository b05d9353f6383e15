#pragma once
// Drawing helpers that work on any device context: bitmaps with a transparent colour, icons,
// the rounded gradient of highlighted cells, text cut with an ellipsis.

#include "platform/win32.h"

// The caller owns the copy.
HBITMAP CopyBitmap(HBITMAP source);
void DrawBitmapTransparent(HDC dc, HBITMAP source, int x, int y, int width, int height, COLORREF transparent);
void BlitBitmap(HDC dc, HBITMAP source, int x, int y, int width, int height);
void DrawIconTransparent(HDC dc, HICON icon, int x, int y, int width, int height, int iconWidth, int iconHeight);
void DrawGradientRoundRect(HDC dc, const RECT& r, int radius, COLORREF edgeColor, COLORREF middleColor);
void DrawTextEllipsisDC(HDC dc, const RECT& r, const WCHAR* text, COLORREF color, int bkMode, COLORREF bkColor,
                        UINT format, HFONT font);
void DrawTextEllipsisDCAt(HDC dc, int x, int y, int width, int height, const WCHAR* text, COLORREF color, int bkMode,
                          COLORREF bkColor, UINT format, HFONT font);
