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

// The fields of an item as the forms edit them: of one occurrence when ref names one (its
// override, else the series' fields moved to it), else of the whole item. False when the file
// does not hold it.
bool ReadFields(const std::string& text, const IcsItemRef& ref, StoreFields& out);
// Writes what differs between `read` (what ReadFields gave) and `fields`: of the occurrence
// (an override, made when there is none) or of the whole series (its overrides whose times no
// longer exist removed). Every edited component gets SEQUENCE + 1, LAST-MODIFIED and DTSTAMP.
// New times are written in localZone (UTC when empty).
IcsEditResult EditFields(const std::string& text, const IcsItemRef& ref, EditScope scope, const StoreFields& read,
                         const StoreFields& fields, const std::string& localZone, time_t now, std::string& newText);
// Ends a series before the occurrence ref names (UNTIL), its later overrides removed; from the
// first occurrence, the whole item goes.
IcsEditResult EditDeleteFrom(const std::string& text, const IcsItemRef& ref, time_t now, std::string& newText);
// The text of a file holding only the item: the file's own text when it holds nothing else,
// else a calendar of the item's components and the time zones they name.
bool ExtractItem(const std::string& text, const IcsItemRef& ref, std::string& out);
