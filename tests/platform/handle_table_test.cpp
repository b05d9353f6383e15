// The handle table every service keeps its handles in: slot + generation, stale and foreign
// values refused, capacity kept.

#include "platform/HandleTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::unique_ptr<std::string> Text(const char* text) { return std::make_unique<std::string>(text); }

TEST(HandleTable, AHandleFindsItsObjectUntilRemovedAndItsSlotGetsANewGeneration) {
  HandleTable<std::string> table(4);
  void* a = table.Add(Text("a"));
  void* b = table.Add(Text("b"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(*table.Find(a), "a");
  EXPECT_EQ(*table.Find(b), "b");

  std::unique_ptr<std::string> removed = table.Remove(a);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(*removed, "a");
  EXPECT_EQ(table.Find(a), nullptr);
  EXPECT_FALSE(table.IsLive(a));
  EXPECT_EQ(table.Remove(a), nullptr);  // twice is nothing

  // The freed slot is taken again under a new generation: the old handle stays stale.
  void* c = table.Add(Text("c"));
  EXPECT_EQ(table.SlotOf(c), table.SlotOf(a));
  EXPECT_NE(c, a);
  EXPECT_EQ(HandleGeneration(c), HandleGeneration(a) + 1);
  EXPECT_EQ(table.Find(a), nullptr);
  EXPECT_EQ(*table.Find(c), "c");
  EXPECT_TRUE(table.IsLive(b));
}

TEST(HandleTable, ForeignPseudoAndOutOfRangeValuesAreNoHandles) {
  HandleTable<std::string> table(2);
  void* a = table.Add(Text("a"));
  ASSERT_EQ(HandleLowHalf(a), 1u);  // slot 0 is encoded as 1, so 0 stays free for pseudo handles
  const uintptr_t value = reinterpret_cast<uintptr_t>(a);
  const std::vector<const void*> foreign = {
      nullptr,
      PseudoHandle(HandleGeneration(a)),                                  // low half 0
      reinterpret_cast<void*>(value & 0xFFFFFFFFu),                       // generation 0
      reinterpret_cast<void*>(value + 1),                                 // a slot never used
      reinterpret_cast<void*>(EncodeHandle(2, 1)),                        // past the capacity
      reinterpret_cast<void*>(~uintptr_t{0}),                             // INVALID_HANDLE_VALUE
      reinterpret_cast<void*>(EncodeHandle(0, HandleGeneration(a) + 1)),  // a generation not given
  };
  for (const void* h : foreign) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
    EXPECT_FALSE(table.IsLive(h));
    EXPECT_EQ(table.Find(h), nullptr);
  }
  EXPECT_EQ(table.SlotOf(nullptr), table.Capacity());
}

TEST(HandleTable, AFullTableRefusesUntilASlotIsFreed) {
  HandleTable<std::string> table(2);
  void* a = table.Add(Text("a"));
  void* b = table.Add(Text("b"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(table.Add(Text("c")), nullptr);
  table.Remove(b);
  void* d = table.Add(Text("d"));
  ASSERT_NE(d, nullptr);
  std::vector<std::string> seen;
  table.ForEach([&](const std::string& s) { seen.push_back(s); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "d"}));
}

// Slots are made in chunks as the table fills: handles on both sides of a chunk's edge work,
// and a slot of a chunk not made yet is no handle, also up to a capacity that is no multiple.
TEST(HandleTable, HandlesAcrossChunksAndSlotsNotYetMade) {
  HandleTable<std::string> table(2500);
  std::vector<void*> handles;
  for (int i = 0; i < 1500; ++i) handles.push_back(table.Add(Text(std::to_string(i).c_str())));
  for (int i : {0, 1023, 1024, 1499}) {
    SCOPED_TRACE(i);
    ASSERT_NE(handles[i], nullptr);
    EXPECT_EQ(*table.Find(handles[i]), std::to_string(i));
  }
  for (uint32_t slot : {1500u, 2047u, 2048u, 2499u}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(table.IsLive(reinterpret_cast<void*>(EncodeHandle(slot, 1))));
  }
  for (int i = 1500; i < 2500; ++i) ASSERT_NE(table.Add(Text("more")), nullptr);
  EXPECT_EQ(table.Add(Text("full")), nullptr);
  EXPECT_NE(table.Remove(handles[1024]), nullptr);
  int count = 0;
  table.ForEach([&](const std::string&) { ++count; });
  EXPECT_EQ(count, 2499);
}

}  // namespace
