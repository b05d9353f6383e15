// Text beyond Latin, under the scripts font configuration: colour emoji drawn in colour, CJK,
// Devanagari, Thai, Arabic and Hebrew found by fallback instead of the missing-glyph box,
// right-to-left words in visual order.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <cstdlib>
#include <string>

#include "tests/platform/gdi/GdiFixture.h"
#include "tests/support/ScriptFonts.h"

using namespace gdi_test;
using pelmora::test::kCjkFont;
using pelmora::test::kEmojiFont;
using pelmora::test::MissingFont;
using pelmora::test::ScriptFontInstalled;

namespace {

const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new pelmora::test::ScriptFontsEnvironment);

// The day view's subject font: a cell of 14 pixels, bold, "Tahoma" (Liberation Sans here,
// which has neither emoji, CJK nor Arabic: all three come from fallbacks).
constexpr LONG kDayViewHeight = 14;

struct TextPicture : TestDC {
  TextPicture(int w, int h, const char16_t* text, LONG height = kDayViewHeight) : TestDC(w, h) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_BOLD;
    std::copy_n(u"Tahoma", 7, lf.lfFaceName);
    font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBlack);
    const int n = static_cast<int>(std::char_traits<char16_t>::length(text));
    GetTextExtentPoint32W(dc, text, n, &extent);
    RECT r{2, 2, w, h};
    DrawTextW(dc, text, n, &r, DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
  }
  // Pixels in columns [x0, x1) whose channels differ by more than 40: hue, which black text on
  // white never has.
  int Coloured(int x0, int x1) const {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        if (std::max({r, g, b}) - std::min({r, g, b}) > 40) ++n;
      }
    return n;
  }
  // The picture's columns [x0, x1), for comparing parts of two drawings.
  std::vector<uint32_t> Columns(int x0, int x1) const {
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
      for (int x = x0; x < x1; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
  }
  HFONT font = nullptr;
  SIZE extent{};
};

TEST(Scripts, BirthdayCakeIsDrawnInColourWhereItStandsAndFitsTheLine) {
  if (!ScriptFontInstalled(kEmojiFont)) GTEST_SKIP() << MissingFont(kEmojiFont, "fonts-noto-color-emoji");
  const TextPicture word(120, 24, u"Anna");
  const TextPicture cake(120, 24, u"Anna \U0001F382 60");
  const TextPicture before(120, 24, u"Anna ");
  const TextPicture upTo(120, 24, u"Anna \U0001F382");
  const int from = 2 + before.extent.cx;
  const int to = 2 + upTo.extent.cx;
  ASSERT_GT(to - from, kDayViewHeight / 2) << "the emoji takes room";
  EXPECT_EQ(word.Coloured(0, word.w), 0);
  EXPECT_GT(cake.Coloured(from, to), (to - from) * kDayViewHeight / 4);
  EXPECT_EQ(cake.Coloured(0, from), 0);
  EXPECT_EQ(cake.Coloured(to + 1, cake.w), 0);
  // Scaled from its 109-pixel strike to the line: no taller than the cell, not a dot either.
  const TextPicture emoji(60, 40, u"\U0001F382");
  const RECT ink = emoji.Ink();
  EXPECT_LE(ink.bottom - ink.top, kDayViewHeight + 1);
  EXPECT_GE(ink.bottom - ink.top, kDayViewHeight * 2 / 3);
}

enum class TextCall { DrawText, ExtTextOut };

// The cake at (2, 2) of a white 40 x 24 picture in `dc`, as 0x00RRGGBB pixels.
std::vector<uint32_t> DrawCake(HDC dc, COLORREF colour, TextCall call) {
  RECT r{0, 0, 40, 24};
  FillRect(dc, &r, MakeBrush(kWhite));
  LOGFONTW lf{};
  lf.lfHeight = kDayViewHeight;
  const COwnedFont font(CreateFontIndirectW(&lf));
  const CSelectScope selected(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  r.left = r.top = 2;
  if (call == TextCall::DrawText)
    DrawTextW(dc, u"\U0001F382", -1, &r, DT_SINGLELINE);
  else
    ExtTextOutW(dc, 2, 2, ETO_CLIPPED, &r, u"\U0001F382", 2, nullptr);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      pixels.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
    }
  return pixels;
}

