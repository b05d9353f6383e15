/*
 * Converts between the store's items and the program's appointment and task records over one store
 * session. Range queries pass through RunQuery, which hands each converted record to a callback;
 * the streams call it once per calendar year. Results of store writes go through Saved, which
 * keeps them in lastWrite and notifies the own-write listener on success. An edit must begin with
 * a read: OpenForEdit holds the item and its scope, and WriteEdit writes to that same item.
 * Successful ticks, deletes and edits move their item to `written`, which UndoLastWrite uses up.
 */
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
  // The enum has a fixed int32_t base, so casting a stray number such as 9 is well defined and
  // lands in default, as does 0 (none).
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

// An unset time leaves `out` as it was, so callers pass a freshly made record, whose times then
// stay all zero.
void ToSystemTime(const StoreTime& t, SYSTEMTIME& out) {
  if (t.IsSet()) {
    MakeSystemTime(out, t.year, t.month, t.day, t.hour, t.minute, t.second);
  }
}

// Copies zeros as they are, so a time that was never filled in becomes a StoreTime of zeros. The
// weekday and milliseconds are not carried over.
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

// 0 covers both a single item and a series whose type has no RecurrenceKind; RunQuery fills
// `series` from isRecurring so that the two can be told apart.
int32_t RecurrenceOf(const StoreItem& item) { return item.isRecurring ? KindFromStoreType(item.recurrenceType) : 0; }

// Sets the item's recurrence pattern: D is the start, E the end (appointments) or due date.
void WriteRecurrence(NewStoreItem& item, int32_t kind, const SYSTEMTIME& d, const SYSTEMTIME& e) {
  const int32_t type = StoreTypeFromKind(kind);
  // Leaves hasRecurrence untouched, so a kind without a store type does not turn the item into a
  // series.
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
      // One bit for the weekday of the start: weekday number 3 gives 1 << 3 = 8.
      pattern.dayOfWeekMask = 1 << DayOfWeek(Date::Of(d));
      break;
    case kRecursMonthly:
      pattern.dayOfMonth = d.wDay;
      break;
    case kRecursYearly:
      pattern.dayOfMonth = d.wDay;
      pattern.monthOfYear = d.wMonth;
      break;
    // Daily and the two n-th-weekday kinds set no day fields; the pattern carries only their type
    // and start time.
    default:
      break;
  }
}

}  // namespace

CPimSession::CPimSession() : CPimSession(SessionLogon::now) {}

CPimSession::CPimSession(SessionLogon logon) {
  if (logon == SessionLogon::none) {
    // app stays null and loggedOn 0. Every method that uses the store tests loggedOn first, so
    // such a session answers as empty or unusable.
    return;
  }
  app = CreateItemStore();
  // loggedOn becomes 1 only with a store present and its logon done; the other methods rely on
  // this and use app without a null test of their own.
  if (app && app->Logon()) {
    loggedOn = 1;
  }
}

// Zeroing the source's loggedOn matters: its app is null after the move, and its destructor would
// otherwise call Logoff through it.
CPimSession::CPimSession(CPimSession&& other) noexcept
    : app(std::move(other.app)), loggedOn(std::exchange(other.loggedOn, 0)) {}

CPimSession& CPimSession::operator=(CPimSession&& other) noexcept {
  // Without this test a self-assignment would log off the live session and drop its open edit and
  // its undo.
  if (this == &other) {
    return *this;
  }
  if (loggedOn) {
    app->Logoff();
  }
  // These items came from the store being replaced, so they go before it does, and an edit or undo
  // cannot reach back into the old session.
  editing.reset();
  written.reset();
  lastWrite = {};
  app = std::move(other.app);
  loggedOn = std::exchange(other.loggedOn, 0);
  return *this;
}

CPimSession::~CPimSession() {
  if (loggedOn) {
    app->Logoff();
  }
  app.reset();
}

