/*
 * Builds the day view's menus and turns the chosen value into a store change, a follow-up for the
 * caller, or both. A value means something only for its own menu: 0 deletes in the entry menu but
 * asks for a new appointment in the other.
 */
#include "dayview/DayItemActions.h"

#include "base/Language.h"

bool IsTaskEntry(const CListItem& entry) { return entry.GetTag() == kTaskTag; }

CItemList EntryMenu(bool isTask) {
  CItemList menu;
  if (isTask) {
    menu.Add(Translate("dayview.ToggleState"), kEntryToggleState);
  }
  menu.Add(Translate("dayview.Delete"), kEntryDelete);
  menu.Add(Translate("context.NewAppointment"), kEntryNewAppointment);
  menu.Add(Translate("context.NewTask"), kEntryNewTask);
  menu.Add(Translate("Cancel"), kEntryCancel);
  return menu;
}

CItemList NewItemMenu() {
  CItemList menu;
  menu.Add(Translate("context.NewAppointment"), kNewItemAppointment);
  menu.Add(Translate("context.NewTask"), kNewItemTask);
  menu.Add(Translate("Cancel"), kNewItemCancel);
  return menu;
}

DayViewFollowUp ApplyEntryChoice(CPimSession& session, const CListItem& entry, int32_t value) {
  // The tag decides which kind of object the id refers to, so it must be read before any store
  // call.
  const bool isTask = IsTaskEntry(entry);
  const int32_t oid = entry.GetData();
  switch (value) {
    case kEntryDelete:
      if (isTask) {
        session.DeleteTask(oid);
      } else {
        session.DeleteAppointment(oid);
      }
      return DayViewFollowUp::refill;
    case kEntryToggleState:
      // EntryMenu offers the toggle for tasks only; this keeps an appointment's id from being used
      // as a task's.
      if (!isTask) {
        return DayViewFollowUp::nothing;
      }
      // Sends the opposite of the shown check mark: a checked task is set to 0.
      session.SetTaskComplete(entry.IsChecked() ? 0 : 1, oid);
      return DayViewFollowUp::refill;
    case kEntryNewAppointment:
      return DayViewFollowUp::newAppointment;
    case kEntryNewTask:
      return DayViewFollowUp::newTask;
    // Cancel and unknown values end here and leave the store untouched.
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
