// CSurface on a memory DC target: the outline examples, the lazy pen and brush, the bitmap
// kept between paints, and the free helpers (ellipsis text, gradient rectangles, copies).

#include <gtest/gtest.h>

#include "gfx/DrawHelpers.h"
#include "gfx/Surface.h"
#include "platform/gdi/diagnostics.h"
#include "platform/gdi/window_target.h"
#include "tests/platform/gdi/GdiFixture.h"

using namespace gdi_test;

namespace {

// A surface of `w` x `h` (the screen size, as a window-less surface takes it) drawing onto a
// memory DC target.
struct Bound {
  // Members initialise in declaration order, so the screen size is already in force when the null
  // window makes BindToDC ask for it. They are destroyed in reverse, so the surface goes before
  // the DC it draws onto.
  Bound(int w, int h) : screen(w, h), target(w, h) { surface.BindToDC(nullptr, target.dc, kWhite); }
  ScopedScreenSize screen;
  TestDC target;
  CSurface surface;
};

// The seven units copied are the six letters and the closing null; every field but the height
// stays zero. The caller owns the handle and must delete it.
HFONT MakeFont(LONG height) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  const char16_t face[] = u"Tahoma";
  std::copy(face, face + 7, lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}

TEST(Surface, BindToDcWithoutWindowTakesTheScreenSize) {
  Bound b(30, 20);
  EXPECT_EQ(b.surface.GetWidth(), 30);
  EXPECT_EQ(b.surface.GetHeight(), 20);
  // The DC came from the caller, so the surface only borrows it. The -1 in style and width below
  // means that no pen setting has been made yet.
  EXPECT_EQ(b.surface.ownsTargetDC, 0);
  EXPECT_EQ(b.surface.penStyle, -1);
  EXPECT_EQ(b.surface.penWidth, -1);
  CSurface other;
  // A result of 0 does not mean the bind is unusable: Bound also passes a null window, ignores the
  // result and gets a surface that draws.
  EXPECT_EQ(other.BindToDC(nullptr, b.target.dc, 0), 0);  // no window
}

TEST(Surface, OutlineRectanglesFollowThePenWidth) {
  // Right and bottom are exclusive: a box from 0 to 10 inks columns 0 to 9 and leaves row and
  // column 10 blank. At width 2 the border takes columns 0-1 and 8-9, so a thicker pen grows
  // inwards and never past the box.
  const std::pair<short, std::string> cases[] = {
      {1, Join({"##########.", "#........#.", "#........#.", "#........#.", "#........#.", "#........#.", "#........#.",
                "#........#.", "#........#.", "##########.", "..........."})},
      {2, Join({"##########.", "##########.", "##......##.", "##......##.", "##......##.", "##......##.", "##......##.",
                "##......##.", "##########.", "##########.", "..........."})},
  };
  for (const auto& [width, picture] : cases) {
    Bound b(11, 11);
    ASSERT_TRUE(b.surface.BeginDraw(SurfaceStart::cleared));
    b.surface.SetPenWidth(width);
    b.surface.SetPenColor(kBlack);
    b.surface.SetPenStyle(PS_SOLID);
    b.surface.DrawRect(0, 0, 10, 10, RectFill::outline);
    EXPECT_EQ(AsciiOf(b.surface.GetMemoryDC(), 11, 11), picture) << "width " << width;
    b.surface.Present();
    EXPECT_EQ(b.target.Ascii(), picture);
  }
}

TEST(Surface, PenAndBrushAreMadeOnlyAfterASettingChanged) {
  Bound b(8, 8);
  ASSERT_TRUE(b.surface.BeginDraw(SurfaceStart::cleared));
  HDC dc = b.surface.GetMemoryDC();
  // Remembered before anything is drawn, to check after EndDraw that the DC has its original pen
  // back. GDI objects should not be deleted while still selected.
  const HGDIOBJ stockPen = GetCurrentObject(dc, OBJ_PEN);
  b.surface.DrawLine(0, 0, 4, 0);  // no setter yet: the DC's own pen
  EXPECT_EQ(b.surface.pen, nullptr);
  EXPECT_EQ(GetPixel(dc, 1, 0), kBlack);
  b.surface.SetPenColor(kRed);
  b.surface.DrawLine(0, 1, 4, 1);
  HPEN first = b.surface.pen;
  ASSERT_NE(first, nullptr);
  b.surface.DrawLine(0, 2, 4, 2);
  EXPECT_EQ(b.surface.pen, first);  // reused
  // No width had been set before, and this one still leaves a thin line, but the setter call alone
  // is enough for the next draw to replace the pen.
  b.surface.SetPenWidth(1);
  b.surface.DrawLine(0, 3, 4, 3);
  EXPECT_NE(b.surface.pen, first);
  b.surface.SetBrushColor(kBlue);
  // Border and inside come from different tools: the corner (0, 4) takes the red pen, while (1,
  // 5), one pixel in, takes the blue brush.
  b.surface.DrawRect(0, 4, 4, 8, RectFill::filled);
  EXPECT_NE(b.surface.brush, nullptr);
  EXPECT_EQ(GetPixel(dc, 1, 5), kBlue);
  EXPECT_EQ(GetPixel(dc, 0, 4), kRed);
  // Ending with keep drops the pen and brush but not the memory DC, which is why dc can still be
  // queried below.
  b.surface.EndDraw(SurfaceEnd::keep);
  EXPECT_EQ(b.surface.pen, nullptr);
  EXPECT_EQ(b.surface.brush, nullptr);
  EXPECT_EQ(b.surface.released, 1);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), stockPen);
  EXPECT_EQ(b.surface.penStyle, -1);
}