// The text colour does not tint a colour glyph, ExtTextOutW (the edit control's call) draws it
// as DrawTextW does, and so does a 24-bit bitmap.
TEST(Scripts, EmojiKeepTheirOwnPixelsInBothTextCallsAndBitmapDepths) {
  if (!ScriptFontInstalled(kEmojiFont)) GTEST_SKIP() << MissingFont(kEmojiFont, "fonts-noto-color-emoji");
  const TestDC wide(40, 24);
  const std::vector<uint32_t> black = DrawCake(wide.dc, kBlack, TextCall::DrawText);
  EXPECT_NE(black, std::vector<uint32_t>(black.size(), 0xFFFFFF)) << "the emoji is drawn";
  EXPECT_EQ(black, DrawCake(wide.dc, kRed, TextCall::DrawText));
  EXPECT_EQ(black, DrawCake(wide.dc, kBlue, TextCall::ExtTextOut));

  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = {40, 40, 24, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const COwnedBitmap dib(CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  ASSERT_TRUE(dib);
  {
    const CSelectScope selected(dc, dib);
    EXPECT_EQ(DrawCake(dc, kBlack, TextCall::DrawText), black);
  }
  DeleteDC(dc);
}

// A COLR font's layers are drawn in their palette's colours (FreeType blends them when asked
// for colour), not as one shape in the text colour.
TEST(Scripts, ColourLayersAreDrawnInTheirPaletteColours) {
  const TextPicture swatch(40, 30, u"\uE200", 24);
  const RECT ink = swatch.Ink();
  ASSERT_GT(ink.right - ink.left, 10);
  int red = 0, blue = 0;
  for (int y = 0; y < swatch.h; ++y)
    for (int x = 0; x < swatch.w; ++x) {
      const COLORREF c = GetPixel(swatch.dc, x, y);
      red += c == kRed;
      blue += c == kBlue;
    }
  EXPECT_GT(red, 40);
  EXPECT_GT(blue, 10);
  // The outer layer is the ink's edge, the inner one its middle.
  EXPECT_EQ(GetPixel(swatch.dc, (ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2), kBlue);
  EXPECT_EQ(GetPixel(swatch.dc, ink.left + 1, ink.top + 1), kRed);
}

// Each letter of a script the main face lacks comes from the fallback face for it: drawn alone
// it has ink and is not the missing-glyph box. (Letters only: a vowel mark alone sits left of
// where the pen starts, over no letter.)
TEST(Scripts, CharactersOfOtherScriptsAreNotMissingGlyphBoxes) {
  // U+E000 is in no face: the main face's .notdef box, as an unfound character would look.
  const TextPicture box(40, 24, u"\uE000");
  ASSERT_GT(box.Ink().right, 0) << "the main face draws a visible .notdef";
  struct Case {
    const char* script;
    const char* font;  // null: DejaVu, always there
    const char* package;
    const char16_t* text;
  };
  const Case cases[] = {
      {"Japanese", kCjkFont, "fonts-wqy-microhei", u"\u65E5\u672C\u3053\u30AB"},  // 日本こカ
      {"Chinese", kCjkFont, "fonts-wqy-microhei", u"\u4E70\u82B1"},               // 买花
      {"Devanagari", pelmora::test::kDevanagariFont, "fonts-lohit-deva", u"\u0928\u092E\u0938\u0924"},
      {"Thai", pelmora::test::kThaiFont, "fonts-tlwg-loma-ttf", u"\u0E2A\u0E27\u0E14"},
      {"Arabic", nullptr, nullptr, u"\u0633\u0644\u0627\u0645"},
      {"Hebrew", nullptr, nullptr, u"\u05E9\u05DC\u05D5\u05DD"},
  };
  for (const Case& c : cases) {
    if (c.font && !ScriptFontInstalled(c.font)) {
      std::cout << "[ SKIPPED  ] " << c.script << ": " << MissingFont(c.font, c.package) << "\n";
      continue;
    }
    for (const char16_t* p = c.text; *p; ++p) {
      const char16_t one[2] = {*p, 0};
      const TextPicture glyph(40, 24, one);
      EXPECT_GT(glyph.Ink().right, 0) << c.script << " U+" << std::hex << static_cast<int>(*p);
      EXPECT_NE(glyph.Pixels(), box.Pixels()) << c.script << " U+" << std::hex << static_cast<int>(*p);
    }
  }
}

// Two words of a right-to-left script: the first word read stands at the right, so the left
// of the line is the second word, drawn exactly as it is alone (it is where the pen starts).
TEST(Scripts, RightToLeftWordsAreLaidOutFromTheRight) {
  struct Case {
    const char* script;
    const char16_t* line;
    const char16_t* first;
    const char16_t* second;
  };
  const Case cases[] = {
      {"Arabic", u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645", u"\u0633\u0644\u0627\u0645",
       u"\u0639\u0644\u064A\u0643\u0645"},
      {"Hebrew", u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", u"\u05E9\u05DC\u05D5\u05DD",
       u"\u05E2\u05D5\u05DC\u05DD"},
  };
  for (const Case& c : cases) {
    const TextPicture line(160, 24, c.line);
    const TextPicture first(160, 24, c.first);
    const TextPicture second(160, 24, c.second);
    ASSERT_GT(second.extent.cx, 6) << c.script;
    ASSERT_NE(first.Columns(2, second.extent.cx - 1), second.Columns(2, second.extent.cx - 1)) << c.script;
    EXPECT_EQ(line.Columns(2, second.extent.cx - 1), second.Columns(2, second.extent.cx - 1)) << c.script;
    EXPECT_GT(line.Ink().right, 2 + first.extent.cx + second.extent.cx - 2) << c.script;
  }
}

// In an English line the right-to-left words keep their place after the English ones.
TEST(Scripts, AMixedLineKeepsItsLeftToRightStart) {
  const TextPicture mixed(200, 24, u"Lunch \u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645");
  const TextPicture lunch(200, 24, u"Lunch");
  const TextPicture whole(200, 24, u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645");
  EXPECT_EQ(mixed.Columns(0, 2 + lunch.extent.cx - 1), lunch.Columns(0, 2 + lunch.extent.cx - 1));
  EXPECT_GE(mixed.Ink().right - mixed.Ink().left, whole.Ink().right - whole.Ink().left);
}

}  // namespace
