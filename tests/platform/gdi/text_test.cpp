// Fonts and DrawTextW, measured from the drawn pixels: heights per LOGFONTW, alignment, word
// wrap, DT_CALCRECT, tabs, '&', clipping, background mode and the fallback face.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/kernel.h"
#include "tests/platform/gdi/GdiFixture.h"

using namespace gdi_test;

namespace {

// Fields not set here stay zero. The name loop stops at LF_FACESIZE - 1, so the zeroed last
// element still ends a name that is too long. The caller owns the returned font; passing it to a
// TextDC hands that duty over.
HFONT MakeFont(LONG height, LONG weight = FW_NORMAL, bool italic = false, bool underline = false,
               const char16_t* face = u"Tahoma") {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

// A white DC with a font selected and black transparent text.
struct TextDC : TestDC {
  // Takes over the font: the destructor deletes it, so each TextDC needs a font of its own,
  // usually a MakeFont call written in place. The font selected before is kept for putting back.
  TextDC(int w, int h, HFONT f) : TestDC(w, h), font(f) {
    oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBlack);
  }
  ~TextDC() {
    // The font leaves the DC before it is deleted. This body runs before the base destructor, so
    // dc can still be used here.
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
  // The width of the text without any rectangle or format, which the tests use as a yardstick for
  // what DrawTextW measures.
  SIZE Extent(const char16_t* text) {
    SIZE s{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &s);
    return s;
  }
  // The rectangle comes in by value, so a caller's box stays as it was and can be used again; the
  // measured copy is returned.
  RECT Calc(const char16_t* text, RECT r, UINT format) {
    DrawTextW(dc, text, -1, &r, format | DT_CALCRECT);
    return r;
  }
  HFONT font;
  HGDIOBJ oldFont;
};

// Nothing is drawn, so a 4 x 4 picture is enough. The checks inside run for every height a test
// asks for, and the height is returned even when one fails.
int TextHeight(LONG lfHeight) {
  TextDC t(4, 4, MakeFont(lfHeight));
  TEXTMETRICW tm{};
  EXPECT_TRUE(GetTextMetricsW(t.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  // A negative height asks for the em, which is the cell less its internal leading: for -20 the
  // difference must be 20, while tmHeight itself comes out larger.
  if (lfHeight < 0) {
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -lfHeight);  // the em
  }
  return tm.tmHeight;
}

TEST(Text, PositiveHeightIsTheCellNegativeTheEm) {
  for (LONG h : {11, 12, 20, 26, 40}) EXPECT_EQ(TextHeight(h), h) << h;
  const int em20 = TextHeight(-20);
  EXPECT_GT(em20, 20);  // ascent and descent together exceed the em
  EXPECT_LT(em20, 26);
  EXPECT_EQ(TextHeight(0), TextHeight(-12));  // the default
}

TEST(Text, WeightItalicAndUnderlineChangeTheDrawing) {
  // Each font gets a fresh picture, and the ink and pixels are returned as values because the DC
  // and the font are gone when the lambda ends.
  auto draw = [](HFONT font) {
    TextDC t(120, 30, font);
    RECT r{2, 2, 118, 28};
    DrawTextW(t.dc, u"Hall", -1, &r, DT_SINGLELINE);
    return std::make_pair(t.Ink(), t.Pixels());
  };
  const auto [plainInk, plain] = draw(MakeFont(20));
  const auto [boldInk, bold] = draw(MakeFont(20, FW_BOLD));
  const auto [italicInk, italic] = draw(MakeFont(20, FW_NORMAL, true));
  const auto [underInk, under] = draw(MakeFont(20, FW_NORMAL, false, true));
  // Both words start at the same x, so wider bold letters show as a right edge further out. Italic
  // is compared by pixels alone, as a slant need not move the bounds in a known way.
  EXPECT_GT(boldInk.right, plainInk.right);
  EXPECT_NE(italic, plain);
  EXPECT_GT(underInk.bottom, plainInk.bottom);  // the line lies below the baseline
  EXPECT_NE(under, plain);
}

TEST(Text, AlignmentFlagsMoveTheInkByTheFreeSpace) {
  const RECT box{10, 10, 190, 70};
  TextDC reference(200, 80, MakeFont(18));
  RECT r = box;
  DrawTextW(reference.dc, u"Mid", -1, &r, DT_SINGLELINE);
  const RECT base = reference.Ink();
  // Without ink the edges compared below would mean nothing.
  ASSERT_LT(base.left, base.right);
  const RECT calc = reference.Calc(u"Mid", box, DT_SINGLELINE);
  // The room left around the text is what alignment can shift it by. With an 18-pixel line in the
  // 60-pixel box, freeY is 42: DT_VCENTER moves the ink down 21, DT_BOTTOM 42.
  const int freeX = (box.right - box.left) - (calc.right - calc.left);
  const int freeY = (box.bottom - box.top) - (calc.bottom - calc.top);
  struct Case {
    UINT format;
    int dx, dy;
  };
  const Case cases[] = {
      {DT_CENTER, freeX / 2, 0},
      {DT_RIGHT, freeX, 0},
      {DT_VCENTER, 0, freeY / 2},
      {DT_BOTTOM, 0, freeY},
      {DT_CENTER | DT_VCENTER, freeX / 2, freeY / 2},
      {DT_RIGHT | DT_BOTTOM, freeX, freeY},
  };
  for (const Case& c : cases) {
    // A new picture per case, since ink left from the case before would widen the bounds. All four
    // edges must move by the same offset, which shows that the word is shifted and not cut.
    TextDC t(200, 80, MakeFont(18));
    RECT rr = box;
    DrawTextW(t.dc, u"Mid", -1, &rr, DT_SINGLELINE | c.format);
    const RECT ink = t.Ink();
    EXPECT_EQ(ink.left, base.left + c.dx) << c.format;
    EXPECT_EQ(ink.right, base.right + c.dx) << c.format;
    EXPECT_EQ(ink.top, base.top + c.dy) << c.format;
    EXPECT_EQ(ink.bottom, base.bottom + c.dy) << c.format;
  }
}

TEST(Text, WordBreakWrapsAtSpacesAndCalcRectMeasures) {
  TextDC t(200, 100, MakeFont(16));
  const int line = 16;
  const int twoWords = t.Extent(u"alpha beta").cx;
  ASSERT_LT(twoWords, t.Extent(u"alpha beta gamma").cx);
  // Two spare pixels let the first two words fit on a line but leave no room for the third.
  const RECT box{0, 0, twoWords + 2, 100};

  const RECT calc = t.Calc(u"alpha beta gamma", box, DT_WORDBREAK);
  EXPECT_EQ(calc.bottom - calc.top, 2 * line);
  // The measured width shrinks to the longest line, without the space at which it was broken.
  EXPECT_EQ(calc.right - calc.left, twoWords);
  EXPECT_EQ(GetPixel(t.dc, 0, 0), kWhite);  // DT_CALCRECT draws nothing
  EXPECT_EQ(t.Ink().right, 0);

  RECT r = box;
  // The return value is the height of the text in pixels, here 32, not the number of lines.
  EXPECT_EQ(DrawTextW(t.dc, u"alpha beta gamma", -1, &r, DT_WORDBREAK), 2 * line);
  const RECT ink = t.Ink();
  EXPECT_GT(ink.bottom, line);
  EXPECT_LE(ink.right, twoWords + 2);

  // A word wider than the rectangle keeps its line and is not cut.
  const RECT narrow{0, 0, 20, 100};
  const RECT lone = t.Calc(u"incomprehensibilities", narrow, DT_WORDBREAK);
  EXPECT_EQ(lone.bottom - lone.top, line);
  EXPECT_EQ(lone.right - lone.left, t.Extent(u"incomprehensibilities").cx);

  // Line feeds break lines unless the format asks for one line.
  EXPECT_EQ(t.Calc(u"one\r\ntwo\nthree", box, 0).bottom, 3 * line);
  EXPECT_EQ(t.Calc(u"one\ntwo", box, DT_SINGLELINE).bottom, line);
}

TEST(Text, TabsExpandToEightAverageWidthsAndAmpersandIsDrawn) {
  TextDC t(300, 40, MakeFont(16));
  TEXTMETRICW tm{};
  GetTextMetricsW(t.dc, &tm);
  const RECT box{0, 0, 300, 40};
  // The "a" must end before the first tab stop, or "b" would start at a later one and the sum
  // below would be wrong.
  ASSERT_LT(t.Extent(u"a").cx, 8 * tm.tmAveCharWidth);
  EXPECT_EQ(t.Calc(u"a\tb", box, DT_SINGLELINE | DT_EXPANDTABS).right, 8 * tm.tmAveCharWidth + t.Extent(u"b").cx);
  // Without DT_EXPANDTABS the tab takes no width at all.
  EXPECT_EQ(t.Calc(u"a\tb", box, DT_SINGLELINE).right, t.Extent(u"ab").cx);
  // DT_TABSTOP: the second byte is the tab size (here 4), not DT_CALCRECT and friends.
  RECT r = box;
  // 4 << 8 is 0x400, the same bit as DT_CALCRECT. Read as that flag, it would shrink r and draw
  // nothing, so the unchanged right edge and the ink are both checked.
  DrawTextW(t.dc, u"a\tb", -1, &r, DT_SINGLELINE | DT_EXPANDTABS | DT_TABSTOP | (4 << 8));
  EXPECT_EQ(r.right, box.right);  // drawn, not measured
  const RECT ink = t.Ink();
  EXPECT_GE(ink.right, 4 * tm.tmAveCharWidth + 1);
  EXPECT_LT(ink.right, 8 * tm.tmAveCharWidth);
  t.Clear(kWhite);
  // The '&' takes its own width with or without DT_NOPREFIX; it is not swallowed as a prefix.
  const int withAmp = t.Calc(u"a&b", box, DT_SINGLELINE).right;
  EXPECT_EQ(withAmp, t.Extent(u"a&b").cx);
  EXPECT_GT(withAmp, t.Extent(u"ab").cx);
  EXPECT_EQ(t.Calc(u"a&b", box, DT_SINGLELINE | DT_NOPREFIX).right, withAmp);
}

TEST(Text, ExtentsCountFittingCharacters) {
  TextDC t(4, 4, MakeFont(16));
  int dx[5] = {};
  int fit = -1;
  SIZE size{};
  ASSERT_TRUE(GetTextExtentExPointW(t.dc, u"Hello", 5, 1000, &fit, dx, &size));
  EXPECT_EQ(fit, 5);
  // dx holds running totals: dx[i] is the width of the first i + 1 characters, so the last entry
  // equals the whole extent.
  EXPECT_EQ(dx[4], size.cx);
  for (int i = 1; i < 5; ++i) EXPECT_GT(dx[i], dx[i - 1]);
  // A limit of exactly dx[2] still admits the third character: the limit is inclusive. The array
  // of widths may be null.
  ASSERT_TRUE(GetTextExtentExPointW(t.dc, u"Hello", 5, dx[2], &fit, nullptr, &size));
  EXPECT_EQ(fit, 3);
  // With no characters, fit and size must be overwritten with zero, not left at the values of the
  // call before.
  ASSERT_TRUE(GetTextExtentExPointW(t.dc, u"Hello", 0, 10, &fit, nullptr, &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(fit, 0);
}

TEST(Text, ClipsToTheRectangleUnlessNoClip) {
  for (UINT extra : {0u, DT_NOCLIP}) {
    TextDC t(100, 40, MakeFont(20));
    // The box is 10 x 10, smaller than the 20-pixel line and the text, so clipping has something
    // to cut at the right and at the bottom.
    RECT r{10, 10, 20, 20};
    DrawTextW(t.dc, u"Wide text", -1, &r, DT_SINGLELINE | extra);
    const RECT ink = t.Ink();
    if (extra) {
      EXPECT_GT(ink.right, 20);
    } else {
      EXPECT_GE(ink.left, 10);
      EXPECT_LE(ink.right, 20);
      EXPECT_LE(ink.bottom, 20);
    }
  }
}

TEST(Text, OpaqueModeFillsTheTextBoxInTheBackgroundColour) {
  TextDC t(100, 30, MakeFont(16));
  SetBkMode(t.dc, OPAQUE);
  SetBkColor(t.dc, kBlue);
  SetTextColor(t.dc, kRed);
  RECT r{5, 5, 95, 25};
  DrawTextW(t.dc, u"ab", -1, &r, DT_SINGLELINE);
  const int w = t.Extent(u"ab").cx;
  // Only the text's own box is filled, not the rectangle passed in: 16 pixels of line from y = 5
  // end at 21, although r reaches 25.
  EXPECT_EQ(t.Ink(), (RECT{5, 5, 5 + w, 21}));
  EXPECT_EQ(GetPixel(t.dc, 5, 5), kBlue);
  // Text blends in the text colour: fully covered pixels are exactly red.
  bool red = false;
  for (int y = 5; y < 21; ++y)
    for (int x = 5; x < 5 + w; ++x) red |= GetPixel(t.dc, x, y) == kRed;
  EXPECT_TRUE(red);
}

// Asks FreeType directly, so that the test's premise does not rest on the font code being tested.
// Glyph index 0 means that the face lacks the character.
bool MainFaceHas(uint32_t codepoint) {
  FT_Library lib;
  FT_Face face;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  // "Tahoma" resolves to Liberation Sans through the shipped aliases.
  EXPECT_EQ(FT_New_Face(lib, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0, &face), 0);
  const bool has = FT_Get_Char_Index(face, codepoint) != 0;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return has;
}

TEST(Text, GlyphsMissingFromTheMainFaceComeFromAFallback) {
  // U+2312 (arc) is in DejaVu Sans Mono only; U+E000 is in no installed face.
  ASSERT_FALSE(MainFaceHas(0x2312));
  auto draw = [](const char16_t* text) {
    TextDC t(60, 30, MakeFont(20));
    RECT r{0, 0, 60, 30};
    DrawTextW(t.dc, text, -1, &r, DT_SINGLELINE);
    return t.Pixels();
  };
  const auto arc = draw(u"x\u2312x");
  const auto missing = draw(u"x\uE000x");
  const auto none = draw(u"xx");
  // Two comparisons are needed: differing from the U+E000 picture rules out the missing-glyph box,
  // differing from "xx" rules out a character that was dropped.
  EXPECT_NE(arc, missing);
  EXPECT_NE(arc, none);
}

// The shipped aliases (read by the test configuration too) give "Tahoma" a face whose bold
// digits are a fifth narrower than DejaVu Sans Bold's at the same cell height: Liberation Sans.
TEST(Text, TahomaIsLiberationSansAndNarrowerThanDejaVu) {
  // A cell of 100 pixels keeps rounding small beside the difference in width between the faces.
  auto digits = [](const char16_t* face) {
    TextDC t(10, 10, MakeFont(100, 600, false, false, face));
    return t.Extent(u"0123456789").cx;
  };
  const int tahoma = digits(u"Tahoma");
  EXPECT_EQ(tahoma, digits(u"Liberation Sans"));
  const int dejavu = digits(u"DejaVu Sans");
  // The limit is 15 percent, below the expected difference, to leave slack: if Tahoma measured
  // 500, DejaVu would have to exceed 575.
  EXPECT_GT(dejavu, tahoma * 115 / 100) << tahoma << " " << dejavu;
}

TEST(Text, CharacterPlacementGivesTheVisualOrderOfRightToLeftText) {
  TextDC t(4, 4, MakeFont(16));
  struct Case {
    const char16_t* text;
    std::vector<UINT> order;  // logical index -> visual position
  };
  // In the last case the line runs from the right, so the letter stands at 3 and the space at 2,
  // while the digits take 0 and 1 in reading order.
  const Case cases[] = {
      {u"ab c", {0, 1, 2, 3}},
      {u"\u05D0\u05D1 \u05D2", {3, 2, 1, 0}},               // a Hebrew line reads from the right
      {u"ab \u05D0\u05D1", {0, 1, 2, 4, 3}},                 // in an English line, only the Hebrew turns
      {u"\u05D0 12", {3, 2, 0, 1}},                           // numbers keep their digits' order
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(std::char_traits<char16_t>::length(c.text));
    // 99 is no position in these short strings, so an entry the call does not write fails the
    // comparison.
    std::vector<UINT> order(n, 99);
    GCP_RESULTSW results{};
    results.lStructSize = sizeof results;
    results.lpOrder = order.data();
    // The result packs two numbers: the width in the low 16 bits, the height in the high ones.
    const DWORD extent = GetCharacterPlacementW(t.dc, c.text, n, 0, &results, GCP_REORDER);
    EXPECT_EQ(static_cast<int>(extent & 0xFFFF), t.Extent(c.text).cx);
    EXPECT_EQ(static_cast<int>(extent >> 16), 16);
    EXPECT_EQ(order, c.order) << n;
  }
}

TEST(Text, FontConfigurationIsRefusedOnceTextWasMeasured) {
  TextDC t(10, 10, MakeFont(20));
  // Measuring comes first because it is what closes the configuration; the refusals below depend
  // on it.
  ASSERT_GT(t.Extent(u"x").cx, 0);
  // Cleared so that the code checked afterwards can only come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(AddFontConfigurationFile("/nonexistent/fonts.conf"));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_FALSE(AddFontConfigurationFile(nullptr));
}

}  // namespace
