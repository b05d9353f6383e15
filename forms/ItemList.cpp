/*
 * Keeps text and value pairs in a vector, with its own growth rule and lookups that accept a
 * missing index or value.
 */
#include "forms/ItemList.h"

#include <algorithm>

void CItemList::MakeRoom(size_t inserted) {
  const size_t size = items.size();
  if (size + inserted <= items.capacity()) return;
  // At least doubles: a full list of 4 asks for 8 when one is added, but for 10 when 6 are.
  items.reserve(size + std::max(size, inserted));
}

void CItemList::Add(const CWideString& text, int32_t value) {
  MakeRoom(1);
  items.push_back(Item{text, value});
}

void CItemList::Append(const CItemList& other) {
  // Copied first: `other` may be this list.
  const std::vector<Item> added = other.items;
  MakeRoom(added.size());
  items.insert(items.end(), added.begin(), added.end());
}

const CWideString& CItemList::GetText(int index) const {
  // Static, so the returned reference outlives the call.
  static const CWideString kEmpty;
  return Contains(index) ? items[static_cast<size_t>(index)].text : kEmpty;
}

int32_t CItemList::GetValue(int index) const { return Contains(index) ? items[static_cast<size_t>(index)].value : 0; }

int CItemList::IndexOf(int32_t value) const {
  for (int i = 0; i < GetCount(); ++i)
    if (items[static_cast<size_t>(i)].value == value) return i;
  return -1;
}
