// DrawMarkup checked through what it draws: each case's picture is compared pixel for pixel
// with a reference composed from plain DrawTextW calls of single words at the places the case
// states (in measured word, space and line sizes), and layout results through the rectangle
// that DT_CALCRECT returns.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "gfx/MemoryDC.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"
#include "platform/win32.h"
#include "ui/Markup.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 96;
constexpr COLORREF kWhite = 0xFFFFFF;

// Style bits, combined with |, which also serve as the key under which Reference keeps its fonts.
constexpr unsigned kPlain = 0;
constexpr unsigned kBold = 1;
constexpr unsigned kItalic = 2;
constexpr unsigned kUnderline = 4;
constexpr unsigned kSub = 16;

LOGFONTW BaseLogFont() {
  LOGFONTW font{};
  font.lfHeight = 16;
  font.lfWeight = FW_NORMAL;
  lstrcpynW(font.lfFaceName, u"Tahoma", LF_FACESIZE);
  return font;
}

// A white memory picture with the base font selected and black text.
class Canvas {
 public:
  // The font is selected for the canvas's whole life, so both DrawMarkup and the measuring in
  // Reference start from it.
  explicit Canvas(HFONT font) : memory(nullptr, kWidth, kHeight), selectedFont(memory, font) {
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(memory, &all, MakeBrush(kWhite));
    SetTextColor(memory, 0);
    SetBkMode(memory, TRANSPARENT);
  }
  HDC dc() const { return memory; }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> pixels;
    pixels.reserve(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(memory, x, y));
    }
    return pixels;
  }

 private:
  // The order matters: members are destroyed in reverse, so the old font is selected back before
  // the memory DC goes away.
  CMemoryDC memory;
  CSelectScope selectedFont;
};

// Draws the expected picture word by word with plain DrawTextW.
class Reference {
 public:
  Reference(Canvas& canvas, const LOGFONTW& base, HFONT baseFont) : dc(canvas.dc()), baseLogFont(base) {
    fonts[0] = baseFont;
    SIZE size{};
    // Measured with the canvas's base font. This one height is used for every line, also for those
    // with bold or subscript words.
    GetTextExtentPoint32W(dc, u"\u00C5y", 2, &size);
    lineHeight = size.cy;
  }
  ~Reference() {
    // Frees just the fonts made here. The base font is not in `made`; the fixture owns it and
    // deletes it.
    for (auto& [style, font] : made) DeleteObject(font);
  }

  // Creates a font at its first use and then hands out the same one, so that measuring and drawing
  // a word share it and each style is freed once.
  HFONT Font(unsigned style) {
    if (style == kPlain) return fonts[0];
    for (auto& [s, font] : made) {
      if (s == style) return font;
    }
    LOGFONTW font = baseLogFont;
    font.lfWeight = (style & kBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (style & kItalic) ? 1 : 0;
    font.lfUnderline = (style & kUnderline) ? 1 : 0;
    // Integer arithmetic: 16 * 7 / 10 makes a subscript font of height 11.
    if (style & kSub) font.lfHeight = font.lfHeight * 7 / 10;
    made.push_back({style, CreateFontIndirectW(&font)});
    return made.back().second;
  }

  int Width(const char16_t* text, unsigned style) {
    CSelectScope font(dc, Font(style));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &size);
    return size.cx;
  }

