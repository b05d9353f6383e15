#pragma once
// The index a process started from, kept mapped while files it recorded are unchanged: their
// items are decoded only when a query, a write or the reminders need them, and then kept.

#include <memory>
#include <mutex>
#include <unordered_map>

#include "pim/store/StoreIndex.h"

class CIndexedFiles {
 public:
  explicit CIndexedFiles(StoreIndexView view);

  const StoreIndexView& View() const { return view; }
  // The items of the record at a position, decoded once; a record that cannot be read holds none.
  std::shared_ptr<const IcsFile> FileAt(size_t position) const;

 private:
  StoreIndexView view;
  mutable std::mutex mutex;
  // By position: a month's query decodes a few dozen records of the many.
  mutable std::unordered_map<size_t, std::shared_ptr<const IcsFile>> decoded;
};
