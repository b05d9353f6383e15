#pragma once
// CSurface: the off-screen picture every window composes in before one block transfer to the
// screen, with a pen and brush kept by colour and made only when a drawing call needs them.

#include "platform/win32.h"

// Whether a drawing starts from the background colour or on the picture left by the last one.
enum class SurfaceStart { onLastPicture, cleared };
// Whether the end of a drawing keeps the bitmap and memory DC for the next, or deletes them.
enum class SurfaceEnd { keep, destroy };
// A rectangle's outline in the pen, or the outline with the brush inside.
enum class RectFill { outline, filled };

class CSurface {
 public:
  CSurface();
  virtual ~CSurface();
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  // Binding, once after construction.
  int BindToWindow(HWND window, COLORREF background);
  int BindToDC(HWND window, HDC target, COLORREF background);

  // BeginDraw/EndDraw hold the window DC from begin to end; BeginOffscreen/EndOffscreen compose
  // a picture that is only kept.
  int BeginDraw(SurfaceStart start);
  void EndDraw(SurfaceEnd end);
  int BeginOffscreen(SurfaceStart start);
  void EndOffscreen(SurfaceEnd end);
  void Present();
  void PresentToWindow();

  HDC GetMemoryDC() const { return memoryDC; }
  int GetWidth() const { return rect.right - rect.left; }
  int GetHeight() const { return rect.bottom - rect.top; }
  HBITMAP GetBitmap() const { return bitmap; }

  void SetPenColor(COLORREF color);
  void SetBrushColor(COLORREF color);
  void SetPenStyle(int style);
  void SetPenWidth(short width);

  void Fill(COLORREF color);
  void ClearToBackground();
  void DrawLine(int x1, int y1, int x2, int y2);
  void DrawRect(int left, int top, int right, int bottom, RectFill fill);
  void DrawRect(const RECT& r, RectFill fill);
  void DrawPolygon(const POINT* points, int count);
  void DrawPolyline(const POINT* points, int count);
  void DrawBitmap(HBITMAP source, int x, int y, int width, int height, COLORREF transparent);
  void DrawText(const RECT& r, const WCHAR* text, COLORREF color, int bkMode, COLORREF bkColor, UINT format,
                HFONT font);
  void DrawTextAt(int x, int y, int width, int height, const WCHAR* text, COLORREF color, int bkMode, COLORREF bkColor,
                  UINT format, HFONT font);
  void DrawTextEllipsis(const RECT& r, const WCHAR* text, COLORREF color, int bkMode, COLORREF bkColor, UINT format,
                        HFONT font);
  void DrawChar(const RECT& r, WCHAR ch, COLORREF color, int bkMode, COLORREF bkColor, UINT format, HFONT font);
  void DrawIcon(int x, int y, HICON icon);

  // Fields, in their documented order; owners read and set some of them directly.
  RECT rect{};
  HDC memoryDC = nullptr;
  HDC targetDC = nullptr;
  int ownsTargetDC = 1;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ savedBitmap = nullptr;
  HGDIOBJ savedPen = nullptr;
  HGDIOBJ savedBrush = nullptr;
  HGDIOBJ penBeforeOwn = nullptr;
  HGDIOBJ brushBeforeOwn = nullptr;
  HWND window = nullptr;
  COLORREF penColor = 0;
  COLORREF brushColor = 0;
  COLORREF backgroundColor = 0;
  int penStyle = PS_SOLID;
  int penWidth = 1;
  int penDirty = 0;
  int brushDirty = 0;
  int released = 1;
  HBRUSH backgroundBrush = nullptr;

 private:
  void UsePen();
  void UseBrush();
  void ReleasePen(bool always);
  void ReleaseBrush(bool always);
  void RestoreObjects();
  void ResetSettings();
  int Begin(bool clear, bool keepTarget);
  void DrawTextRun(const RECT& r, const WCHAR* text, int count, COLORREF color, int bkMode, COLORREF bkColor,
                   UINT format, HFONT font);
};