  // A word at the pen position, which then moves past it.
  Reference& Word(const char16_t* text, unsigned style = kPlain) {
    {
      CSelectScope font(dc, Font(style));
      ::SetTextColor(dc, textColor);
      // The right edge is the canvas's, not that of the case's rectangle, so the reference never
      // wraps by itself; line changes come from Down alone.
      RECT rect{penX, penY, kWidth, penY + lineHeight};
      // DT_BOTTOM sets the smaller subscript on the bottom of the line, and DrawTextW honours it
      // only together with DT_SINGLELINE.
      UINT format = DT_NOPREFIX | ((style & kSub) ? (DT_SINGLELINE | DT_BOTTOM) : 0);
      DrawTextW(dc, text, -1, &rect, format);
    }
    penX += Width(text, style);
    return *this;
  }
  // The gap between two words: one space of the next word's font; underlined when it is.
  Reference& Space(unsigned style = kPlain) {
    // A bold or italic space may differ in width from a plain one, so the style passed must be
    // that of the word that follows. Drawing is needed just for the underline; other gaps only
    // move the pen.
    const int space = Width(u" ", style);
    if (style & kUnderline) {
      CSelectScope font(dc, Font(style));
      ::SetTextColor(dc, textColor);
      RECT rect{penX, penY, penX + space, penY + lineHeight};
      DrawTextW(dc, u" ", 1, &rect, DT_NOPREFIX);
    }
    penX += space;
    return *this;
  }
  Reference& Down(int numerator, int denominator) {
    // Multiplied before dividing, so that half lines round as in the check of the last line: with
    // a line height of 19, Down(3, 2) gives 57 / 2 = 28.
    penY += numerator * lineHeight / denominator;
    penX = 0;
    return *this;
  }
  Reference& Color(COLORREF color) {
    textColor = color;
    return *this;
  }
  int LineHeight() const { return lineHeight; }

 private:
  HDC dc;
  LOGFONTW baseLogFont;
  // The borrowed base font, given out for kPlain.
  HFONT fonts[1];
  std::vector<std::pair<unsigned, HFONT>> made;
  int lineHeight = 0;
  int penX = 0;
  int penY = 0;
  COLORREF textColor = 0;
};

class MarkupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept beside the font, since Reference derives the styled fonts from it.
    base = BaseLogFont();
    font = CreateFontIndirectW(&base);
  }
  void TearDown() override { DeleteObject(font); }

  LOGFONTW base{};
  HFONT font = nullptr;
};

struct PictureCase {
  const char* name;
  const char16_t* markup;
  UINT format;
  int width;      // of the rectangle at (0, 0)
  // The y that DrawMarkup must return: 2 is one line down, and 3 the line and a half of a
  // paragraph.
  int lastLineY;  // in halves of a line height
  std::function<void(Reference&)> expect;
};

