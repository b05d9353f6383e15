// The drawing scopes: what they select, what they put back, what they delete, and in which
// order, checked against the drawing layer's own record of objects.

#include <gtest/gtest.h>

#include <utility>

#include "gfx/MemoryDC.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"
#include "platform/gdi/diagnostics.h"
#include "tests/platform/gdi/GdiFixture.h"

using namespace gdi_test;

namespace {

TEST(DrawingScopes, SelectScopesPutBackWhatTheyReplacedInnermostFirst) {
  const int live = GdiLiveObjectCount();
  {
    CMemoryDC memory(nullptr, 4, 4);
    ASSERT_TRUE(memory.Get());
    const HGDIOBJ originalPen = GetCurrentObject(memory, OBJ_PEN);
    COwnedPen red = MakePen(PS_SOLID, 1, kRed);
    COwnedPen blue = MakePen(PS_SOLID, 1, kBlue);
    {
      CSelectScope outer(memory, red);
      EXPECT_EQ(GetCurrentObject(memory, OBJ_PEN), red.Get());
      {
        CSelectScope inner(memory, blue);
        EXPECT_EQ(GetCurrentObject(memory, OBJ_PEN), blue.Get());
      }
      EXPECT_EQ(GetCurrentObject(memory, OBJ_PEN), red.Get());
      // A null object selects nothing and puts nothing back.
      { CSelectScope none(memory, nullptr); }
      EXPECT_EQ(GetCurrentObject(memory, OBJ_PEN), red.Get());
    }
    EXPECT_EQ(GetCurrentObject(memory, OBJ_PEN), originalPen);
  }
  // The DC, its bitmap and both pens are gone: selected out before they were deleted.
  EXPECT_EQ(GdiLiveObjectCount(), live);
}

TEST(DrawingScopes, ShapeScopeWithoutPenOrBrushDrawsFillOnlyOrOutlineOnly) {
  TestDC t(6, 5);
  {
    COwnedBrush black = MakeBrush(kBlack);
    CShapeScope fillOnly(t.dc, nullptr, black);
    Rectangle(t.dc, 0, 0, 3, 3);
  }
  {
    COwnedPen red = MakePen(PS_SOLID, 1, kRed);
    CShapeScope outlineOnly(t.dc, red, nullptr);
    Rectangle(t.dc, 2, 1, 6, 5);
  }
  // The fill of a pen-less rectangle reaches its right and bottom edges less one pixel; the
  // hollow rectangle keeps its inside white and is drawn over the black.
  EXPECT_EQ(t.Ascii(), Join({
                           "##....",
                           "##rrrr",
                           "..r..r",
                           "..r..r",
                           "..rrrr",
                       }));
}

TEST(DrawingScopes, OwnedObjectsDeleteOnceAndMoveTheirOwnership) {
  const int live = GdiLiveObjectCount();
  HBRUSH handle = nullptr;
  {
    COwnedBrush first = MakeBrush(kRed);
    handle = first;
    EXPECT_EQ(GdiLiveObjectCount(), live + 1);
    COwnedBrush second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), handle);
    COwnedBrush third;
    third = std::move(second);
    EXPECT_EQ(third.Get(), handle);
    EXPECT_EQ(GdiLiveObjectCount(), live + 1);
    third.Reset(CreateSolidBrush(kBlue));  // the red one goes now
    EXPECT_EQ(GdiLiveObjectCount(), live + 1);
    // The stale handle is known as such.
    CMemoryDC probe(nullptr, 0, 0);
    EXPECT_EQ(SelectObject(probe, handle), nullptr);
  }
  EXPECT_EQ(GdiLiveObjectCount(), live);
  // Released, it is the caller's.
  const LOGFONTW description{};
  COwnedFont font(CreateFontIndirectW(&description));
  HFONT kept = font.Release();
  EXPECT_FALSE(font);
  EXPECT_EQ(GdiLiveObjectCount(), live + 1);
  DeleteObject(kept);
  EXPECT_EQ(GdiLiveObjectCount(), live);
}

TEST(DrawingScopes, MemoryDCDrawsIntoItsOwnBitmap) {
  const int live = GdiLiveObjectCount();
  {
    CMemoryDC memory(nullptr, 3, 2);
    ASSERT_TRUE(memory.Get());
    ASSERT_TRUE(memory.GetBitmap());
    EXPECT_EQ(GetCurrentObject(memory, OBJ_BITMAP), memory.GetBitmap());
    BITMAP info{};
    ASSERT_EQ(GetObjectW(memory.GetBitmap(), sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    RECT all{0, 0, 3, 2};
    FillRect(memory, &all, MakeBrush(kBlue));
    SetPixel(memory, 1, 1, kRed);
    EXPECT_EQ(AsciiOf(memory, 3, 2), Join({"bbb", "brb"}));
  }
  {
    // Without a size: a DC to measure text on, no bitmap.
    CMemoryDC measure(nullptr, 0, 0);
    ASSERT_TRUE(measure.Get());
    EXPECT_EQ(measure.GetBitmap(), nullptr);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32W(measure, u"Pelmora", 7, &size));
    EXPECT_GT(size.cx, 0);
  }
  EXPECT_EQ(GdiLiveObjectCount(), live);
}

}  // namespace