namespace {

// Runs as RunQuery's readRest, after the oid, subject and recurrence are set, and fills in what
// remains. Its shape must match ReadTask's, since both are passed to the same templates.
void ReadAppointment(const StoreItem& item, AppointmentRecord& record) {
  record.collection = item.collection;
  record.location = FromUtf8(item.location);
  record.allDay = item.allDay ? 1 : 0;
  ToSystemTime(item.start, record.start);
  ToSystemTime(item.end, record.end);
}

void ReadTask(const StoreItem& item, TaskRecord& record) {
  record.collection = item.collection;
  ToSystemTime(item.start, record.start);
  ToSystemTime(item.due, record.due);
  record.complete = item.complete ? 1 : 0;
}

// Strict order: equal dates give false. StreamByYear depends on that, as !Before(last, from) then
// still lets a range of a single day run once.
bool Before(const StoreDate& a, const StoreDate& b) {
  return a.year != b.year ? a.year < b.year : a.month != b.month ? a.month < b.month : a.day < b.day;
}

StoreDate StoreDateOf(const Date& date) { return StoreDate{date.year, date.month, date.day}; }

// What the store reads of each item: `withSubjects` unless the caller wants the dates alone.
ItemTexts TextsFor(RecordText text, ItemTexts withSubjects) {
  return text == RecordText::datesOnly ? ItemTexts::none : withSubjects;
}

}  // namespace

int32_t CPimSession::QueryAppointments(const Date& first, const Date& last, AppointmentList& out, RecordText text) {
  out.RemoveAll();
  return RunQuery<AppointmentRecord>(ItemKind::event, StoreDateOf(first), StoreDateOf(last),
                                     TextsFor(text, ItemTexts::subject), ItemIds::assign, StoreSelection::byStart,
                                     ReadAppointment, [&](const AppointmentRecord& record) { out.Add(record); });
}

// byOverlap is what differs from QueryAppointments: for the single day 4 March, an appointment
// from 3 to 5 March is found here but not by byStart.
int32_t CPimSession::QueryAppointmentsCovering(const Date& first, const Date& last, AppointmentList& out,
                                               RecordText text) {
  out.RemoveAll();
  return RunQuery<AppointmentRecord>(ItemKind::event, StoreDateOf(first), StoreDateOf(last),
                                     TextsFor(text, ItemTexts::subjectAndLocation), ItemIds::assign,
                                     StoreSelection::byOverlap, ReadAppointment,
                                     [&](const AppointmentRecord& record) { out.Add(record); });
}

int32_t CPimSession::QueryTasks(const Date& first, const Date& last, TaskList& out, RecordText text) {
  out.RemoveAll();
  return RunQuery<TaskRecord>(ItemKind::todo, StoreDateOf(first), StoreDateOf(last), TextsFor(text, ItemTexts::subject),
                              ItemIds::assign, StoreSelection::byStart, ReadTask,
                              [&](const TaskRecord& record) { out.Add(record); });
}

int32_t CPimSession::StreamAppointments(const Date& first, const Date& last,
                                        const std::function<void(const AppointmentRecord&)>& each) {
  return StreamByYear<AppointmentRecord>(ItemKind::event, StoreDateOf(first), StoreDateOf(last), ReadAppointment, each);
}

int32_t CPimSession::StreamTasks(const Date& first, const Date& last,
                                 const std::function<void(const TaskRecord&)>& each) {
  return StreamByYear<TaskRecord>(ItemKind::todo, StoreDateOf(first), StoreDateOf(last), ReadTask, each);
}

// Records are ordered by start day first, so the years of a range, read in turn, keep the order
// of the whole range. A year is few enough records to hold and many enough months that the
// store's work per query does not add up.
template <typename Record, typename ReadRest>
int32_t CPimSession::StreamByYear(ItemKind kind, StoreDate first, StoreDate last, ReadRest readRest,
                                  const std::function<void(const Record&)>& each) {
  int32_t count = 0;
  // From 2023-11-20 to 2025-02-10 this makes three queries: up to 2023-12-31, all of 2024, then
  // 2025-01-01 to 2025-02-10. A `last` before `first` makes none.
  for (StoreDate from = first; !Before(last, from); from = StoreDate{from.year + 1, 1, 1}) {
    const StoreDate yearEnd{from.year, 12, 31};
    count += RunQuery<Record>(kind, from, Before(last, yearEnd) ? last : yearEnd, ItemTexts::subject, ItemIds::none,
                              StoreSelection::byStart, readRest, each);
  }
  return count;
}