TEST(Surface, AfterAnEndAPenColourAloneStillDraws) {
  // The end resets style and width to -1; the next pen is solid and 1 wide.
  Bound b(6, 6);
  ASSERT_TRUE(b.surface.BeginDraw(SurfaceStart::cleared));
  // The empty paint is here only for its end, which puts the pen settings back to unset before the
  // colour is given.
  b.surface.EndDraw(SurfaceEnd::keep);
  ASSERT_TRUE(b.surface.BeginDraw(SurfaceStart::cleared));
  b.surface.SetPenColor(kBlue);
  b.surface.DrawRect(0, 0, 4, 4, RectFill::outline);
  EXPECT_EQ(AsciiOf(b.surface.GetMemoryDC(), 6, 6), Join({"bbbb..", "b..b..", "b..b..", "bbbb..", "......", "......"}));
  b.surface.EndDraw(SurfaceEnd::keep);
}

TEST(Surface, TheBitmapAndItsPictureLastFromOnePaintToTheNext) {
  Bound b(6, 4);
  ASSERT_TRUE(b.surface.BeginDraw(SurfaceStart::cleared));
  HBITMAP bitmap = b.surface.GetBitmap();
  b.surface.Fill(kRed);
  b.surface.Present();
  // The last pixel of the 6 x 4 target, so the copy reached the far corner.
  EXPECT_EQ(GetPixel(b.target.dc, 5, 3), kRed);
  ASSERT_TRUE(b.surface.BeginDraw(SurfaceStart::onLastPicture));
  EXPECT_EQ(b.surface.GetBitmap(), bitmap);
  EXPECT_EQ(GetPixel(b.surface.GetMemoryDC(), 2, 2), kRed);
  // The background is the colour handed over at the bind, white in Bound.
  b.surface.ClearToBackground();
  EXPECT_EQ(GetPixel(b.surface.GetMemoryDC(), 2, 2), kWhite);
  b.surface.Present();
  // Off-screen drawing shares the one bitmap with painting, so destroying it at this end also
  // takes away the picture a later paint could have started from.
  ASSERT_TRUE(b.surface.BeginOffscreen(SurfaceStart::onLastPicture));
  EXPECT_EQ(b.surface.GetBitmap(), bitmap);
  b.surface.EndOffscreen(SurfaceEnd::destroy);
  EXPECT_EQ(b.surface.GetBitmap(), nullptr);
  EXPECT_EQ(b.surface.GetMemoryDC(), nullptr);
}

TEST(Surface, BeginWithoutTargetCreatesNothing) {
  CSurface s;
  s.ownsTargetDC = 0;
  EXPECT_EQ(s.BeginDraw(SurfaceStart::cleared), 0);
  EXPECT_EQ(s.BeginOffscreen(SurfaceStart::cleared), 0);
  EXPECT_EQ(s.GetMemoryDC(), nullptr);
  // An end after a refused begin has to be harmless, with neither a target nor a memory DC to work
  // on.
  s.EndDraw(SurfaceEnd::destroy);
}

