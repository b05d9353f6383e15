// Object handles and DC state: selection returns what was current, stale and selected objects
// are refused, saved states come back, queries report what was made.

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/gdi/window_target.h"
#include "platform/kernel/kernel.h"
#include "tests/platform/gdi/GdiFixture.h"

using namespace gdi_test;

namespace {

TEST(Objects, SelectReturnsThePreviousObjectOfItsKind) {
  TestDC t(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 2, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  // The previous objects are kept so that they can go back in below; a pen or brush still selected
  // could not be deleted at the end.
  HGDIOBJ stockPen = SelectObject(t.dc, pen);
  EXPECT_EQ(stockPen, GetStockObject(BLACK_PEN));  // a new DC starts with the black pen
  HGDIOBJ stockBrush = SelectObject(t.dc, brush);
  EXPECT_EQ(stockBrush, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(t.dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(t.dc, OBJ_BRUSH), brush);
  // Selecting a pen and a brush leaves the bitmap that TestDC selected in place.
  EXPECT_EQ(GetCurrentObject(t.dc, OBJ_BITMAP), t.bitmap);
  EXPECT_EQ(SelectObject(t.dc, stockPen), pen);
  EXPECT_EQ(SelectObject(t.dc, stockBrush), brush);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(Objects, StaleAndSelectedObjectsAreRefused) {
  TestDC t(4, 4);
  HBRUSH brush = CreateSolidBrush(kBlue);
  SelectObject(t.dc, brush);
  EXPECT_FALSE(DeleteObject(brush));  // still selected
  SelectObject(t.dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(brush));
  // Clears the error first, so the code checked below can only come from the second delete.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SelectObject(t.dc, brush), nullptr);
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(FillRect(t.dc, &r, brush), 0);
  // The slot is reused by a new object with a new handle; the old handle stays dead.
  HBRUSH again = CreateSolidBrush(kRed);
  // A reused slot with an equal handle would let the stale `brush` reach the new object.
  EXPECT_NE(again, brush);
  EXPECT_EQ(SelectObject(t.dc, brush), nullptr);
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // harmless
  EXPECT_NE(SelectObject(t.dc, GetStockObject(BLACK_PEN)), nullptr);
  DeleteObject(again);
  // A handle of the wrong kind, and a deleted one, must give the failure value when used as a DC.
  EXPECT_EQ(GetPixel(reinterpret_cast<HDC>(again), 0, 0), CLR_INVALID);
}

TEST(Objects, SaveDcRestoresSelectionsAndColours) {
  TestDC t(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  SetTextColor(t.dc, kBlue);
  // Level 1 holds blue text, the stock pen and the opaque background; level 2 below holds red
  // text, the red pen and TRANSPARENT.
  const int level = SaveDC(t.dc);
  EXPECT_EQ(level, 1);
  SelectObject(t.dc, pen);
  SetTextColor(t.dc, kRed);
  SetBkMode(t.dc, TRANSPARENT);
  EXPECT_EQ(SaveDC(t.dc), 2);
  SetTextColor(t.dc, kBlack);
  // -1 means the latest save, here level 2. A positive number names a level, and restoring it uses
  // that level up.
  EXPECT_TRUE(RestoreDC(t.dc, -1));
  EXPECT_EQ(GetTextColor(t.dc), kRed);
  EXPECT_TRUE(RestoreDC(t.dc, level));
  EXPECT_EQ(GetTextColor(t.dc), kBlue);
  EXPECT_EQ(GetBkMode(t.dc), OPAQUE);
  EXPECT_EQ(GetCurrentObject(t.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_FALSE(RestoreDC(t.dc, 1));  // nothing saved any more
  // Succeeds only because the restore took the pen out of the DC.
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(Objects, ClipRectanglesNarrowAndComeBackWithRestoreDc) {
  TestDC t(6, 4);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT all{0, 0, 6, 4};
  const int saved = SaveDC(t.dc);
  EXPECT_EQ(IntersectClipRect(t.dc, 1, 1, 5, 4), 2);
  // Right and bottom are exclusive: x 1..4, y 1..3 meets x 0..2, y 0..2, leaving x 1..2, y 1..2,
  // the four red pixels in the picture below.
  EXPECT_EQ(IntersectClipRect(t.dc, 0, 0, 3, 3), 2);  // intersects with the first
  FillRect(t.dc, &all, red);
  // (4, 1) lies inside the first rectangle but outside the second, so this fails only if both
  // apply.
  EXPECT_EQ(SetPixel(t.dc, 4, 1, kBlue), CLR_INVALID);
  EXPECT_EQ(GetPixel(t.dc, 4, 1), CLR_INVALID);  // reading is clipped as well
  // Must come before Ascii(), which reads through GetPixel and would show clipped pixels as '?'.
  RestoreDC(t.dc, saved);
  EXPECT_EQ(t.Ascii(), Join({"......", ".rr...", ".rr...", "......"}));
  FillRect(t.dc, &all, red);
  EXPECT_EQ(t.Ascii(), Join({"rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr"}));
  DeleteObject(red);
}

// A static window freeing its surface after main, or a DC nobody released, must not crash the
// static teardown.
struct Late {
  HDC dc = nullptr;
  HFONT font = nullptr;
  ~Late() {
    RECT r{0, 0, 50, 20};
    DrawTextW(dc, u"late", -1, &r, 0);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteDC(dc);
  }
};

[[noreturn]] void ExitWithObjectsLeft() {
  // Constructed before the drawing calls below, so statics which those calls create for the first
  // time are destroyed before it. ~Late then draws and deletes after they are gone.
  static Late late;
  LOGFONTW lf{};
  lf.lfHeight = 14;
  late.font = CreateFontIndirectW(&lf);
  late.dc = CreateCompatibleDC(nullptr);
  // The bitmap's handle is not kept, so it is one more object left over at exit.
  SelectObject(late.dc, CreateCompatibleBitmap(late.dc, 50, 20));
  SelectObject(late.dc, late.font);
  RECT r{0, 0, 50, 20};
  DrawTextW(late.dc, u"early", -1, &r, 0);
  HDC forgotten = CreateCompatibleDC(nullptr);
  SelectObject(forgotten, GetStockObject(NULL_PEN));
  // std::exit runs static destructors, ~Late among them; _exit would skip them and test nothing.
  std::exit(0);
}

TEST(ObjectsDeathTest, ObjectsLeftAtExitAndDrawingDuringExitAreHarmless) {
  // Runs in a child process, so the exit does not end the test program. A crash during teardown
  // shows up as a signal instead of code 0.
  EXPECT_EXIT(ExitWithObjectsLeft(), ::testing::ExitedWithCode(0), "");
}

TEST(Objects, QueriesReportWhatWasMade) {
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 7, 3);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bm, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 7);
  EXPECT_EQ(info.bmHeight, 3);
  EXPECT_EQ(info.bmPlanes, 1);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_EQ(GetObjectW(bm, 4, &info), 0);  // too small a buffer
  DeleteObject(bm);

  LOGFONTW lf{};
  // The sign must survive the query: a negative height asks for a character height, a positive one
  // for a cell height.
  lf.lfHeight = -13;
  lf.lfWeight = FW_BOLD;
  lf.lfFaceName[0] = u'X';
  HFONT font = CreateFontIndirectW(&lf);
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, -13);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  // The query gives back the face that was asked for, not the name of a font chosen in its place.
  EXPECT_EQ(back.lfFaceName[0], u'X');
  DeleteObject(font);

  const uint32_t bits[2] = {0x00112233, 0x00445566};
  HBITMAP fromBits = CreateBitmap(2, 1, 1, 32, bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, fromBits);
  // The bits are 0x00RRGGBB while a COLORREF has red in its low byte, so 0x00445566 reads back as
  // 0x00665544.
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0x44, 0x55, 0x66));
  // The bitmap has to leave the DC first, since a selected object cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(fromBits);
  DeleteDC(dc);

  {
    ScopedScreenSize screen(480, 800);
    EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 480);
    EXPECT_EQ(GetDeviceCaps(nullptr, VERTRES), 800);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 32);
  }

  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 0, 5), nullptr);
  // Refused for its width alone: 20000 * 5 pixels of 4 bytes are just 400,000 bytes.
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 20000, 5), nullptr);
  // 16000 * 16000 * 4 is 1,024,000,000 bytes. The error code is checked for this last call only.
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 16000, 16000), nullptr);  // 1 GB
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace
