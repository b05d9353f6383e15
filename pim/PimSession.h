#pragma once
// CPimSession: one user's session on the store (the calendar control, the day view and the
// forms' save handlers each own one). It logs on when constructed and off when destroyed; the
// two range queries fill the caller's lists, the write operations store new items, set a
// task's completion and delete items. A write returns 1 when it was done and 0 when not, and
// LastWriteResult then says why.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/DateTime.h"
#include "pim/PimRecords.h"
#include "pim/store/IItemStore.h"

// What a query reads of each record: everything, or its dates alone (for marks that need no text).
enum class RecordText { withSubjects, datesOnly };

// Whether a new session logs on to the store at once, or stays logged off: a window whose store
// is still being read on another thread holds one of those until that thread hands its own over.
enum class SessionLogon { now, none };

class CPimSession {
 public:
  CPimSession();
  explicit CPimSession(SessionLogon logon);
  virtual ~CPimSession();
  // A session logged on elsewhere (on a thread of the start-up) is handed over whole; the
  // assignment logs off what it replaces.
  CPimSession(CPimSession&& other) noexcept;
  CPimSession& operator=(CPimSession&& other) noexcept;
  CPimSession(const CPimSession&) = delete;
  CPimSession& operator=(const CPimSession&) = delete;

  // The records whose start falls on a day from `first` to `last` (both included),
  // recurring appointments as their occurrences, in ascending start order. `out` is emptied
  // first, also when the session is not logged on. RecordText::datesOnly leaves subjects empty.
  int32_t QueryAppointments(const Date& first, const Date& last, AppointmentList& out, RecordText text);
  int32_t QueryTasks(const Date& first, const Date& last, TaskList& out, RecordText text);
  // The same with the appointments that began before `first` and still run into it
  // (the second and later days of a multi-day appointment), in the same order. With subjects
  // come the locations, read from the items' files: meant for the few items of a day.
  int32_t QueryAppointmentsCovering(const Date& first, const Date& last, AppointmentList& out, RecordText text);

  // The same records handed to `each` in the same order, read a year at a time and without
  // object ids (oid 0), so that a range of any length costs no more memory than a year.
  int32_t StreamAppointments(const Date& first, const Date& last,
                             const std::function<void(const AppointmentRecord&)>& each);
  int32_t StreamTasks(const Date& first, const Date& last, const std::function<void(const TaskRecord&)>& each);

  // Into the record's collection, or the default one when it names none.
  int32_t AddAppointment(const AppointmentRecord& record);
  int32_t AddTask(const TaskRecord& record);
  // 1 also when the item no longer exists: there is nothing left to change.
  int32_t SetTaskComplete(int32_t complete, int32_t oid);
  int32_t DeleteTask(int32_t oid);
  int32_t DeleteAppointment(int32_t oid);
  // Why the last write that returned 0 failed.
  WriteResult LastWriteResult() const { return lastWrite; }

  // Editing a stored item (of one occurrence of a series, or of the whole item): the record the
  // forms fill from, 0 when it cannot be read; then its write, which changes only what differs
  // and is refused (LastWriteResult: WriteError::changed) when another program changed the file
  // since the read. A record naming another collection moves the item there.
  int32_t ReadAppointmentForEdit(int32_t oid, EditScope scope, AppointmentRecord& out);
  int32_t ReadTaskForEdit(int32_t oid, EditScope scope, TaskRecord& out);
  int32_t WriteAppointmentEdit(const AppointmentRecord& record);
  int32_t WriteTaskEdit(const TaskRecord& record);
  // Deletes one occurrence, it and every later one, or the whole item.
  int32_t DeleteAppointmentIn(int32_t oid, EditScope scope);
  int32_t DeleteTaskIn(int32_t oid, EditScope scope);
  // Writes back what the session's last tick, delete or edit replaced, when the file is still as
  // that write left it.
  int32_t UndoLastWrite();
  // Whether there is a write for UndoLastWrite (a delete of an item already gone is none).
  int32_t CanUndo() const { return written != nullptr; }

  // The store's calendars in display-name order, hidden ones included; empty when not logged on.
  std::vector<CalendarRecord> QueryCalendars();

  int32_t IsLoggedOn() const { return loggedOn; }

 private:
  template <typename Record, typename ReadRest, typename Emit>
  int32_t RunQuery(ItemKind kind, StoreDate first, StoreDate last, ItemTexts texts, ItemIds ids,
                   StoreSelection selection, ReadRest readRest, Emit emit);
  template <typename Record, typename ReadRest>
  int32_t StreamByYear(ItemKind kind, StoreDate first, StoreDate last, ReadRest readRest,
                       const std::function<void(const Record&)>& each);
  int32_t DeleteItem(int32_t oid, ItemKind kind, EditScope scope);
  int32_t OpenForEdit(int32_t oid, ItemKind kind, EditScope scope, StoreFields& fields);
  int32_t WriteEdit(StoreFields fields);
  int32_t Saved(WriteResult result);
  int32_t SaveNew(NewStoreItem& item);

  std::unique_ptr<IItemStore> app;  // null when the store could not be created
  int32_t loggedOn = 0;
  WriteResult lastWrite;
  std::unique_ptr<IStoredItem> editing;  // the item of the last read for editing
  EditScope editScope = EditScope::all;
  std::unique_ptr<IStoredItem> written;  // the item of the last write, for its undo
};