// Returns the number of records emitted. A session that is logged off, a range the store cannot
// open and an empty range all give 0, so the count alone does not reveal a failure. Records go to
// `emit` one by one in the store's order and are not kept here.
template <typename Record, typename ReadRest, typename Emit>
int32_t CPimSession::RunQuery(ItemKind kind, StoreDate first, StoreDate last, ItemTexts texts, ItemIds ids,
                              StoreSelection selection, ReadRest readRest, Emit emit) {
  int32_t count = 0;
  if (!loggedOn) {
    return 0;
  }
  // The kind's items with recurrences included, sorted by start and restricted to the
  // whole days of the range: one step of the store.
  std::unique_ptr<IItemCollection> items = app->Restrict(kind, first, last, ids, selection);
  if (!items) {
    return 0;
  }
  StoreItem item;
  // Positions count from 1, and the first false from Item ends the walk.
  for (int index = 1; items->Item(index, texts, item); ++index) {
    // Made anew for each item: ToSystemTime skips unset times, so a reused record would show the
    // previous item's dates.
    Record record;
    record.oid = static_cast<int32_t>(item.oid);
    if (texts != ItemTexts::none) {
      record.subject = FromUtf8(item.subject);
    }
    record.recurrence = RecurrenceOf(item);
    record.series = item.isRecurring;
    readRest(item, record);
    emit(record);
    ++count;
  }
  return count;
}

// Turns a store result into the 1 or 0 the callers return. lastWrite is replaced on success too,
// so an old error does not linger. The listener runs before this returns, and callers update
// `written` only afterwards, so during the notification CanUndo still reflects the earlier write.
int32_t CPimSession::Saved(WriteResult result) {
  lastWrite = result;
  if (!result.Ok()) {
    return 0;
  }
  NotifyOwnWrite();
  return 1;
}

int32_t CPimSession::SaveNew(NewStoreItem& item) { return Saved(app->Save(item)); }

int32_t CPimSession::AddAppointment(const AppointmentRecord& record) {
  // The store is asked only when logged on; being logged off and failing to create an item are
  // both reported as storeUnusable.
  std::unique_ptr<NewStoreItem> item = loggedOn ? app->CreateItem(ItemKind::event) : nullptr;
  if (!item) {
    return Saved({WriteError::storeUnusable, 0});
  }
  // An empty name must not overwrite the collection the new item already has.
  if (!record.collection.empty()) {
    item->collection = record.collection;
  }
  item->subject = ToUtf8(record.subject);
  item->location = ToUtf8(record.location);
  item->notes = ToUtf8(record.notes);
  item->start = FromSystemTime(record.start);
  item->end = FromSystemTime(record.end);
  item->allDay = record.allDay != 0;
  // 15 minutes gives a reminder of 15; 0 or -5 with reminderAtStart gives one of 0; 0 or -5
  // without it leaves the reminder unset.
  if (record.reminderMinutes > 0 || record.reminderAtStart) {
    item->reminderSet = true;
    item->reminderMinutes = record.reminderMinutes > 0 ? record.reminderMinutes : 0;
  }
  if (record.recurrence != 0) {
    WriteRecurrence(*item, record.recurrence, record.start, record.end);
  }
  // Adding does not touch `written`, so UndoLastWrite still applies to the tick, delete or edit
  // before it.
  return SaveNew(*item);
}

int32_t CPimSession::AddTask(const TaskRecord& record) {
  std::unique_ptr<NewStoreItem> item = loggedOn ? app->CreateItem(ItemKind::todo) : nullptr;
  if (!item) {
    return Saved({WriteError::storeUnusable, 0});
  }
  if (!record.collection.empty()) {
    item->collection = record.collection;
  }
  item->subject = ToUtf8(record.subject);
  item->notes = ToUtf8(record.notes);
  item->start = FromSystemTime(record.start);
  item->due = FromSystemTime(record.due);
  item->complete = record.complete != 0;
  item->reminderSet = false;  // new tasks never carry a reminder
  if (record.recurrence != 0) {
    WriteRecurrence(*item, record.recurrence, record.start, record.due);
  }
  return SaveNew(*item);
}

