#pragma once
// Window points to screen pixels. On a high-density desktop the window has a size in the
// desktop's units (points) and a drawable with more pixels; pointer and touch positions arrive
// in points, while the window system draws and hit-tests in pixels.

#include <cmath>

struct WindowScale {
  double x = 1.0;
  double y = 1.0;

  // From the window's size in points and its drawable's size in pixels; 1 on an axis where
  // either size is unknown.
  static WindowScale Of(int pointsWidth, int pointsHeight, int pixelsWidth, int pixelsHeight) {
    WindowScale s;
    if (pointsWidth > 0 && pixelsWidth > 0) s.x = static_cast<double>(pixelsWidth) / pointsWidth;
    if (pointsHeight > 0 && pixelsHeight > 0) s.y = static_cast<double>(pixelsHeight) / pointsHeight;
    return s;
  }

  // The pixel a point starts at: the top-left one of the block of pixels it covers.
  int PixelX(double pointX) const { return static_cast<int>(std::floor(pointX * x)); }
  int PixelY(double pointY) const { return static_cast<int>(std::floor(pointY * y)); }
  // The point a pixel lies in, for telling the desktop where something is.
  int PointX(int pixelX) const { return static_cast<int>(std::floor(pixelX / x)); }
  int PointY(int pixelY) const { return static_cast<int>(std::floor(pixelY / y)); }
};
