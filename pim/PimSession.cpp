#include "pim/PimSession.h"

#include <string>
#include <utility>

#include "base/DateTime.h"
#include "pim/OwnWrites.h"
#include "pim/store/IItemStore.h"
#include "platform/kernel/kernel.h"

namespace {

// Store recurrence type -> record value; anything unknown is "not recurring".
int32_t KindFromStoreType(int32_t type) {
  switch (type) {
    case kRecursDaily:
      return static_cast<int32_t>(RecurrenceKind::daily);
    case kRecursWeekly:
      return static_cast<int32_t>(RecurrenceKind::weekly);
    case kRecursMonthly:
      return static_cast<int32_t>(RecurrenceKind::monthly);
    case kRecursMonthNth:
      return static_cast<int32_t>(RecurrenceKind::monthlyNth);
    case kRecursYearly:
      return static_cast<int32_t>(RecurrenceKind::yearly);
    case kRecursYearNth:
      return static_cast<int32_t>(RecurrenceKind::yearlyNth);
    default:
      return 0;
  }
}

// Record value -> store type; -1 for values outside 1-6, which write nothing.
int32_t StoreTypeFromKind(int32_t kind) {
  switch (static_cast<RecurrenceKind>(kind)) {
    case RecurrenceKind::daily:
      return kRecursDaily;
    case RecurrenceKind::weekly:
      return kRecursWeekly;
    case RecurrenceKind::monthly:
      return kRecursMonthly;
    case RecurrenceKind::monthlyNth:
      return kRecursMonthNth;
    case RecurrenceKind::yearly:
      return kRecursYearly;
    case RecurrenceKind::yearlyNth:
      return kRecursYearNth;
    default:
      return -1;
  }
}

void ToSystemTime(const StoreTime& t, SYSTEMTIME& out) {
  if (t.IsSet()) {
    MakeSystemTime(out, t.year, t.month, t.day, t.hour, t.minute, t.second);
  }
}

StoreTime FromSystemTime(const SYSTEMTIME& t) {
  return StoreTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

CWideString FromUtf8(const std::string& text) {
  const std::u16string wide = Utf8ToWide(text);
  CWideString result;
  result.Assign(wide.data(), static_cast<int>(wide.size()));
  return result;
}

std::string ToUtf8(const CWideString& text) {
  return WideToUtf8(std::u16string_view(text.GetText(), static_cast<size_t>(text.GetLength())));
}

int32_t RecurrenceOf(const StoreItem& item) { return item.isRecurring ? KindFromStoreType(item.recurrenceType) : 0; }

// Sets the item's recurrence pattern: D is the start, E the end (appointments) or due date.
void WriteRecurrence(NewStoreItem& item, int32_t kind, const SYSTEMTIME& d, const SYSTEMTIME& e) {
  const int32_t type = StoreTypeFromKind(kind);
  if (type < 0) {
    return;
  }
  StoreRecurrence& pattern = item.recurrence;
  item.hasRecurrence = true;
  pattern.recurrenceType = type;
  pattern.noEndDate = true;
  pattern.interval = 1;
  pattern.startTime = FromSystemTime(d);
  pattern.endTime = FromSystemTime(e);
  switch (type) {
    case kRecursWeekly:
      pattern.dayOfWeekMask = 1 << DayOfWeek(d.wYear, d.wMonth, d.wDay);
      break;
    case kRecursMonthly:
      pattern.dayOfMonth = d.wDay;
      break;
    case kRecursYearly:
      pattern.dayOfMonth = d.wDay;
      pattern.monthOfYear = d.wMonth;
      break;
    default:
      break;
  }
}

}  // namespace

CPimSession::CPimSession() : app(CreateItemStore()) {
  if (app && app->Logon()) {
    loggedOn = 1;
  }
}

CPimSession::CPimSession(CPimSession&& other) noexcept
    : app(std::move(other.app)), loggedOn(std::exchange(other.loggedOn, 0)) {}

CPimSession::~CPimSession() {
  if (loggedOn) {
    app->Logoff();
  }
  app.reset();
}

namespace {

void ReadAppointment(const StoreItem& item, AppointmentRecord& record) {
  record.allDay = item.allDay ? 1 : 0;
  ToSystemTime(item.start, record.start);
  ToSystemTime(item.end, record.end);
}

void ReadTask(const StoreItem& item, TaskRecord& record) {
  ToSystemTime(item.start, record.start);
  ToSystemTime(item.due, record.due);
  record.complete = item.complete ? 1 : 0;
}

bool Before(const StoreDate& a, const StoreDate& b) {
  return a.year != b.year ? a.year < b.year : a.month != b.month ? a.month < b.month : a.day < b.day;
}

}  // namespace

int32_t CPimSession::QueryAppointments(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2,
                                       int32_t day2, AppointmentList& out, int32_t datesOnly) {
  out.RemoveAll();
  return RunQuery<AppointmentRecord>(StoreFolder::calendar, {year1, month1, day1}, {year2, month2, day2}, datesOnly,
                                     ItemIds::assign, StoreSelection::byStart, ReadAppointment,
                                     [&](const AppointmentRecord& record) { out.Add(record); });
}

int32_t CPimSession::QueryAppointmentsCovering(int32_t year1, int32_t month1, int32_t day1, int32_t year2,
                                               int32_t month2, int32_t day2, AppointmentList& out,
                                               int32_t datesOnly) {
  out.RemoveAll();
  return RunQuery<AppointmentRecord>(StoreFolder::calendar, {year1, month1, day1}, {year2, month2, day2}, datesOnly,
                                     ItemIds::assign, StoreSelection::byOverlap, ReadAppointment,
                                     [&](const AppointmentRecord& record) { out.Add(record); });
}

int32_t CPimSession::QueryTasks(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2,
                                int32_t day2, TaskList& out, int32_t datesOnly) {
  out.RemoveAll();
  return RunQuery<TaskRecord>(StoreFolder::tasks, {year1, month1, day1}, {year2, month2, day2}, datesOnly,
                              ItemIds::assign, StoreSelection::byStart, ReadTask,
                              [&](const TaskRecord& record) { out.Add(record); });
}

int32_t CPimSession::StreamAppointments(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2,
                                        int32_t day2, const std::function<void(const AppointmentRecord&)>& each) {
  return StreamByYear<AppointmentRecord>(StoreFolder::calendar, {year1, month1, day1}, {year2, month2, day2},
                                         ReadAppointment, each);
}

int32_t CPimSession::StreamTasks(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2,
                                 int32_t day2, const std::function<void(const TaskRecord&)>& each) {
  return StreamByYear<TaskRecord>(StoreFolder::tasks, {year1, month1, day1}, {year2, month2, day2}, ReadTask, each);
}

// Records are ordered by start day first, so the years of a range, read in turn, keep the order
// of the whole range. A year is few enough records to hold and many enough months that the
// store's work per query does not add up.
template <typename Record, typename ReadRest>
int32_t CPimSession::StreamByYear(StoreFolder folder, StoreDate first, StoreDate last, ReadRest readRest,
                                  const std::function<void(const Record&)>& each) {
  int32_t count = 0;
  for (StoreDate from = first; !Before(last, from); from = StoreDate{from.year + 1, 1, 1}) {
    const StoreDate yearEnd{from.year, 12, 31};
    count += RunQuery<Record>(folder, from, Before(last, yearEnd) ? last : yearEnd, 0, ItemIds::none,
                              StoreSelection::byStart, readRest, each);
  }
  return count;
}

template <typename Record, typename ReadRest, typename Emit>
int32_t CPimSession::RunQuery(StoreFolder folder, StoreDate first, StoreDate last, int32_t datesOnly, ItemIds ids,
                              StoreSelection selection, ReadRest readRest, Emit emit) {
  int32_t count = 0;
  if (!loggedOn) {
    return 0;
  }
  // The folder, its items with recurrences included, sorted by start and restricted to the
  // whole days of the range: one step of the store.
  std::unique_ptr<IItemCollection> items = app->Restrict(folder, first, last, ids, selection);
  if (!items) {
    return 0;
  }
  StoreItem item;
  for (int index = 1; items->Item(index, datesOnly == 0, item); ++index) {
    Record record;
    record.oid = static_cast<int32_t>(item.oid);
    if (!datesOnly) {
      record.subject = FromUtf8(item.subject);
    }
    record.recurrence = RecurrenceOf(item);
    readRest(item, record);
    emit(record);
    ++count;
  }
  return count;
}

int32_t CPimSession::AddAppointment(const AppointmentRecord& record) {
  std::unique_ptr<NewStoreItem> item = app ? app->CreateItem(StoreFolder::calendar) : nullptr;
  if (!item) {
    return 0;
  }
  item->subject = ToUtf8(record.subject);
  item->start = FromSystemTime(record.start);
  item->end = FromSystemTime(record.end);
  item->allDay = record.allDay != 0;
  if (record.reminderMinutes > 0) {
    item->reminderSet = true;
    item->reminderMinutes = record.reminderMinutes;
  }
  if (record.recurrence != 0) {
    WriteRecurrence(*item, record.recurrence, record.start, record.end);
  }
  if (app->Save(*item)) {
    NotifyOwnWrite();
  }
  return 0;
}

int32_t CPimSession::AddTask(const TaskRecord& record) {
  std::unique_ptr<NewStoreItem> item = app ? app->CreateItem(StoreFolder::tasks) : nullptr;
  if (!item) {
    return 0;
  }
  item->subject = ToUtf8(record.subject);
  item->start = FromSystemTime(record.start);
  item->due = FromSystemTime(record.due);
  item->complete = record.complete != 0;
  item->reminderSet = false;  // new tasks never carry a reminder
  if (record.recurrence != 0) {
    WriteRecurrence(*item, record.recurrence, record.start, record.due);
  }
  if (app->Save(*item)) {
    NotifyOwnWrite();
  }
  return 0;
}

int32_t CPimSession::SetTaskComplete(int32_t complete, int32_t oid) {
  if (!loggedOn) {
    return 0;
  }
  if (std::unique_ptr<IStoredItem> item = app->GetItemFromOid(static_cast<uint32_t>(oid), StoreFolder::tasks)) {
    item->PutComplete(complete != 0);
    if (item->Save()) {
      NotifyOwnWrite();
    }
  }
  return 1;
}

int32_t CPimSession::DeleteTask(int32_t oid) { return DeleteItem(oid, StoreFolder::tasks); }

int32_t CPimSession::DeleteAppointment(int32_t oid) { return DeleteItem(oid, StoreFolder::calendar); }

int32_t CPimSession::DeleteItem(int32_t oid, StoreFolder folder) {
  if (!loggedOn) {
    return 0;
  }
  if (std::unique_ptr<IStoredItem> item = app->GetItemFromOid(static_cast<uint32_t>(oid), folder)) {
    if (item->Delete()) {
      NotifyOwnWrite();
    }
  }
  return 1;
}
