#pragma once
// The program's own appointment and task records, the recurrence codes they carry, and the
// growable lists the queries fill.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "platform/types.h"

// How an item repeats; the same codes are read from and written to the store.
enum class RecurrenceKind : int32_t {
  none = 0,
  daily = 1,
  weekly = 2,      // on the start's weekday
  monthly = 3,     // on the start's day of the month
  monthlyNth = 4,  // on the n-th weekday
  yearly = 5,      // on the start's day and month
  yearlyNth = 6,   // on the n-th weekday of a month
};

struct AppointmentRecord {
  SYSTEMTIME start{};
  SYSTEMTIME end{};        // all-day: the last covered day
  int32_t recurrence = 0;  // a RecurrenceKind value
  int32_t allDay = 0;
  CWideString subject;
  int32_t oid = 0;
  int32_t reminderMinutes = 0;  // 0 or less: no reminder, unless reminderAtStart
  std::string collection;       // the id of its calendar; new records: empty for the default
  CWideString location;
  CWideString notes;
  bool reminderAtStart = false;   // a reminder at the start itself
  bool reminderCustom = false;    // alarms the forms cannot show, kept as they are
  bool recurrenceCustom = false;  // a rule the forms cannot show, kept unless recurrence changes
  bool series = false;            // queries: one occurrence of a series, whether or not it has a kind
};

struct TaskRecord {
  SYSTEMTIME start{};
  SYSTEMTIME due{};
  int32_t recurrence = 0;  // a RecurrenceKind value
  int32_t complete = 0;
  CWideString subject;
  int32_t oid = 0;
  std::string collection;  // the id of its task list; new records: empty for the default
  CWideString notes;
  bool recurrenceCustom = false;  // a rule the forms cannot show, kept unless recurrence changes
  bool series = false;            // queries: one occurrence of a series, whether or not it has a kind
};

// One calendar of the store as the screens show it.
struct CalendarRecord {
  std::string id;
  CWideString name;
  COLORREF color = 0;
  bool hasColor = false;
  bool writable = false;
  bool hidden = false;  // left out of every screen
  bool synced = false;  // a calendar vdirsyncer keeps, which takes new items even while empty
  bool holdsAppointments = false;
  bool holdsTasks = false;
  bool isDefaultCalendar = false;
  bool isDefaultTaskList = false;
};

// The calendar of that id; null when there is none.
inline const CalendarRecord* FindCalendar(const std::vector<CalendarRecord>& calendars, const std::string& id) {
  for (const CalendarRecord& c : calendars)
    if (c.id == id) return &c;
  return nullptr;
}

// An ordered list of records copied in by value. When an insertion does not fit, the capacity
// becomes size + max(size, number inserted).
template <typename T>
class CRecordList {
 public:
  int GetCount() const { return static_cast<int>(records.size()); }
  const T& operator[](int index) const { return records[static_cast<size_t>(index)]; }
  T& operator[](int index) { return records[static_cast<size_t>(index)]; }
  const T* begin() const { return records.data(); }
  const T* end() const { return records.data() + records.size(); }

  void Add(const T& record) {
    if (records.size() == records.capacity()) {
      records.reserve(records.size() + std::max<size_t>(records.size(), 1));
    }
    records.push_back(record);
  }
  void RemoveAll() { records.clear(); }

 private:
  std::vector<T> records;
};

using AppointmentList = CRecordList<AppointmentRecord>;
using TaskList = CRecordList<TaskRecord>;