TEST(Surface, BitmapsDrawAtTheirNaturalSizeWhenEitherSideIsMinusOne) {
  TestDC picture(5, 3, kRed);
  SetPixel(picture.dc, 0, 0, 0x808000);  // the key
  // A single -1 overrides the other side too: the 50 and the 7 are ignored, and the 5 x 3 picture
  // covers columns 1-5 and rows 1-3 each time. Its key pixel at (1, 1) lets the background
  // through.
  for (const auto& [w, h] : {std::pair{-1, 50}, std::pair{7, -1}, std::pair{-1, -1}}) {
    Bound b(10, 10);
    ASSERT_TRUE(b.surface.BeginDraw(SurfaceStart::cleared));
    b.surface.DrawBitmap(picture.bitmap, 1, 1, w, h, 0x808000);
    EXPECT_EQ(AsciiOf(b.surface.GetMemoryDC(), 7, 5), Join({".......", "..rrrr.", ".rrrrr.", ".rrrrr.", "......."}));
    b.surface.EndDraw(SurfaceEnd::keep);
  }
  TestDC t(8, 5);
  // This helper takes no key colour, so the key pixel is copied like the rest and shows as a
  // question mark.
  BlitBitmap(t.dc, picture.bitmap, 2, 1, -1, 2);
  EXPECT_EQ(t.Ascii(), Join({"........", "..?rrrr.", "..rrrrr.", "..rrrrr.", "........"}));
  BlitBitmap(t.dc, picture.bitmap, 0, 0, 1, 1);
  EXPECT_EQ(GetPixel(t.dc, 0, 0), 0x808000u);
}

TEST(Surface, EllipsisTextShowsTheLongestPrefixThatFits) {
  const char16_t* text = u"Wednesday";
  TestDC measure(4, 4);
  const COwnedFont font(MakeFont(16));
  int boxWidth = 0;
  std::u16string expected;
  {
    CSelectScope selected(measure.dc, font);
    auto width = [&](const std::u16string& s) {
      SIZE size{};
      GetTextExtentPoint32W(measure.dc, s.data(), static_cast<int>(s.size()), &size);
      return static_cast<int>(size.cx);
    };
    // The extra pixel matters because the search below accepts a candidate only when it is
    // strictly narrower than the box.
    boxWidth = width(u"Wedn\u2026") + 1;  // "Wedn…" is strictly narrower
    // Counts down from the whole nine-letter word, so the first candidate that fits is the
    // longest; at 0 only the ellipsis is left.
    for (int n = 9; n >= 0; --n) {
      std::u16string candidate = std::u16string(text, n) + u'\u2026';
      if (width(candidate) < boxWidth) {
        expected = candidate;
        break;
      }
    }
  }
  ASSERT_EQ(expected, u"Wedn\u2026");

  // Both ways draw on equal canvases with the same font, box and background mode, so the helper's
  // choice of text can be compared pixel by pixel with a plain DrawTextW of the expected string.
  auto draw = [&](const char16_t* s, int w, bool ellipsis) {
    TestDC t(80, 20);
    const RECT r{0, 0, w, 20};
    if (ellipsis) {
      DrawTextEllipsisDC(t.dc, r, s, kBlack, TRANSPARENT, 0, DT_SINGLELINE, font);
    } else {
      CSelectScope selected(t.dc, font);
      SetBkMode(t.dc, TRANSPARENT);
      RECT rr = r;
      DrawTextW(t.dc, s, -1, &rr, DT_SINGLELINE);
    }
    return t.Pixels();
  };
  EXPECT_EQ(draw(text, boxWidth, true), draw(expected.c_str(), boxWidth, false));
  EXPECT_EQ(draw(text, 2, true), draw(u"\u2026", 2, false));  // narrower than the ellipsis itself
  EXPECT_EQ(draw(text, 80, true), draw(text, 80, false));     // fits: unchanged
  EXPECT_EQ(draw(u"", 80, true), draw(u"", 80, false));
}

TEST(Surface, GradientRoundRectWithOneColourIsAPlainRoundRect) {
  const RECT r{3, 2, 33, 22};
  TestDC gradient(36, 26);
  DrawGradientRoundRect(gradient.dc, r, 8, RGB(30, 90, 200), RGB(30, 90, 200));
  TestDC plain(36, 26);
  {
    // The null pen leaves out the border, so only the filled shape is compared.
    Tools tools(plain.dc, static_cast<HPEN>(GetStockObject(NULL_PEN)), CreateSolidBrush(RGB(30, 90, 200)));
    RoundRect(plain.dc, r.left, r.top, r.right, r.bottom, 8, 8);
  }
  EXPECT_EQ(gradient.Pixels(), plain.Pixels());

  TestDC banded(36, 26);
  DrawGradientRoundRect(banded.dc, r, 8, RGB(0, 0, 0), RGB(200, 100, 0));
  EXPECT_EQ(GetPixel(banded.dc, 18, 2), RGB(0, 0, 0));       // edge colour at the top
  // The box runs from 2 to 22, so half height is 2 + 20 / 2 = 12.
  EXPECT_EQ(GetPixel(banded.dc, 18, 12), RGB(200, 100, 0));  // middle colour at half height
  EXPECT_EQ(GetPixel(banded.dc, 3, 2), kWhite);              // corner left alone
}

