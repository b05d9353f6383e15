/*
 * Checks formatting, string helpers and UTF conversion against fixed expected texts. The
 * formatting cases go through a va_list wrapper, while the length limit is tested on a larger
 * buffer with marker units. The conversion cases cover malformed input in both directions and a
 * buffer too small for a surrogate pair.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"

namespace {

// 1024 units are enough for any format, since output stops at 1023 units plus the terminator.
std::u16string Print(LPCWSTR format, ...) {
  WCHAR buffer[1024];
  va_list args;
  va_start(args, format);
  const int n = wvsprintfW(buffer, format, args);
  va_end(args);
  EXPECT_EQ(n, lstrlenW(buffer));
  return buffer;
}

TEST(Format, Conversions) {
  EXPECT_EQ(Print(u"%s|%-4s|%4s|%.2s", u"ab", u"ab", u"ab", u"abc"), u"ab|ab  |  ab|ab");
  // The sign counts towards the width: -42 in %05d gives -0042, five units in all.
  EXPECT_EQ(Print(u"%d %i %02i %05d %-3d| %3d", -5, 7, 7, -42, 1, -1), u"-5 7 07 -0042 1  |  -1");
  EXPECT_EQ(Print(u"%x %X %04x %u", 255u, 0xABCu, 10u, 4000000000u), u"ff ABC 000a 4000000000");
  EXPECT_EQ(Print(u"%c%%%ld", u'Z', 12), u"Z%12");
  // This value has no positive counterpart in 32 bits, so its digits cannot come from plain
  // negation.
  EXPECT_EQ(Print(u"%d", INT32_MIN), u"-2147483648");
  EXPECT_EQ(Print(u"%s", static_cast<LPCWSTR>(nullptr)), u"(null)");
  EXPECT_EQ(Print(u"trailing %"), u"trailing ");
}

TEST(Format, CutAt1023Units) {
  std::u16string longText(1500, u'x');
  WCHAR buffer[1100];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // 2 + 1500 units are cut to 1023. The terminator takes index 1023 and the marker at 1024 stays.
  EXPECT_EQ(wsprintfW(buffer, u"ab%s", longText.c_str()), 1023);
  EXPECT_EQ(buffer[1023], 0);
  EXPECT_EQ(buffer[1024], u'#');
  // Padding counts too: the 5 would sit at index 1999, so only blanks remain.
  EXPECT_EQ(wsprintfW(buffer, u"%2000d", 5), 1023);
  EXPECT_EQ(buffer[1022], u' ');
}

TEST(Text, CopyAndCompare) {
  WCHAR buffer[8];
  EXPECT_EQ(lstrlenW(nullptr), 0);
  // The 4 includes the terminator, which leaves room for three characters.
  lstrcpynW(buffer, u"abcdefghij", 4);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  lstrcatW(buffer, u"XY");
  EXPECT_EQ(std::u16string(buffer), u"abcXY");
  EXPECT_LT(lstrcmpW(u"abc", u"abd"), 0);
  EXPECT_GT(lstrcmpW(u"abc", u"ab"), 0);
  EXPECT_EQ(_wcsicmp(u"Gr\u00dc\u00dfe", u"gr\u00fc\u00dfE"), 0);
  EXPECT_NE(_wcsicmp(u"a", u"b"), 0);
  EXPECT_LT(_wcsicmp(u"A", u"b"), 0);  // compared as lower case
  EXPECT_EQ(_wcsnicmp(u"HELLOx", u"helloY", 5), 0);
  EXPECT_NE(_wcsnicmp(u"HELLOx", u"helloY", 6), 0);
  // U+00D7 and U+00F7 are signs lying 32 apart among the letters, so a blanket case offset would
  // swap them.
  EXPECT_EQ(towupper16(u'\u00f7'), u'\u00f7');
  EXPECT_EQ(towupper16(u'\u00ff'), u'\u0178');
  EXPECT_EQ(towlower16(u'\u00d7'), u'\u00d7');
}

TEST(Utf, Utf8ToWide) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA4\xE2\x82\xAC", u"\u00e4\u20ac"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},  // cut sequence at the end
      {"\xE2\x82"
       "a",
       u"\uFFFDa"},                                       // cut sequence before ASCII
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80\x80", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
    EXPECT_LE(Utf8ToWide(c.in).size(), c.in.size());
  }
}

TEST(Utf, BufferNeverSplitsAPair) {
  WCHAR out[4] = {0, 0, 0, u'#'};
  // One unit is left after the a, but the pair needs two, so it is dropped whole.
  EXPECT_EQ(Utf8ToWideBuffer("a\xF0\x9F\x98\x80", out, 2), 1u);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(Utf8ToWideBuffer("abcdef", out, 3), 3u);
  EXPECT_EQ(out[3], u'#');
}

TEST(Utf, WideToUtf8) {
  EXPECT_EQ(WideToUtf8(u"a\u00e4\u20ac\U0001F600"), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(WideToUtf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
}

}  // namespace