int32_t CPimSession::SetTaskComplete(int32_t complete, int32_t oid) {
  if (!loggedOn) {
    return Saved({WriteError::storeUnusable, 0});
  }
  // Records carry the id signed and the store takes it unsigned; the cast brings an id held as -1
  // back to 4294967295.
  if (std::unique_ptr<IStoredItem> item = app->GetItem({"", ItemKind::todo, static_cast<uint32_t>(oid)})) {
    item->PutComplete(complete != 0);
    const int32_t done = Saved(item->Save());
    // Moved only after a successful save, so a failed one leaves the earlier undo available.
    if (done) written = std::move(item);
    return done;
  }
  // The task is gone, which counts as done; clearing lastWrite keeps an earlier failure from being
  // taken for this call's.
  lastWrite = {};
  return 1;
}

// For a series only the one occurrence goes; DeleteItem widens the scope to the whole item when it
// is not an occurrence.
int32_t CPimSession::DeleteTask(int32_t oid) { return DeleteItem(oid, ItemKind::todo, EditScope::occurrence); }

int32_t CPimSession::DeleteAppointment(int32_t oid) {
  return DeleteItem(oid, ItemKind::event, EditScope::occurrence);
}

int32_t CPimSession::DeleteAppointmentIn(int32_t oid, EditScope scope) {
  return DeleteItem(oid, ItemKind::event, scope);
}

int32_t CPimSession::DeleteTaskIn(int32_t oid, EditScope scope) { return DeleteItem(oid, ItemKind::todo, scope); }

int32_t CPimSession::DeleteItem(int32_t oid, ItemKind kind, EditScope scope) {
  if (!loggedOn) {
    return Saved({WriteError::storeUnusable, 0});
  }
  if (std::unique_ptr<IStoredItem> item = app->GetItem({"", kind, static_cast<uint32_t>(oid)})) {
    // A single item is deleted whole, whatever the scope.
    const int32_t done = Saved(item->DeleteIn(item->IsOccurrence() ? scope : EditScope::all));
    // The deleted item is kept because undoing the delete needs it. After a failed delete the
    // previous undo stays.
    if (done) written = std::move(item);
    return done;
  }
  lastWrite = {};
  written.reset();  // nothing deleted: nothing of this to undo, and no earlier write either
  return 1;
}

// Allows one attempt per write: `written` is dropped even when the undo fails, and a second call
// returns 0 with WriteError::other. A successful undo is itself reported to the own-write listener
// through Saved.
int32_t CPimSession::UndoLastWrite() {
  if (!written) {
    return Saved({WriteError::other, 0});
  }
  const int32_t done = Saved(written->Undo());
  written.reset();
  return done;
}

int32_t CPimSession::OpenForEdit(int32_t oid, ItemKind kind, EditScope scope, StoreFields& fields) {
  // Dropped before anything can fail, so that after a failed read WriteEdit refuses instead of
  // writing to the item opened earlier.
  editing.reset();
  if (!loggedOn) {
    return 0;
  }
  editing = app->GetItem({"", kind, static_cast<uint32_t>(oid)});
  if (!editing) {
    return 0;
  }
  // Kept for WriteEdit, so the write covers the same scope the fields were read for. A single item
  // has no occurrences to choose from and is handled whole.
  editScope = editing->IsOccurrence() ? scope : EditScope::all;
  if (!editing->Read(editScope, fields)) {
    editing.reset();
    return 0;
  }
  return 1;
}

int32_t CPimSession::ReadAppointmentForEdit(int32_t oid, EditScope scope, AppointmentRecord& out) {
  StoreFields f;
  if (!OpenForEdit(oid, ItemKind::event, scope, f)) {
    return 0;
  }
  // Starts from an empty record so that unset times do not keep the caller's old values. On a
  // failed read `out` is left alone.
  out = AppointmentRecord{};
  out.oid = oid;
  out.subject = FromUtf8(f.subject);
  out.location = FromUtf8(f.location);
  out.notes = FromUtf8(f.notes);
  out.allDay = f.allDay ? 1 : 0;
  ToSystemTime(f.start, out.start);
  ToSystemTime(f.end, out.end);
  // A reminder of 0 minutes would look like none, so reminderAtStart marks it: 15 reads as 15 and
  // false, 0 as 0 and true. WriteAppointmentEdit reverses this.
  out.reminderMinutes = f.hasReminder ? f.reminderMinutes : 0;
  out.reminderAtStart = f.hasReminder && f.reminderMinutes == 0;
  out.reminderCustom = f.reminderCustom;
  // A negative type means no recurrence. A type without a RecurrenceKind also reads as 0.
  out.recurrence = f.recurrenceType >= 0 ? KindFromStoreType(f.recurrenceType) : 0;
  out.recurrenceCustom = f.recurrenceCustom;
  out.collection = f.collection;
  return 1;
}

