#pragma once
// The two menus of the day view and what their choices do to the store: the entry menu for a
// tapped entry and the new-item menu for a tap below the entries. Each menu has its own values.

#include <cstdint>
#include <string>
#include <vector>

#include "forms/ItemList.h"
#include "pim/PimSession.h"
#include "ui/ListCtrl.h"

// Values of the entry menu.
constexpr int32_t kEntryDelete = 0;
constexpr int32_t kEntryToggleState = 1;
constexpr int32_t kEntryCancel = 2;
constexpr int32_t kEntryNewAppointment = 5;
constexpr int32_t kEntryNewTask = 6;
constexpr int32_t kEntryReadOnly = 7;  // the row that says the calendar is read-only

// Values of the new-item menu.
constexpr int32_t kNewItemAppointment = 0;
constexpr int32_t kNewItemTask = 1;
constexpr int32_t kNewItemCancel = 2;

// The tags of the day view's rows.
constexpr const WCHAR* kAppointmentTag = u"appt";
constexpr const WCHAR* kTaskTag = u"task";

// What the day view does after a choice; writeFailed: the session's last write says why.
enum class DayViewFollowUp { nothing, refill, newAppointment, newTask, writeFailed };

// Whether an entry's item may be changed.
enum class EntryAccess { writable, readOnly };

// A row is a task when its tag is exactly "task"; every other row is an appointment.
bool IsTaskEntry(const CListItem& entry);

// Toggle (tasks only), delete, new appointment, new task, cancel; for a read-only entry one row
// saying so takes the place of toggle and delete.
CItemList EntryMenu(bool isTask, EntryAccess access = EntryAccess::writable);
// The access of an item of the collection `id`: read-only when its calendar is; an id none of
// `calendars` has is left to the store to refuse.
EntryAccess AccessOf(const std::vector<CalendarRecord>& calendars, const std::string& id);
// New appointment, new task, cancel.
CItemList NewItemMenu();

// Carries out the entry menu's choice on the entry's item (its data is the object id, its check
// mark the task's completion). A delete or toggle the store took is followed by a refill, one
// it refused by writeFailed.
DayViewFollowUp ApplyEntryChoice(CPimSession& session, const CListItem& entry, int32_t value);
DayViewFollowUp NewItemFollowUp(int32_t value);
