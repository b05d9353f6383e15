#pragma once
// The menus of the day view and what their choices do to the store: the entry menu for a tapped
// entry, the scope menu that asks which occurrences of a series a choice is for, and the
// new-item menu for a tap below the entries. Each menu has its own values.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Language.h"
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
constexpr int32_t kEntryEdit = 8;

// Values of the scope menu.
constexpr int32_t kScopeOccurrence = 0;
constexpr int32_t kScopeAll = 1;
constexpr int32_t kScopeThisAndLater = 2;
constexpr int32_t kScopeCancel = 3;

// Values of the new-item menu.
constexpr int32_t kNewItemAppointment = 0;
constexpr int32_t kNewItemTask = 1;
constexpr int32_t kNewItemCancel = 2;

// The tags of the day view's rows.
constexpr const WCHAR* kAppointmentTag = u"appt";
constexpr const WCHAR* kTaskTag = u"task";
constexpr const WCHAR* kUndoTag = u"undo";  // the row that offers to undo a delete

// What the day view does after a choice; writeFailed: the session's last write says why;
// deleted: a refill that offers the undo of the delete.
enum class DayViewFollowUp { nothing, refill, deleted, newAppointment, newTask, edit, writeFailed };

// Whether an entry's item may be changed.
enum class EntryAccess { writable, readOnly };

// A row is a task when its tag is exactly "task"; every other row is an appointment.
bool IsTaskEntry(const CListItem& entry);

// Edit, toggle (tasks only), new appointment, new task, cancel and delete, last, away from the
// row selected when the menu opens; for a read-only entry one row saying so takes the place of
// edit, toggle and delete.
CItemList EntryMenu(const CLanguage& language, bool isTask, EntryAccess access = EntryAccess::writable);
// Which occurrences of a series an edit or a delete is for: this one, all, (delete only) this
// and every later one; then cancel.
enum class ScopeUse { edit, remove };
CItemList ScopeMenu(const CLanguage& language, ScopeUse use);
// The scope of a scope menu value; false for cancel (and anything else).
bool ScopeOfChoice(int32_t value, EditScope& scope);
// The access of an item of the collection `id`: read-only when its calendar is; an id none of
// `calendars` has is left to the store to refuse.
EntryAccess AccessOf(const std::vector<CalendarRecord>& calendars, const std::string& id);
// New appointment, new task, cancel.
CItemList NewItemMenu(const CLanguage& language);

// Carries out the entry menu's choice on the entry's item (its data is the object id, its check
// mark the task's completion); a delete takes the occurrences of `scope`. A delete or toggle the
// store took is followed by a refill, one it refused by writeFailed; edit is left to the caller.
DayViewFollowUp ApplyEntryChoice(CPimSession& session, const CListItem& entry, int32_t value,
                                 EditScope scope = EditScope::occurrence);
DayViewFollowUp NewItemFollowUp(int32_t value);
