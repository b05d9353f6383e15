#pragma once
// CPimSession: one user's session on the store (the calendar control, the day view and the
// forms' save handlers each own one). It logs on when constructed and off when destroyed; the
// two range queries fill the caller's lists, the write operations store new items, set a
// task's completion and delete items. Nothing is reported: results are counts and flags.

#include <cstdint>
#include <functional>
#include <memory>

#include "pim/PimRecords.h"

class IItemStore;
enum class ItemIds;
enum class StoreFolder;
enum class StoreSelection;
struct StoreDate;

class CPimSession {
 public:
  CPimSession();
  virtual ~CPimSession();
  // A session logged on elsewhere (on a thread of the start-up) is handed over whole.
  CPimSession(CPimSession&& other) noexcept;
  CPimSession(const CPimSession&) = delete;
  CPimSession& operator=(const CPimSession&) = delete;

  // The records whose start falls on a day from the first to the second date (both included),
  // recurring appointments as their occurrences, in ascending start order. `out` is emptied
  // first, also when the session is not logged on. datesOnly non-zero leaves subjects empty.
  int32_t QueryAppointments(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2, int32_t day2,
                            AppointmentList& out, int32_t datesOnly);
  int32_t QueryTasks(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2, int32_t day2,
                     TaskList& out, int32_t datesOnly);
  // The same with the appointments that began before the first date and still run into it
  // (the second and later days of a multi-day appointment), in the same order.
  int32_t QueryAppointmentsCovering(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2,
                                    int32_t day2, AppointmentList& out, int32_t datesOnly);

  // The same records handed to `each` in the same order, read a year at a time and without
  // object ids (oid 0), so that a range of any length costs no more memory than a year.
  int32_t StreamAppointments(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2, int32_t day2,
                             const std::function<void(const AppointmentRecord&)>& each);
  int32_t StreamTasks(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2, int32_t day2,
                      const std::function<void(const TaskRecord&)>& each);

  int32_t AddAppointment(const AppointmentRecord& record);  // always 0
  int32_t AddTask(const TaskRecord& record);                // always 0
  // 0 when not logged on, else 1 (also when the item no longer exists).
  int32_t SetTaskComplete(int32_t complete, int32_t oid);
  int32_t DeleteTask(int32_t oid);
  int32_t DeleteAppointment(int32_t oid);

  int32_t IsLoggedOn() const { return loggedOn; }

 private:
  template <typename Record, typename ReadRest, typename Emit>
  int32_t RunQuery(StoreFolder folder, StoreDate first, StoreDate last, int32_t datesOnly, ItemIds ids,
                   StoreSelection selection, ReadRest readRest, Emit emit);
  template <typename Record, typename ReadRest>
  int32_t StreamByYear(StoreFolder folder, StoreDate first, StoreDate last, ReadRest readRest,
                       const std::function<void(const Record&)>& each);
  int32_t DeleteItem(int32_t oid, StoreFolder folder);

  std::unique_ptr<IItemStore> app;  // null when the store could not be created
  int32_t loggedOn = 0;
};