TEST_F(MarkupTest, DrawsWordsWhereTheTagsPutThem) {
  // Markup colours are written red, green, blue, while a COLORREF has red in its low byte. So
  // '#ff0000' is expected as 0x0000FF and '#0000FF' as 0xFF0000.
  const PictureCase cases[] = {
      {"bold then plain", u"<b>bold</b> plain", 0, kWidth, 0,
       [](Reference& r) { r.Word(u"bold", kBold).Space().Word(u"plain"); }},
      {"runs of white space are one space", u"one   two\nthree", 0, kWidth, 0,
       [](Reference& r) { r.Word(u"one").Space().Word(u"two").Space().Word(u"three"); }},
      {"paragraph at the start adds nothing", u"<p>x", 0, kWidth, 0, [](Reference& r) { r.Word(u"x"); }},
      {"paragraph inside is 1.5 lines down", u"x<p> y", 0, kWidth, 3,
       [](Reference& r) { r.Word(u"x").Down(3, 2).Word(u"y"); }},
      {"line break", u"one <br> two", 0, kWidth, 2, [](Reference& r) { r.Word(u"one").Down(1, 1).Word(u"two"); }},
      {"single line ignores breaks", u"a<br>b<p>c", DT_SINGLELINE, kWidth, 0,
       [](Reference& r) { r.Word(u"a").Word(u"b").Word(u"c"); }},
      {"colour with quote and number sign", u"<font color='#ff0000'>red</font> x", 0, kWidth, 0,
       [](Reference& r) { r.Color(0x0000FF).Word(u"red").Color(0).Space().Word(u"x"); }},
      {"colour bare", u"<FONT COLOR=00ff00>green</font>", 0, kWidth, 0,
       [](Reference& r) { r.Color(0x00FF00).Word(u"green"); }},
      {"colour in double quotes", u"<font color=\"#0000FF\">blue", 0, kWidth, 0,
       [](Reference& r) { r.Color(0xFF0000).Word(u"blue"); }},
      // size= pushes nothing, yet its closing tag pops the red pushed by the outer tag.
      {"font without colour", u"<font color='#ff0000'>a<font size=2>b</font>c</font>d", 0, kWidth, 0,
       [](Reference& r) { r.Color(0x0000FF).Word(u"a").Word(u"b").Color(0).Word(u"c").Word(u"d"); }},
      {"unknown tags are literal text", u"<s> <x y> a</x>b", 0, kWidth, 0,
       [](Reference& r) { r.Word(u"<s>").Space().Word(u"<x").Space().Word(u"y>").Space().Word(u"a").Word(u"b"); }},
      {"prefix names and case", u"<BOLD>a</B> <Underline>b</u> <em>c</em>", 0, kWidth, 0,
       [](Reference& r) {
         // The blank before <Underline> lies outside the tag, yet it is drawn underlined, because
         // a gap takes the style of the word after it.
         r.Word(u"a", kBold).Space(kUnderline).Word(u"b", kUnderline).Space(kItalic).Word(u"c", kItalic);
       }},
      {"no entities", u"a&amp;b", 0, kWidth, 0, [](Reference& r) { r.Word(u"a&amp;b"); }},
      {"subscript glued", u"H<sub>2</sub>O", 0, kWidth, 0,
       [](Reference& r) { r.Word(u"H").Word(u"2", kSub).Word(u"O"); }},
      {"underline through the gap", u"<u>a b</u>", 0, kWidth, 0,
       [](Reference& r) { r.Word(u"a", kUnderline).Space(kUnderline).Word(u"b", kUnderline); }},
      {"word break at 100 pixels", u"MMMMM MMMMM", DT_WORDBREAK, 100, 2,
       [](Reference& r) { r.Word(u"MMMMM").Down(1, 1).Word(u"MMMMM"); }},
      {"no word break widens the line", u"MMMMM MMMMM", 0, 100, 0,
       [](Reference& r) { r.Word(u"MMMMM").Space().Word(u"MMMMM"); }},
      // Right-to-left words: the first one read stands at the right of its line.
      {"arabic words right to left", u"<b>\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645</b><br>10:00",
       0, kWidth, 2,
       [](Reference& r) {
         // The word that comes second in the markup is drawn first, at the left. The line itself
         // still begins at x = 0, as does the 10:00 on the next one.
         r.Word(u"\u0639\u0644\u064A\u0643\u0645", kBold).Space(kBold).Word(u"\u0633\u0644\u0627\u0645", kBold);
         r.Down(1, 1).Word(u"10:00");
       }},
      {"hebrew after english", u"Lunch \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", 0, kWidth, 0,
       [](Reference& r) {
         // Only the two Hebrew words change places; the English word keeps its position at the
         // start.
         r.Word(u"Lunch").Space().Word(u"\u05E2\u05D5\u05DC\u05DD").Space().Word(u"\u05E9\u05DC\u05D5\u05DD");
       }},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas actual(font);
    // The rectangle narrows the layout, not the picture: the canvas stays 240 wide, so a line that
    // runs over a 100 pixel rectangle is still seen whole.
    RECT rect{0, 0, c.width, kHeight};
    const int lastLine = DrawMarkup(actual.dc(), c.markup, -1, &rect, c.format);

    Canvas expected(font);
    // Built on a second canvas with the same font, so that both pictures come from equal starting
    // states and any differing pixel is due to the layout.
    Reference reference(expected, base, font);
    c.expect(reference);
    EXPECT_EQ(lastLine, c.lastLineY * reference.LineHeight() / 2);
    // Compared inside EXPECT_TRUE, which keeps gtest from printing the colour vectors when they
    // differ.
    EXPECT_TRUE(actual.Pixels() == expected.Pixels());
  }
}

