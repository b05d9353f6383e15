#include "dayview/DayItemActions.h"

#include "base/Language.h"

bool IsTaskEntry(const CListItem& entry) { return entry.GetTag() == kTaskTag; }

CItemList EntryMenu(bool isTask, EntryAccess access) {
  CItemList menu;
  if (access == EntryAccess::readOnly) {
    menu.Add(Translate("dayview.ReadOnly"), kEntryReadOnly);
  } else {
    if (isTask) {
      menu.Add(Translate("dayview.ToggleState"), kEntryToggleState);
    }
    menu.Add(Translate("dayview.Delete"), kEntryDelete);
  }
  menu.Add(Translate("context.NewAppointment"), kEntryNewAppointment);
  menu.Add(Translate("context.NewTask"), kEntryNewTask);
  menu.Add(Translate("Cancel"), kEntryCancel);
  return menu;
}

EntryAccess AccessOf(const std::vector<CalendarRecord>& calendars, const std::string& id) {
  for (const CalendarRecord& c : calendars) {
    if (c.id == id) {
      return c.writable ? EntryAccess::writable : EntryAccess::readOnly;
    }
  }
  return EntryAccess::writable;
}

CItemList NewItemMenu() {
  CItemList menu;
  menu.Add(Translate("context.NewAppointment"), kNewItemAppointment);
  menu.Add(Translate("context.NewTask"), kNewItemTask);
  menu.Add(Translate("Cancel"), kNewItemCancel);
  return menu;
}

DayViewFollowUp ApplyEntryChoice(CPimSession& session, const CListItem& entry, int32_t value) {
  const bool isTask = IsTaskEntry(entry);
  const int32_t oid = entry.GetData();
  switch (value) {
    case kEntryDelete: {
      const int32_t done = isTask ? session.DeleteTask(oid) : session.DeleteAppointment(oid);
      return done ? DayViewFollowUp::refill : DayViewFollowUp::writeFailed;
    }
    case kEntryToggleState:
      if (!isTask) {
        return DayViewFollowUp::nothing;
      }
      return session.SetTaskComplete(entry.IsChecked() ? 0 : 1, oid) ? DayViewFollowUp::refill
                                                                      : DayViewFollowUp::writeFailed;
    case kEntryNewAppointment:
      return DayViewFollowUp::newAppointment;
    case kEntryNewTask:
      return DayViewFollowUp::newTask;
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
