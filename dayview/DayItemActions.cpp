/*
 * Builds the day view's menus and translates the chosen values into store calls or a follow-up for
 * the form. Deletes and completion toggles are written here through the session; edits and new
 * items are only reported back, since they need a form. The menus reuse the same numbers, so a
 * value must go to the function for its own menu: 0 is delete in the entry menu but a new
 * appointment in the new-item menu.
 */
#include "dayview/DayItemActions.h"

bool IsTaskEntry(const CListItem& entry) { return entry.GetTag() == kTaskTag; }

CItemList EntryMenu(const CLanguage& language, bool isTask, EntryAccess access) {
  CItemList menu;
  const bool writable = access == EntryAccess::writable;
  if (!writable) {
    menu.Add(language.Translate("dayview.ReadOnly"), kEntryReadOnly);
  } else {
    menu.Add(language.Translate("dayview.Edit"), kEntryEdit);
    // Only tasks have a completion state; ApplyEntryChoice checks this again.
    if (isTask) {
      menu.Add(language.Translate("dayview.ToggleState"), kEntryToggleState);
    }
  }
  menu.Add(language.Translate("context.NewAppointment"), kEntryNewAppointment);
  menu.Add(language.Translate("context.NewTask"), kEntryNewTask);
  menu.Add(language.Translate("Cancel"), kEntryCancel);
  if (writable) {
    menu.Add(language.Translate("dayview.Delete"), kEntryDelete);
  }
  return menu;
}

CItemList ScopeMenu(const CLanguage& language, ScopeUse use) {
  CItemList menu;
  menu.Add(language.Translate("dayview.ThisOccurrence"), kScopeOccurrence);
  menu.Add(language.Translate("dayview.AllOccurrences"), kScopeAll);
  if (use == ScopeUse::remove) {
    menu.Add(language.Translate("dayview.ThisAndLater"), kScopeThisAndLater);
  }
  menu.Add(language.Translate("Cancel"), kScopeCancel);
  return menu;
}

// `scope` is written only on success, so after a false return it still holds the caller's value.
bool ScopeOfChoice(int32_t value, EditScope& scope) {
  switch (value) {
    case kScopeOccurrence:
      scope = EditScope::occurrence;
      return true;
    case kScopeAll:
      scope = EditScope::all;
      return true;
    case kScopeThisAndLater:
      scope = EditScope::thisAndLater;
      return true;
    default:
      return false;
  }
}

EntryAccess AccessOf(const std::vector<CalendarRecord>& calendars, const std::string& id) {
  const CalendarRecord* c = FindCalendar(calendars, id);
  // Groups as (no calendar found, or writable): the null test comes first and guards the access to
  // `c`.
  return !c || c->writable ? EntryAccess::writable : EntryAccess::readOnly;
}

CItemList NewItemMenu(const CLanguage& language) {
  CItemList menu;
  menu.Add(language.Translate("context.NewAppointment"), kNewItemAppointment);
  menu.Add(language.Translate("context.NewTask"), kNewItemTask);
  menu.Add(language.Translate("Cancel"), kNewItemCancel);
  return menu;
}

DayViewFollowUp ApplyEntryChoice(CPimSession& session, const CListItem& entry, int32_t value, EditScope scope) {
  const bool isTask = IsTaskEntry(entry);
  const int32_t oid = entry.GetData();
  switch (value) {
    case kEntryDelete: {
      // Tasks and appointments are deleted by separate session calls, so the row's tag decides
      // which kind of item the object id refers to.
      const int32_t done = isTask ? session.DeleteTaskIn(oid, scope) : session.DeleteAppointmentIn(oid, scope);
      return done ? DayViewFollowUp::deleted : DayViewFollowUp::writeFailed;
    }
    case kEntryEdit:
      return DayViewFollowUp::edit;
    case kEntryToggleState:
      if (!isTask) {
        return DayViewFollowUp::nothing;
      }
      // The new state is the opposite of the row's check mark as last filled, not of a fresh read
      // from the store: a checked row sends 0, an unchecked one 1.
      return session.SetTaskComplete(entry.IsChecked() ? 0 : 1, oid) ? DayViewFollowUp::refill
                                                                      : DayViewFollowUp::writeFailed;
    case kEntryNewAppointment:
      return DayViewFollowUp::newAppointment;
    case kEntryNewTask:
      return DayViewFollowUp::newTask;
    // Cancel and the read-only row end here, leaving the store untouched.
    default:
      return DayViewFollowUp::nothing;
  }
}

DayViewFollowUp NewItemFollowUp(int32_t value) {
  switch (value) {
    case kNewItemAppointment:
      return DayViewFollowUp::newAppointment;
    case kNewItemTask:
      return DayViewFollowUp::newTask;
    default:
      return DayViewFollowUp::nothing;
  }
}
