// The program's changes to stored items: a task's completion, deleting an item or an
// occurrence. They run on the file's tree and write back only what they changed.

#include "pim/store/IcsEdit.h"

#include "pim/store/IcsEditParts.h"
#include "pim/store/IcsLossless.h"

IcsEditResult EditSetComplete(const std::string& text, const IcsItemRef& ref, bool complete, time_t now,
                              std::string& newText) {
  CLosslessEdit edit;
  Found found;
  if (!edit.Begin(text) || !FindItem(edit.Root(), ref, found)) {
    return IcsEditResult::notFound;
  }
  icalcomponent* target = nullptr;
  if (!ref.hasOccurrence) {
    target = found.master;
  } else if (!(target = OverrideOf(found, ref.occurrenceKey))) {
    // One occurrence of a series changes alone, never the series.
    if (!found.master || !found.masterStartProp || !IsSeries(found.master) || !SeriesHasOccurrence(text, ref)) {
      return IcsEditResult::notFound;
    }
    target = AddOverride(edit.Root(), found, ref.occurrenceKey);
  }
  if (!target) {
    return IcsEditResult::notFound;
  }
  SetCompletion(target, complete, now);
  Bump(target, now);
  return edit.Finish(newText) ? IcsEditResult::changed : IcsEditResult::failed;
}

IcsEditResult EditDelete(const std::string& text, const IcsItemRef& ref, time_t now, std::string& newText) {
  CLosslessEdit edit;
  Found found;
  if (!edit.Begin(text) || !FindItem(edit.Root(), ref, found)) {
    return IcsEditResult::notFound;
  }
  icalcomponent* const root = edit.Root();
  if (ref.hasOccurrence) {
    icalcomponent* instance = OverrideOf(found, ref.occurrenceKey);
    for (const auto& [comp, key] : found.copies) {
      if (key == ref.occurrenceKey) {
        Detach(root, comp);  // a copy of the override would stand in its place
      }
    }
    if (found.master) {
      if (instance) {
        Detach(root, instance);
      }
      icalcomponent_add_property(found.master, OccurrenceProperty(ICAL_EXDATE_PROPERTY, found, ref.occurrenceKey));
      Bump(found.master, now);
    } else if (instance) {
      Detach(root, instance);
    } else {
      return IcsEditResult::notFound;
    }
  } else {
    if (!found.master) {
      return IcsEditResult::notFound;
    }
    // Outranked copies go with the item: left behind, they would show in its place.
    for (icalcomponent* comp : found.overrides) {
      Detach(root, comp);
    }
    for (const auto& [comp, key] : found.copies) {
      Detach(root, comp);
    }
    Detach(root, found.master);
  }
  if (!HasContent(root)) {
    return IcsEditResult::removeFile;
  }
  return edit.Finish(newText) ? IcsEditResult::changed : IcsEditResult::failed;
}