TEST(Surface, CopiesAndTransparentIconsStandApart) {
  TestDC source(4, 3, kBlue);
  HBITMAP copy = CopyBitmap(source.bitmap);
  ASSERT_NE(copy, nullptr);
  // Repainting the source after the copy shows that the copy has pixels of its own: it must still
  // be blue.
  source.Clear(kRed);
  TestDC t(4, 3);
  BlitBitmap(t.dc, copy, 0, 0, -1, -1);
  EXPECT_EQ(t.Ascii(), Join({"bbbb", "bbbb", "bbbb"}));
  DeleteObject(copy);

  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(109));
  ASSERT_NE(icon, nullptr);
  TestDC target(40, 40, kBlue);
  DrawIconTransparent(target.dc, icon, 4, 4, 32, 32, 16, 16);
  EXPECT_EQ(GetPixel(target.dc, 4, 4), kBlue);  // the icon's surround stays transparent
  const RECT ink = target.Ink(kBlue);
  // An icon left at its 16-pixel source size could not span more than 20.
  EXPECT_GT(ink.right - ink.left, 20);  // stretched to twice its size
  DestroyIcon(icon);
}

TEST(Surface, EveryObjectMadeForAPaintIsGivenBack) {
  // Counted before Bound exists and again after the inner block closes, so whatever the surface
  // holds until its destructor is included in the balance.
  const int before = GdiLiveObjectCount();
  {
    Bound b(40, 30);
    HFONT font = MakeFont(12);
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(107));
    // The first paint has to create the bitmap and the second reuses it, so both paths are
    // counted.
    for (int paint = 0; paint < 2; ++paint) {
      ASSERT_TRUE(b.surface.BeginDraw(paint == 0 ? SurfaceStart::cleared : SurfaceStart::onLastPicture));
      b.surface.SetPenColor(kRed);
      b.surface.SetBrushColor(kBlue);
      b.surface.DrawRect(1, 1, 20, 20, RectFill::filled);
      // A pen is already in use here, so the next line forces a replacement and the old pen must
      // be freed too.
      b.surface.SetPenWidth(2);
      b.surface.DrawLine(0, 0, 30, 20);
      const POINT p[3] = {{0, 0}, {10, 0}, {0, 10}};
      b.surface.DrawPolygon(p, 3);
      b.surface.Fill(kWhite);
      b.surface.DrawTextEllipsis(RECT{0, 0, 15, 15}, u"Wednesday", kBlack, OPAQUE, kWhite, DT_SINGLELINE, font);
      b.surface.DrawChar(RECT{0, 0, 15, 15}, u'W', kBlack, TRANSPARENT, 0, 0, font);
      b.surface.DrawIcon(2, 2, icon);
      DrawGradientRoundRect(b.surface.GetMemoryDC(), RECT{2, 2, 30, 20}, 6, kBlack, kWhite);
      DrawIconTransparent(b.surface.GetMemoryDC(), icon, 0, 0, 32, 32, 16, 16);
      HBITMAP copy = CopyBitmap(b.surface.GetBitmap());
      BlitBitmap(b.surface.GetMemoryDC(), copy, 0, 0, -1, -1);
      DeleteObject(copy);
      // Present also finishes the paint: the next round begins again without an EndDraw.
      b.surface.Present();
    }
    ASSERT_TRUE(b.surface.BeginOffscreen(SurfaceStart::cleared));
    b.surface.SetPenColor(kBlack);
    b.surface.DrawLine(0, 0, 5, 5);
    // The bitmap is kept here, which leaves it to the surface's destructor to free.
    b.surface.EndOffscreen(SurfaceEnd::keep);
    // The surface was only lent the icon and font, so the test frees them, inside the block and
    // before the final count.
    DestroyIcon(icon);
    DeleteObject(font);
  }
  EXPECT_EQ(GdiLiveObjectCount(), before);
}

}  // namespace
