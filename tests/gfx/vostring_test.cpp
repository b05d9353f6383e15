// CVOString: one owned block that grows by 16 spare characters, null text frees it, and the
// case-insensitive comparison treats "no block" as empty.

#include <gtest/gtest.h>

#include "gfx/VOString.h"

namespace {

TEST(VOString, AssignGrowsFreesAndCopies) {
  CVOString s(u"");
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.capacity, 16);  // the empty text still gets a block
  s.Assign(u"abc");
  EXPECT_EQ(s.capacity, 16);  // fits: the block stays
  const std::u16string twenty(20, u'x');
  s.Assign(twenty.c_str());
  EXPECT_EQ(s.GetLength(), 20);
  EXPECT_EQ(s.capacity, 36);
  EXPECT_EQ(std::u16string(s.GetText()), twenty);
  s.Assign(s.buffer + 15);  // a text inside its own block
  EXPECT_EQ(std::u16string(s.GetText()), u"xxxxx");
  s.Assign(nullptr);
  EXPECT_EQ(s.buffer, nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.capacity, 0);
}

TEST(VOString, EqualityIsExact) {
  // Picture paths: on Linux BG.png and bg.png are two files.
  CVOString s(u"/Home/Pic.PNG");
  EXPECT_TRUE(s.Equals(u"/Home/Pic.PNG"));
  EXPECT_FALSE(s.Equals(u"/home/pic.png"));
  EXPECT_FALSE(s.Equals(u"/Home/Pic.PN"));
  EXPECT_FALSE(s.Equals(u"/Home/Pic.PNG/"));
  EXPECT_FALSE(s.Equals(nullptr));
  CVOString none(nullptr);
  EXPECT_TRUE(none.Equals(nullptr));
  EXPECT_TRUE(none.Equals(u""));
  EXPECT_FALSE(none.Equals(u"a"));
}

}  // namespace
