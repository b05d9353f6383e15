// The handheld's pixel rules, pixel by pixel: outlines as wide as the pen, LineTo without its
// end point, right and bottom edges left out, alternate polygon fill, rounded corners, keyed
// and stretched blits, vertical gradients, alpha-blended icons.

#include <climits>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "platform/gdi/objects.h"
#include "platform/gdi/window_target.h"
#include "tests/platform/gdi/GdiFixture.h"

using namespace gdi_test;

namespace {

// Draws shapes, lines, gradients, blits and icons on surfaces a few pixels wide and compares the
// result exactly. TestDC supplies the surface and Tools the pen and brush; Ascii turns the pixels
// into rows of letters, where a dot is white, # black, r red, b blue and ? some other colour, with
// a line feed after each row. GetPixel serves where one pixel or a mixed colour matters. Two tests
// also look at raw memory: a DIB section's rows and a caller's pixel plane.
TEST(Raster, OutlineRectangleIsAsWideAsThePen) {
  struct Case {
    int width;
    POINT corner;  // (right - w, bottom - w) of a (0, 0, 10, 10) outline
    std::string picture;
  };
  const Case cases[] = {
      {1,
       {9, 9},
       Join({"##########.", "#........#.", "#........#.", "#........#.", "#........#.", "#........#.", "#........#.",
             "#........#.", "#........#.", "##########.", "..........."})},
      {2,
       {8, 8},
       Join({"##########.", "##########.", "##......##.", "##......##.", "##......##.", "##......##.", "##......##.",
             "##......##.", "##########.", "##########.", "..........."})},
  };
  for (const Case& c : cases) {
    TestDC t(11, 11);
    Tools tools(t.dc, CreatePen(PS_SOLID, c.width, kBlack), CreateSolidBrush(kRed));
    // Each point is the top left of the pen's square, which reaches right and down: for width 2
    // the corner 8 inks 8 and 9, so the outline ends at 9 as it does for width 1. The first point
    // is repeated because Polyline does not close a shape by itself.
    const POINT p[5] = {{0, 0}, {c.corner.x, 0}, c.corner, {0, c.corner.y}, {0, 0}};
    ASSERT_TRUE(Polyline(t.dc, p, 5));
    EXPECT_EQ(t.Ascii(), c.picture) << "pen width " << c.width;
  }
}

TEST(Raster, LineToLeavesOutItsEndPoint) {
  struct Case {
    POINT from, to;
    int pixels;
  };
  // The expected count is the larger of the two distances: (0, 0) to (5, 2) gives 5, and a line to
  // its own start gives 0.
  const Case cases[] = {
      {{1, 1}, {5, 1}, 4}, {{5, 1}, {1, 1}, 4}, {{1, 1}, {1, 5}, 4}, {{1, 1}, {4, 4}, 3},
      {{4, 4}, {1, 1}, 3}, {{0, 0}, {5, 2}, 5}, {{2, 2}, {2, 2}, 0},
  };
  for (const Case& c : cases) {
    TestDC t(7, 7);
    Tools tools(t.dc, CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(kRed));
    POINT previous{};
    MoveToEx(t.dc, c.from.x, c.from.y, nullptr);
    ASSERT_TRUE(LineTo(t.dc, c.to.x, c.to.y));
    MoveToEx(t.dc, 0, 0, &previous);
    EXPECT_EQ(previous.x, c.to.x);  // the current position moves to the end point
    const std::string a = t.Ascii();
    EXPECT_EQ(std::count(a.begin(), a.end(), '#'), c.pixels) << a;
    EXPECT_EQ(GetPixel(t.dc, c.to.x, c.to.y), kWhite) << a;
    // A line of length 0 starts on the omitted end point, so its start pixel stays white.
    if (c.pixels) {
      EXPECT_EQ(GetPixel(t.dc, c.from.x, c.from.y), kBlack) << a;
    }
  }
}

TEST(Raster, RectanglesLeaveOutTheRightAndBottomEdges) {
  struct Case {
    const char* what;
    std::function<void(HDC)> draw;
    std::string picture;
  };
  const Case cases[] = {
      {"Rectangle, pen and brush", [](HDC dc) { Rectangle(dc, 1, 1, 6, 5); },
       Join({".......", ".#####.", ".#rrr#.", ".#rrr#.", ".#####.", "......."})},
      {"Rectangle, null pen",
       [](HDC dc) {
         // Without a pen the fill gives up one more column and row: 4 by 3 pixels here, against 5
         // by 4 for FillRect on the same box.
         SelectObject(dc, GetStockObject(NULL_PEN));
         Rectangle(dc, 1, 1, 6, 5);
       },
       Join({".......", ".rrrr..", ".rrrr..", ".rrrr..", ".......", "......."})},
      {"Rectangle, null brush",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         Rectangle(dc, 1, 1, 6, 5);
       },
       Join({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."})},
      {"FillRect",
       [](HDC dc) {
         RECT r{1, 1, 6, 5};
         HBRUSH b = CreateSolidBrush(kBlue);
         FillRect(dc, &r, b);
         DeleteObject(b);
       },
       Join({".......", ".bbbbb.", ".bbbbb.", ".bbbbb.", ".bbbbb.", "......."})},
  };
  for (const Case& c : cases) {
    TestDC t(7, 6);
    Tools tools(t.dc, CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(kRed));
    c.draw(t.dc);
    EXPECT_EQ(t.Ascii(), c.picture) << c.what;
  }
}

TEST(Raster, PolygonFillsByPixelCentresAndOutlinesWithThePen) {
  const POINT triangle[3] = {{1, 1}, {7, 1}, {1, 7}};
  {
    TestDC t(8, 8);
    Tools tools(t.dc, CreatePen(PS_NULL, 1, 0), CreateSolidBrush(kRed));
    // A pixel is filled when its centre lies inside. In row 1 the centres are at y = 1.5 and the
    // slanted edge, x + y = 8, passes at 6.5, so pixels 1 to 5 are red and pixel 6, whose centre
    // is on the edge, is not. In row 6 the edge passes at 1.5, which leaves nothing.
    ASSERT_TRUE(Polygon(t.dc, triangle, 3));
    EXPECT_EQ(t.Ascii(),
              Join({"........", ".rrrrr..", ".rrrr...", ".rrr....", ".rr.....", ".r......", "........", "........"}));
  }
  {
    TestDC t(8, 8);
    Tools tools(t.dc, CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(kRed));
    ASSERT_TRUE(Polygon(t.dc, triangle, 3));
    EXPECT_EQ(t.Ascii(),
              Join({"........", ".#######", ".#rrr.#.", ".#rr.#..", ".#r.#...", ".#.#....", ".##.....", ".#......"}));
  }
  {
    // Alternate rule: the overlap of a self-crossing star-like shape stays empty.
    TestDC t(9, 5);
    Tools tools(t.dc, CreatePen(PS_NULL, 1, 0), CreateSolidBrush(kRed));
    // At the centres of row 2 the outline is crossed at x = 0, 3, 6 and 9. Alternate filling
    // colours 0 to 3 and 6 to 9 and skips 3 to 6.
    const POINT twice[8] = {{0, 0}, {6, 0}, {6, 4}, {3, 4}, {3, 1}, {9, 1}, {9, 3}, {0, 3}};
    ASSERT_TRUE(Polygon(t.dc, twice, 8));
    EXPECT_EQ(GetPixel(t.dc, 4, 2), kWhite);  // inside both loops
    EXPECT_EQ(GetPixel(t.dc, 1, 1), kRed);
    EXPECT_EQ(GetPixel(t.dc, 7, 2), kRed);
  }
}

TEST(Raster, RoundRectCutsItsCorners) {
  TestDC t(10, 10);
  Tools tools(t.dc, CreatePen(PS_NULL, 1, 0), CreateSolidBrush(kRed));
  // The null pen shrinks the fill to 9 by 9, as it does for Rectangle, so the cut corners lie at 0
  // and 8. The 4 by 4 corner ellipses take away one pixel each.
  ASSERT_TRUE(RoundRect(t.dc, 0, 0, 10, 10, 4, 4));
  const std::string full = "rrrrrrrrr.";
  EXPECT_EQ(t.Ascii(), Join({".rrrrrrr..", full.c_str(), full.c_str(), full.c_str(), full.c_str(), full.c_str(),
                             full.c_str(), full.c_str(), ".rrrrrrr..", ".........."}));
  // With a pen the outline covers the whole box and the corners are still cut.
  TestDC p(10, 10);
  Tools penTools(p.dc, CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(kRed));
  ASSERT_TRUE(RoundRect(p.dc, 0, 0, 10, 10, 4, 4));
  EXPECT_EQ(GetPixel(p.dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(p.dc, 9, 9), kWhite);
  EXPECT_EQ(GetPixel(p.dc, 9, 5), kBlack);
  EXPECT_EQ(GetPixel(p.dc, 5, 9), kBlack);
  EXPECT_EQ(GetPixel(p.dc, 5, 5), kRed);
}

TEST(Raster, VerticalGradientRunsFromTheTopVertexColour) {
  TestDC t(4, 10);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {3, 10, 0xFF00, 0x8000, 0, 0}};
  // These are indices into the vertex array, not coordinates. Vertex colours have 16 bits per
  // channel, of which the upper 8 reach the pixel.
  GRADIENT_RECT band{0, 1};
  ASSERT_TRUE(GradientFill(t.dc, v, 2, &band, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(GetPixel(t.dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(t.dc, 2, 5), RGB(0x7F, 0x40, 0));  // half way: (0xFF00 * 5 / 10) >> 8
  EXPECT_EQ(GetPixel(t.dc, 1, 9), RGB(0xE5, 0x73, 0));  // the last row stops short of the end colour
  EXPECT_EQ(GetPixel(t.dc, 3, 5), kWhite);              // right edge left out
  // Upside-down vertices give the same band.
  TestDC u(4, 10);
  TRIVERTEX w[2] = {{3, 10, 0xFF00, 0x8000, 0, 0}, {0, 0, 0, 0, 0, 0}};
  // The indices are unchanged, so the first vertex is now the lower one: the colours follow the y
  // values, not the order in the array.
  ASSERT_TRUE(GradientFill(u.dc, w, 2, &band, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(u.Pixels(), t.Pixels());
}

TEST(Raster, TransparentImageKeysAndStretchesFromADcOrABitmap) {
  TestDC source(2, 2);
  SetPixel(source.dc, 0, 0, kRed);
  SetPixel(source.dc, 1, 0, 0x00FF00);  // the key
  SetPixel(source.dc, 0, 1, kBlue);
  SetPixel(source.dc, 1, 1, kBlack);
  const std::string expected = Join({"rr..", "rr..", "bb##", "bb##"});
  for (bool fromBitmap : {false, true}) {
    TestDC t(4, 4);
    HANDLE from = fromBitmap ? static_cast<HANDLE>(source.bitmap) : static_cast<HANDLE>(source.dc);
    // The key's 2 by 2 block is not painted, so the white already there shows through.
    ASSERT_TRUE(TransparentImage(t.dc, 0, 0, 4, 4, from, 0, 0, 2, 2, 0x00FF00));
    EXPECT_EQ(t.Ascii(), expected) << (fromBitmap ? "bitmap source" : "DC source");
  }
  // A part of the source into an offset area.
  TestDC t(4, 4);
  ASSERT_TRUE(TransparentImage(t.dc, 1, 1, 2, 1, source.dc, 0, 1, 1, 1, 0x00FF00));
  EXPECT_EQ(t.Ascii(), Join({"....", ".bb.", "....", "...."}));
  // The same size on both sides: keyed pixels keep the destination's own.
  TestDC same(4, 4);
  ASSERT_TRUE(TransparentImage(same.dc, 1, 1, 2, 2, source.bitmap, 0, 0, 2, 2, 0x00FF00));
  EXPECT_EQ(same.Ascii(), Join({"....", ".r..", ".b#.", "...."}));
}

TEST(Raster, StretchBltSamplesTheNearestPixelAndBitBltHandlesOverlap) {
  TestDC source(2, 1);
  SetPixel(source.dc, 0, 0, kRed);
  SetPixel(source.dc, 1, 0, kBlue);
  TestDC t(6, 1);
  // The source pixel is picked from the centre of the target pixel: for x = 2 that is 2.5 * 2 / 5
  // = 1, so blue starts there and gets three of the five columns. In the shrink below, 0.5 * 2 / 1
  // = 1 picks blue as well.
  ASSERT_TRUE(StretchBlt(t.dc, 0, 0, 5, 1, source.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(t.Ascii(), "rrbbb.\n");
  ASSERT_TRUE(StretchBlt(t.dc, 0, 0, 1, 1, source.dc, 0, 0, 2, 1, SRCCOPY));  // shrink
  EXPECT_EQ(t.Ascii(), "brbbb.\n");
  // Scrolling inside one DC, both ways.
  ASSERT_TRUE(BitBlt(t.dc, 1, 0, 5, 1, t.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(t.Ascii(), "bbrbbb\n");
  ASSERT_TRUE(BitBlt(t.dc, 0, 0, 5, 1, t.dc, 1, 0, SRCCOPY));
  EXPECT_EQ(t.Ascii(), "brbbbb\n");
}

TEST(Raster, DrawIconExBlendsByAlpha) {
  const uint32_t argb[3] = {0xFFFF0000, 0x800000FF, 0x00000000};
  HICON icon = gdi::CreateIconFromArgb(3, 1, argb);
  ASSERT_NE(icon, nullptr);
  TestDC t(5, 1);
  // A width and height of 0 mean the icon's own size, 3 by 1, so it covers x = 1 to 3.
  ASSERT_TRUE(DrawIconEx(t.dc, 1, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(t.dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(t.dc, 1, 0), kRed);
  EXPECT_EQ(GetPixel(t.dc, 2, 0), RGB(127, 127, 255));  // blue at 128/255 over white
  EXPECT_EQ(GetPixel(t.dc, 3, 0), kWhite);              // fully transparent
  TestDC big(6, 2);
  ASSERT_TRUE(DrawIconEx(big.dc, 0, 0, icon, 6, 2, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(big.Ascii(), Join({"rr??..", "rr??.."}));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIconEx(t.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
}

TEST(Raster, DibSectionKeepsBottomUpPaddedRowsThatDrawingUses) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  // The positive height of 2 asks for rows stored from the bottom up. The byte checks below count
  // on a section that starts as zeros.
  bi.bmiHeader = {40, 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  RECT topLeft{0, 0, 1, 1};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &topLeft, red);
  uint8_t* mem = static_cast<uint8_t*>(bits);
  // Rows of 3 pixels take 9 bytes, padded to 12; the top row is the second in memory.
  const uint8_t topRow[12] = {0x00, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(mem + 12, topRow, 12), 0);
  mem[6] = 0xFF;  // bottom row (memory row 0), x = 2: blue
  // The byte was written straight to memory, at 2 * 3 = 6 for x = 2 with blue first in each pixel,
  // and GetPixel must see it with no call in between.
  EXPECT_EQ(GetPixel(dc, 2, 1), kBlue);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidthBytes, 12);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmBits, bits);
  SelectObject(dc, old);
  DeleteObject(red);
  DeleteObject(dib);
  DeleteDC(dc);
}

TEST(Raster, DegenerateShapesDrawNothing) {
  const POINT pts[3] = {{1, 1}, {4, 1}, {1, 4}};
  // The first two x values lie 4000000000 apart, more than a signed 32-bit integer holds. The
  // surface is expected to stay blank.
  const POINT far[3] = {{-2000000000, 0}, {2000000000, 5}, {0, 2000000000}};
  TestDC source(2, 2, kBlack);
  const std::pair<const char*, std::function<void(HDC)>> cases[] = {
      {"inverted Rectangle", [](HDC dc) { Rectangle(dc, 4, 4, 1, 1); }},
      {"empty Rectangle", [](HDC dc) { Rectangle(dc, 2, 2, 2, 5); }},
      {"inverted RoundRect", [](HDC dc) { RoundRect(dc, 5, 5, 1, 1, 2, 2); }},
      {"empty Ellipse", [](HDC dc) { Ellipse(dc, 3, 3, 3, 3); }},
      {"zero-point Polygon", [&](HDC dc) { Polygon(dc, pts, 0); }},
      {"negative-count Polygon", [&](HDC dc) { Polygon(dc, pts, -3); }},
      {"null Polygon", [](HDC dc) { Polygon(dc, nullptr, 3); }},
      {"one-point Polyline", [&](HDC dc) { Polyline(dc, pts, 1); }},
      {"far-away Polygon", [&](HDC dc) { Polygon(dc, far, 3); }},
      {"inverted FillRect",
       [](HDC dc) {
         RECT r{5, 5, 1, 1};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       }},
      {"negative StretchBlt", [&](HDC dc) { StretchBlt(dc, 0, 0, -4, 4, source.dc, 0, 0, 2, 2, SRCCOPY); }},
      {"empty TransparentImage source",
       [&](HDC dc) { TransparentImage(dc, 0, 0, 4, 4, source.dc, 0, 0, 0, 2, 0xFFFFFF); }},
      {"negative BitBlt", [&](HDC dc) { BitBlt(dc, 0, 0, -2, -2, source.dc, 0, 0, SRCCOPY); }},
      {"BitBlt from a bitmap handle",
       [&](HDC dc) { BitBlt(dc, 0, 0, 2, 2, reinterpret_cast<HDC>(source.bitmap), 0, 0, SRCCOPY); }},
      {"gradient with a bad vertex",
       [](HDC dc) {
         TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 4, 0, 0, 0, 0}};
         // Index 7 lies past the two vertices given, so the call has to check it before reading a
         // vertex.
         GRADIENT_RECT r{0, 7};
         GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
       }},
      {"null icon", [](HDC dc) { DrawIconEx(dc, 0, 0, nullptr, 0, 0, 0, nullptr, DI_NORMAL); }},
  };
  for (const auto& [what, draw] : cases) {
    TestDC t(6, 6);
    Tools tools(t.dc, CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(kRed));
    draw(t.dc);
    EXPECT_EQ(t.Ascii(), Join({"......", "......", "......", "......", "......", "......"})) << what;
  }
}

TEST(Raster, PlaneDcDrawsOnlyInsideItsClipAtItsOrigin) {
  std::vector<uint32_t> pixels(10 * 6, 0);
  // The plane is 8 pixels wide but its rows lie 10 apart, so columns 8 and 9 are padding. The clip
  // is given in plane coordinates; logical coordinates are plane coordinates less the origin (1,
  // 1).
  PixelPlane plane{pixels.data(), 8, 6, 10};
  HDC dc = GdiCreatePlaneDC(&plane, RECT{2, 1, 6, 5}, POINT{1, 1});
  ASSERT_NE(dc, nullptr);
  RECT all{-100, -100, 100, 100};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &all, red);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
      // A COLORREF keeps red in its low byte, while the plane keeps it in bits 16 to 23, hence
      // 0xFF0000 for kRed.
      EXPECT_EQ(pixels[y * 10 + x], inside ? 0xFF0000u : 0u) << x << "," << y;
    }
  EXPECT_EQ(SetPixel(dc, 0, 0, kBlue), CLR_INVALID);  // plane (1, 1): outside the clip
  EXPECT_EQ(SetPixel(dc, 1, 0, kBlue), kBlue);        // plane (2, 1)
  EXPECT_EQ(pixels[1 * 10 + 2], 0x0000FFu);
  EXPECT_EQ(GetPixel(dc, 4, 3), kRed);
  // Reading from a window DC stays inside its window: only plane (2..5, 1..4) comes across;
  // logical (-1, -1) is plane (0, 0).
  TestDC copy(6, 6);
  // Plane pixels outside the clip hold 0, which is black and would appear as # if the copy took
  // them in; the target's white stays instead.
  ASSERT_TRUE(BitBlt(copy.dc, 0, 0, 6, 6, dc, -1, -1, SRCCOPY));
  EXPECT_EQ(copy.Ascii(), Join({"......", "..brrr", "..rrrr", "..rrrr", "..rrrr", "......"}));
  EXPECT_FALSE(DeleteDC(dc));  // window DCs go back to the window system
  GdiDeletePlaneDC(dc);
  EXPECT_EQ(GetPixel(dc, 4, 3), CLR_INVALID);
  DeleteObject(red);
}

}  // namespace
