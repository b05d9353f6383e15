/*
 * Pins down the behaviour of CWideString, above all its sharing of text blocks: copies point to
 * one counted block, a write first gives the writer its own, and empty strings meet in one
 * uncounted block. The tests see this by comparing GetText pointers and by reading the count
 * straight from memory, so they depend on the block layout as well as on the public methods. Later
 * tests cover UTF-8 input, slicing, searching, formatting and use from several threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/WideString.h"

namespace {

// The reference count lies in the 4 bytes before the characters.
int32_t CountOf(const CWideString& s) {
  // Copied out with memcpy, which avoids reading an int32_t through a pointer of another type.
  int32_t count;
  std::memcpy(&count, reinterpret_cast<const unsigned char*>(s.GetText()) - 4, sizeof count);
  return count;
}

// Returns the address of the shared empty text, for identity checks; the static object keeps the
// pointer usable after the call.
const WCHAR* SharedEmptyText() {
  static const CWideString empty;
  return empty.GetText();
}

std::u16string Text(const CWideString& s) { return s.GetText(); }

TEST(WideString, EmptyResultsUseTheSharedEmptyBlock) {
  CWideString assigned(u"abc");
  EXPECT_EQ(assigned.Assign(u"xyz", 0), 0);
  CWideString appended;
  appended.Append(u"", -1);
  // On "abcd", Mid(5, 1) starts past the end and Mid(4, 1) exactly at the terminator; both must
  // give the shared block and not a new one of length 0.
  const CWideString empties[] = {CWideString(),
                                 CWideString(u""),
                                 CWideString(""),
                                 CWideString(u'\0'),
                                 CWideString(u"abcd").Mid(5, 1),
                                 CWideString(u"abcd").Mid(4, 1),
                                 CWideString(u"abcd").Left(0),
                                 assigned,
                                 appended};
  for (const CWideString& s : empties) {
    EXPECT_EQ(s.GetText(), SharedEmptyText());
    EXPECT_EQ(s.GetLength(), 0);
  }
  {
    CWideString copy = empties[0];
    CWideString assignedCopy;
    assignedCopy = copy;
  }
  EXPECT_EQ(CountOf(empties[0]), 0);  // never counted
  EXPECT_EQ(SharedEmptyText()[0], 0);
}

TEST(WideString, CopiesShareOneCountedBlock) {
  CWideString a(u"hello");
  EXPECT_EQ(CountOf(a), 1);
  {
    CWideString b = a;
    CWideString c;
    c = b;
    EXPECT_EQ(b.GetText(), a.GetText());
    EXPECT_EQ(c.GetText(), a.GetText());
    // One count each for a, b and c. Giving c other text below drops it to 2, and the end of the
    // scope releases b and leaves 1.
    EXPECT_EQ(CountOf(a), 3);
    c = a;  // already shares: unchanged
    CWideString& self = a;
    // Self-assignment goes through a reference, and must neither add nor release a count.
    a = self;
    EXPECT_EQ(CountOf(a), 3);
    c = u"other";
    EXPECT_EQ(CountOf(a), 2);
  }
  EXPECT_EQ(CountOf(a), 1);
}

TEST(WideString, WritingASharedBlockUnsharesFirst) {
  CWideString a(u"abcd");
  CWideString b = a;
  *b.GetWritableAt(1) = u'X';
  EXPECT_EQ(Text(a), u"abcd");
  EXPECT_EQ(Text(b), u"aXcd");
  EXPECT_EQ(CountOf(a), 1);
  EXPECT_EQ(CountOf(b), 1);

  // Same length as the text: still a private block before the caller writes.
  CWideString c = a;
  // Four characters already fit the block, so only the sharing with a can force a new one here.
  WCHAR* buffer = c.GetWritableBuffer(4);
  EXPECT_NE(buffer, a.GetText());
  buffer[0] = u'Z';
  EXPECT_EQ(Text(a), u"abcd");
  EXPECT_EQ(Text(c), u"Zbcd");
}

TEST(WideString, WritableBufferLengthFollowsTheTerminator) {
  CWideString s(u"old");
  WCHAR* buffer = s.GetWritableBuffer(260);
  buffer[0] = u'n';
  buffer[1] = u'e';
  buffer[2] = u'w';
  buffer[3] = u'!';
  buffer[4] = 0;
  // No call tells the string that the buffer was written: the length is 4 because the terminator
  // now stands at index 4, although room for 260 was requested.
  EXPECT_EQ(s.GetLength(), 4);
  EXPECT_EQ(Text(s), u"new!");
  // Index 260 lies just past the 260 requested characters and holds a terminator, so a caller that
  // fills them all still has ended text.
  EXPECT_EQ(buffer[260], 0);
}

TEST(WideString, AssignAndAppend) {
  CWideString s;
  EXPECT_EQ(s.Assign(u"abcdef", 3), 3);
  EXPECT_EQ(Text(s), u"abc");
  const WCHAR* before = s.GetText();
  s.Append(u"zzz", 0);
  s += u"";
  EXPECT_EQ(s.GetText(), before);  // nothing to append: same block
  s += CWideString(u"de");
  s.Append(u"fgh", 1);
  EXPECT_EQ(Text(s), u"abcdef");
  // Source and target are the same block, so the 6 old characters must still be readable while the
  // 12-character result is built.
  s += s;
  EXPECT_EQ(Text(s), u"abcdefabcdef");
  // A part of the string's own text.
  s.Assign(s.GetText() + 9);
  // The source pointed into the block being replaced: offset 9 of the 12 characters leaves "def",
  // which has to be copied before that block is released.
  EXPECT_EQ(Text(s), u"def");
  s = s.GetText() + 1;
  EXPECT_EQ(Text(s), u"ef");
}

TEST(WideString, NarrowTextIsUtf8) {
  // A maxCount of 0 sets no limit, and other values here count UTF-16 units of the result, not
  // bytes. The invalid byte FF and the cut-off sequence C3 each become one U+FFFD.
  struct Case {
    const char* in;
    int maxCount;
    std::u16string out;
  } cases[] = {
      {"plain", 0, u"plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       0, u"Gr\u00fc\u00dfe"},
      {"\xF0\x9F\x98\x80!", 0, u"\U0001F600!"},
      {"bad\xFF\xC3", 0, u"bad\uFFFD\uFFFD"},
      {"abcdef", 3, u"abc"},
      {"ab", 10, u"ab"},
      {"\xF0\x9F\x98\x80", 1, u""},  // the pair does not fit one unit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(CWideString(c.in, c.maxCount)), c.out) << c.in;
  }
}

TEST(WideString, LeftAndMid) {
  const CWideString abc(u"abc");
  const CWideString abcd(u"abcd");
  // A negative count, or one past the end, means the rest of the text, but a negative start gives
  // an empty string: Mid(2, -1) is "cd", Mid(-1, 1) is "".
  struct Case {
    CWideString result;
    std::u16string expected;
  } cases[] = {
      {abc.Left(5), u"abc"},    {abc.Left(-1), u"abc"},  {abc.Left(2), u"ab"},   {abcd.Mid(2, -1), u"cd"},
      {abcd.Mid(2, 10), u"cd"}, {abcd.Mid(1, 2), u"bc"}, {abcd.Mid(-1, 1), u""}, {abcd.Mid(0), u"abcd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(c.result), c.expected);
  }
  EXPECT_EQ(abc.Left(5).GetText(), abc.GetText());  // the whole text is a shared copy
}

TEST(WideString, SearchAndCompare) {
  const CWideString s(u"a.b.c");
  const CWideString empty;
  EXPECT_EQ(s.Find(u".b"), 1);
  EXPECT_EQ(s.Find(u"x"), -1);
  EXPECT_EQ(s.Find(u""), 0);
  EXPECT_EQ(s.ReverseFind(u'.'), 3);
  EXPECT_EQ(s.ReverseFind(u'x'), -1);
  EXPECT_EQ(empty.Find(u"a"), -1);
  EXPECT_EQ(empty.Find(u""), 0);
  EXPECT_EQ(empty.ReverseFind(u'a'), -1);
  EXPECT_TRUE(s == u"a.b.c");
  EXPECT_FALSE(s == u"A.b.c");
  EXPECT_EQ(s.CompareNoCase(u"A.B.C"), 0);
  EXPECT_LT(s.CompareNoCase(u"B"), 0);
  // "A" matches the first character when case is ignored, so the longer string sorts after it.
  EXPECT_GT(s.CompareNoCase(u"A"), 0);
}

TEST(WideString, FormatAndNumbers) {
  CWideString s;
  s.Format(u"%s %02i:%02d %x %%", u"at", 9, 5, 255);
  EXPECT_EQ(Text(s), u"at 09:05 ff %");
  s.Format(u"%s%s", std::u16string(1000, u'a').c_str(), std::u16string(100, u'b').c_str());
  // The full result would be 1100 characters; it is cut to 1023, which keeps all 1000 of a and the
  // first 23 of b.
  EXPECT_EQ(s.GetLength(), 1023);
  EXPECT_EQ(s.GetText()[1022], u'b');

  // Radix 10 is signed, while -1 in radix 16 shows its 32-bit pattern. INT32_MIN is included
  // because its positive value doesn't fit an int32_t, and radix 1 gives empty text.
  struct Case {
    int32_t value;
    int radix;
    std::u16string expected;
  } cases[] = {{0, 10, u"0"},
               {-42, 10, u"-42"},
               {INT32_MIN, 10, u"-2147483648"},
               {255, 16, u"ff"},
               {-1, 16, u"ffffffff"},
               {5, 2, u"101"},
               {35, 36, u"z"},
               {7, 1, u""}};
  for (const Case& c : cases) {
    s.SetNumber(c.value, c.radix);
    EXPECT_EQ(Text(s), c.expected) << c.value << " radix " << c.radix;
  }
}

TEST(WideString, CopiesReleasedOnOtherThreads) {
  const CWideString original(u"shared between threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The captured copy holds a count of its own for each thread, and the loop then adds and
    // releases counts on the same block from four threads at once.
    threads.emplace_back([copy = original] {
      for (int i = 0; i < 10000; ++i) {
        CWideString local = copy;
        CWideString other;
        other = local;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Each closure is destroyed before its join returns, so only original still counts; a lost
  // update in either direction would show as another number or as damaged text.
  EXPECT_EQ(CountOf(original), 1);
  EXPECT_EQ(Text(original), u"shared between threads");
}

}  // namespace
