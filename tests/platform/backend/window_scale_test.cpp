// Window points to screen pixels: a point lands on the first pixel of the block it covers, a
// pixel is told to the desktop as the point it lies in, and an unknown size scales nothing.

#include "platform/backend/WindowScale.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowScale, PointsAndPixelsRoundDownOnEachAxis) {
  const struct {
    const char* name;
    WindowScale scale;
    int point, pixelX, pixelY;  // PixelX and PixelY of the point
    int pixel, pointX, pointY;  // PointX and PointY of the pixel
  } cases[] = {
      {"no scale", WindowScale::Of(240, 320, 240, 320), 7, 7, 7, 7, 7, 7},
      {"twice the density", WindowScale::Of(240, 320, 480, 640), 7, 14, 14, 15, 7, 7},
      // 1.5: point 3 covers pixels 4.5 to 6, so it starts on pixel 4; pixel 5 lies in point 3.
      {"one and a half, x only", WindowScale::Of(200, 100, 300, 100), 3, 4, 3, 5, 3, 5},
      {"unknown point width", WindowScale::Of(0, 100, 300, 200), 3, 3, 6, 5, 5, 2},
      {"unknown pixel height", WindowScale::Of(100, 100, 200, 0), 3, 6, 3, 5, 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.scale.PixelX(c.point), c.pixelX);
    EXPECT_EQ(c.scale.PixelY(c.point), c.pixelY);
    EXPECT_EQ(c.scale.PointX(c.pixel), c.pointX);
    EXPECT_EQ(c.scale.PointY(c.pixel), c.pointY);
  }
}

}  // namespace
