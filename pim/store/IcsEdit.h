#pragma once
// The changes the program makes to a stored item (a task's completion, deleting an item or one
// occurrence). They go through the parsed tree of the whole file and write back only what they
// change, so every other line stays as it was (IcsLossless.h).

#include <ctime>
#include <string>

#include "pim/store/IItemStore.h"
#include "pim/store/IcsItems.h"

// Which item of a file, and which occurrence of it.
struct IcsItemRef {
  ItemKind kind = ItemKind::event;
  std::string idKey;           // IcsItem::idKey
  bool hasOccurrence = false;  // one occurrence of a series, named by its key
  WallTime occurrenceKey = 0;
};

enum class IcsEditResult { changed, removeFile, notFound, failed };

// Sets a task's completion: of a single item, or of one occurrence of a series through its
// override (made when there is none yet), never of the whole series.
IcsEditResult EditSetComplete(const std::string& text, const IcsItemRef& ref, bool complete, time_t now,
                              std::string& newText);
// Deletes an occurrence (EXDATE, and its override removed) or a whole single item. removeFile
// when nothing but time zones would be left in the file.
IcsEditResult EditDelete(const std::string& text, const IcsItemRef& ref, time_t now, std::string& newText);
