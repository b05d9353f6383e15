#pragma once
// CItemList: the (text, value) pairs a caller hands to the menu form, in display order. Values
// are the caller's own codes, not positions.

#include <cstdint>
#include <vector>

#include "base/WideString.h"

class CItemList {
 public:
  struct Item {
    CWideString text;
    int32_t value = 0;
  };

  void Add(const CWideString& text, int32_t value);
  // Appends every pair of `other`, in its order.
  void Append(const CItemList& other);
  void Clear() { items.clear(); }

  int GetCount() const { return static_cast<int>(items.size()); }
  // Row `index`; an index outside the list gives an empty text and the value 0.
  const CWideString& GetText(int index) const;
  int32_t GetValue(int index) const;
  // The first row holding `value`; -1 when none does.
  int IndexOf(int32_t value) const;
  // The pairs it can hold before it grows.
  int GetCapacity() const { return static_cast<int>(items.capacity()); }

 private:
  // When `inserted` more do not fit, the capacity becomes size + max(size, inserted).
  void MakeRoom(size_t inserted);
  bool Contains(int index) const { return index >= 0 && index < GetCount(); }

  std::vector<Item> items;
};