int32_t CPimSession::ReadTaskForEdit(int32_t oid, EditScope scope, TaskRecord& out) {
  StoreFields f;
  if (!OpenForEdit(oid, ItemKind::todo, scope, f)) {
    return 0;
  }
  out = TaskRecord{};
  out.oid = oid;
  out.subject = FromUtf8(f.subject);
  out.notes = FromUtf8(f.notes);
  ToSystemTime(f.start, out.start);
  ToSystemTime(f.due, out.due);
  out.complete = f.complete ? 1 : 0;
  out.recurrence = f.recurrenceType >= 0 ? KindFromStoreType(f.recurrenceType) : 0;
  out.recurrenceCustom = f.recurrenceCustom;
  out.collection = f.collection;
  return 1;
}

// Works once per read: success moves the item to `written`, and another write without a new read
// returns 0 with WriteError::changed. After a failed write the item stays open, so the caller can
// try again.
int32_t CPimSession::WriteEdit(StoreFields fields) {
  if (!editing) {
    return Saved({WriteError::changed, 0});
  }
  const int32_t done = Saved(editing->Write(fields, editScope));
  if (done) {
    written = std::move(editing);
  }
  return done;
}

// The record's oid is not consulted; the target is the item opened by the last read for editing,
// so reads and writes must be paired.
int32_t CPimSession::WriteAppointmentEdit(const AppointmentRecord& r) {
  StoreFields f;
  f.subject = ToUtf8(r.subject);
  f.location = ToUtf8(r.location);
  f.notes = ToUtf8(r.notes);
  f.allDay = r.allDay != 0;
  f.start = FromSystemTime(r.start);
  f.end = FromSystemTime(r.end);
  f.hasReminder = r.reminderMinutes > 0 || r.reminderAtStart;
  f.reminderMinutes = r.reminderMinutes > 0 ? r.reminderMinutes : 0;
  f.reminderCustom = r.reminderCustom;
  // 1 becomes kRecursDaily; 0 and numbers outside 1-6 become -1, the value the reads take as not
  // recurring.
  f.recurrenceType = r.recurrence != 0 ? StoreTypeFromKind(r.recurrence) : -1;
  f.recurrenceCustom = r.recurrenceCustom;
  f.collection = r.collection;
  return WriteEdit(std::move(f));
}

// Fields that only appointments use, such as location, end and reminder, stay at their StoreFields
// defaults.
int32_t CPimSession::WriteTaskEdit(const TaskRecord& r) {
  StoreFields f;
  f.subject = ToUtf8(r.subject);
  f.notes = ToUtf8(r.notes);
  f.start = FromSystemTime(r.start);
  f.due = FromSystemTime(r.due);
  f.complete = r.complete != 0;
  f.recurrenceType = r.recurrence != 0 ? StoreTypeFromKind(r.recurrence) : -1;
  f.recurrenceCustom = r.recurrenceCustom;
  f.collection = r.collection;
  return WriteEdit(std::move(f));
}

std::vector<CalendarRecord> CPimSession::QueryCalendars() {
  std::vector<CalendarRecord> out;
  if (!loggedOn) {
    return out;
  }
  for (const StoreCollection& c : app->Collections()) {
    CalendarRecord record;
    record.id = c.id;
    record.name = FromUtf8(c.name);
    // Seven characters are a sign and six hex digits: "#3366CC" gives red 0x33, green 0x66 and
    // blue 0xCC, which RGB packs as 0x00CC6633. Other lengths leave hasColor false, which sets a
    // missing colour apart from black, also 0.
    if (c.color.size() == 7) {
      const auto v = static_cast<uint32_t>(std::stoul(c.color.substr(1), nullptr, 16));
      record.color = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      record.hasColor = true;
    }
    record.writable = c.writable;
    record.hidden = c.hidden;
    record.synced = c.synced;
    record.holdsAppointments = c.holdsEvents;
    record.holdsTasks = c.holdsTodos;
    record.isDefaultCalendar = c.isDefaultCalendar;
    record.isDefaultTaskList = c.isDefaultTaskList;
    out.push_back(std::move(record));
  }
  return out;
}
