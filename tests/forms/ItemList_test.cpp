// The item list keeps pairs in order and grows by the shared rule: when an insertion does not
// fit, the capacity becomes size + max(size, number inserted).

#include <gtest/gtest.h>

#include <vector>

#include "forms/ItemList.h"

namespace {

TEST(ItemListTest, KeepsTextsAndValuesInOrder) {
  CItemList list;
  EXPECT_EQ(list.GetCount(), 0);
  list.Add(u"Today", 40001);
  list.Add(u"Exit", -5);
  list.Add(u"", 0);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_TRUE(list.GetText(0) == u"Today");
  EXPECT_EQ(list.GetValue(0), 40001);
  EXPECT_TRUE(list.GetText(1) == u"Exit");
  EXPECT_EQ(list.GetValue(1), -5);
  EXPECT_EQ(list.GetText(2).GetLength(), 0);
  // Outside the list: an empty text and 0, never a read past the end.
  EXPECT_EQ(list.GetText(3).GetLength(), 0);
  EXPECT_EQ(list.GetText(-1).GetLength(), 0);
  EXPECT_EQ(list.GetValue(3), 0);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(ItemListTest, SingleAddsDoubleTheCapacity) {
  CItemList list;
  std::vector<int> capacities;
  for (int i = 0; i < 9; ++i) {
    list.Add(u"x", i);
    capacities.push_back(list.GetCapacity());
  }
  // 0 -> 0 + max(0, 1) = 1, 1 -> 2, 2 -> 4, 4 -> 8, 8 -> 16.
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
}

TEST(ItemListTest, AppendingManyGrowsByTheNumberInsertedWhenThatIsLarger) {
  CItemList five;
  for (int i = 0; i < 5; ++i) five.Add(u"five", i);
  CItemList list;
  list.Add(u"first", 100);
  ASSERT_EQ(list.GetCapacity(), 1);
  list.Append(five);  // 1 + max(1, 5)
  EXPECT_EQ(list.GetCapacity(), 6);
  EXPECT_EQ(list.GetCount(), 6);
  list.Append(list);  // its own pairs: 6 + max(6, 6)
  EXPECT_EQ(list.GetCapacity(), 12);
  ASSERT_EQ(list.GetCount(), 12);
  EXPECT_EQ(list.GetValue(0), 100);
  EXPECT_EQ(list.GetValue(5), 4);
  EXPECT_EQ(list.GetValue(6), 100);
  EXPECT_EQ(list.GetValue(11), 4);
}

}  // namespace