TEST_F(MarkupTest, WordBreakCasesFitTheHundredPixels) {
  // The break cases above only mean something if one word fits 100 pixels and two do not.
  Canvas canvas(font);
  Reference r(canvas, base, font);
  const int word = r.Width(u"MMMMM", kPlain);
  EXPECT_LT(word, 100);
  EXPECT_GT(2 * word + r.Width(u" ", kPlain), 100);
}

TEST_F(MarkupTest, CalcRectMeasuresWithoutDrawing) {
  Canvas canvas(font);
  Reference r(canvas, base, font);
  const std::vector<COLORREF> blank = canvas.Pixels();
  const int h = r.LineHeight();
  // A single word wider than the 100 pixels of its case below. Word break does not split it: the
  // line count stays at one and the returned rectangle grows to the word's width.
  const int wide = r.Width(u"MMMMMMMMMM", kPlain);
  ASSERT_GT(wide, 100);

  // `lastLine` is the top of the last line, so "one<br>two" gives h while its height is 2 * h.
  // Empty markup still measures one line high, with width 0.
  struct Case {
    const char16_t* markup;
    UINT format;
    int width;
    int lastLine;
    int expectedWidth;
    int expectedHeight;
  } cases[] = {
      {u"one<br>two", DT_CALCRECT, 200, h, std::max(r.Width(u"one", 0), r.Width(u"two", 0)), 2 * h},
      {u"MMMMMMMMMM", DT_CALCRECT | DT_WORDBREAK, 100, 0, wide, h},
      {u"ab <b>cd</b>", DT_CALCRECT, 200, 0, r.Width(u"ab", 0) + r.Width(u" ", kBold) + r.Width(u"cd", kBold), h},
      {u"", DT_CALCRECT, 200, 0, 0, h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<const char*>(c.markup));
    // Starts away from the origin and with no height, so the checks show that left and top are
    // kept and that bottom is worked out from the text.
    RECT rect{10, 20, 10 + c.width, 20};
    EXPECT_EQ(DrawMarkup(canvas.dc(), c.markup, -1, &rect, c.format), c.lastLine);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, c.expectedWidth);
    EXPECT_EQ(rect.bottom - rect.top, c.expectedHeight);
  }
  // Compares with the picture taken before the first case, so drawing by any one of them would be
  // noticed.
  EXPECT_TRUE(canvas.Pixels() == blank);
}

TEST_F(MarkupTest, CountLimitsTheTextAndNullsDrawNothing) {
  Canvas canvas(font);
  RECT rect{0, 0, 200, 0};
  // The count of 2 ends the text after "ab". The break is not reached, so the last line is still
  // at 0, and the width is that of "ab" alone.
  EXPECT_EQ(DrawMarkup(canvas.dc(), u"ab<br>cd", 2, &rect, DT_CALCRECT), 0);
  Reference r(canvas, base, font);
  EXPECT_EQ(rect.right, r.Width(u"ab", 0));

  RECT untouched{1, 2, 3, 4};
  // This text has a break, so a real layout would return a line height. The 0 and the unchanged
  // rectangle show that a null DC or null text ends the call before any measuring.
  EXPECT_EQ(DrawMarkup(nullptr, u"a<br>b", -1, &untouched, DT_CALCRECT), 0);
  EXPECT_EQ(DrawMarkup(canvas.dc(), nullptr, -1, &untouched, DT_CALCRECT), 0);
  EXPECT_EQ(untouched.right, 3);
  EXPECT_EQ(untouched.bottom, 4);
}

TEST_F(MarkupTest, DrawingLeavesTheDcAsItWas) {
  Canvas canvas(font);
  SetTextColor(canvas.dc(), 0x123456);
  // The font tag is left open on purpose: the colour must be put back even if no closing tag does
  // it. The colour set before is not black, so a reset to a default would be seen too.
  DrawMarkup(canvas.dc(), u"<font color='#ff0000'><b>x</b>", -1, nullptr, 0);
  EXPECT_EQ(GetTextColor(canvas.dc()), 0x123456u);
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), static_cast<HGDIOBJ>(font));
}

}  // namespace
