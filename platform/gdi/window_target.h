#pragma once
// The seam between the window system and the drawing layer: a window's backing picture is a
// plane of 32-bit pixels owned by the window system; the drawing layer makes device contexts
// that draw into it. Nothing outside platform/ uses this header.

#include <cstdint>

#include "platform/types.h"

// 0x00RRGGBB per pixel, rows top-down, `stride` pixels apart.
struct PixelPlane {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// A DC drawing into `plane`: logical (0, 0) lies at `origin` of the plane and every pixel
// outside `clip` (plane coordinates) is left alone. The plane must outlive the DC.
HDC GdiCreatePlaneDC(PixelPlane* plane, const RECT& clip, POINT origin);
void GdiDeletePlaneDC(HDC dc);
// How the drawing layer learns the screen's size (GetDeviceCaps HORZRES/VERTRES, the scale of
// icons): it asks the window system, which owns the screen and installs its query while it
// runs. Without a query the screen is 0 x 0. Returns the query installed before.
using ScreenSizeQuery = SIZE (*)();
ScreenSizeQuery GdiSetScreenSizeQuery(ScreenSizeQuery query);
