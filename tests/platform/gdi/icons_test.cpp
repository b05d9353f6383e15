// The program's icon resources: every id loads at the whole scale of the screen's upright size
// (240 pixels: 1x, 480: 2x, 720: 3x, at most 4x), and draws at its own size with a transparent
// surround.

#include <gtest/gtest.h>

#include "platform/gdi/window_target.h"
#include "tests/platform/gdi/GdiFixture.h"

using namespace gdi_test;

namespace {

SIZE IconSize(HICON icon) {
  ICONINFO info{};
  EXPECT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return {bm.bmWidth, bm.bmHeight};
}

TEST(Icons, EveryResourceLoadsAtTheScaleOfTheScreen) {
  struct Case {
    int screenWidth;
    int screenHeight;
    int scale;
  };
  for (const Case& c : {Case{240, 320, 1}, Case{320, 240, 1}, Case{479, 640, 1}, Case{480, 640, 2},
                        Case{800, 480, 2}, Case{600, 1024, 2}, Case{720, 1440, 3}, Case{1366, 768, 3},
                        Case{1920, 1080, 4}, Case{3840, 2160, 4}}) {
    ScopedScreenSize screen(c.screenWidth, c.screenHeight);
    for (int id : {104, 107, 108, 109, 110, 111, 112}) {
      HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(id));
      ASSERT_NE(icon, nullptr) << id;
      const int side = (id == 104 ? 48 : 16) * c.scale;
      const SIZE s = IconSize(icon);
      EXPECT_EQ(s.cx, side) << id << " at " << c.screenWidth << "x" << c.screenHeight;
      EXPECT_EQ(s.cy, side) << id << " at " << c.screenWidth << "x" << c.screenHeight;
      EXPECT_TRUE(DestroyIcon(icon));
    }
    HICON program = LoadIconW(nullptr, nullptr);  // no name: the program's icon
    EXPECT_EQ(IconSize(program).cx, 48 * c.scale);
    DestroyIcon(program);
  }
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(105)), nullptr);
  EXPECT_EQ(LoadIconW(nullptr, u"named"), nullptr);
}

TEST(Icons, DrawAtTheirOwnSizeOverWhatIsThere) {
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(112));
  ASSERT_NE(icon, nullptr);
  TestDC t(20, 20, kBlue);
  ASSERT_TRUE(DrawIconEx(t.dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
  const RECT ink = t.Ink(kBlue);
  EXPECT_GE(ink.left, 2);
  EXPECT_GE(ink.top, 2);
  EXPECT_LE(ink.right, 18);
  EXPECT_LE(ink.bottom, 18);
  EXPECT_GT(ink.right - ink.left, 10);     // a drawing, not a dot
  EXPECT_EQ(GetPixel(t.dc, 2, 2), kBlue);  // the corner is transparent
  DestroyIcon(icon);
}

}  // namespace
