#pragma once
// The store interface the PIM session is written against. Plain std types only: text is UTF-8,
// times are local wall-clock times. The one implementation keeps an iCalendar vdir folder
// (VdirStore.h); nothing outside pim/store/ sees how.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The two folders of the store: appointments and tasks.
enum class StoreFolder { calendar, tasks };

// Recurrence types as the store reports and takes them (the handheld store's published values).
constexpr int kRecursDaily = 0;
constexpr int kRecursWeekly = 1;
constexpr int kRecursMonthly = 2;
constexpr int kRecursMonthNth = 3;
constexpr int kRecursYearly = 5;
constexpr int kRecursYearNth = 6;

struct StoreDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

// A local wall-clock time; all fields 0 means "no value".
struct StoreTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool IsSet() const { return year != 0; }
  friend bool operator==(const StoreTime&, const StoreTime&) = default;
};

// One item of a query as the store gives it: a single item or one occurrence of a series.
struct StoreItem {
  uint32_t oid = 0;
  std::string subject;  // empty unless the subject was asked for
  bool allDay = false;  // appointments
  bool isRecurring = false;
  int recurrenceType = -1;  // a kRecurs value; -1 when not recurring or the rule has none
  StoreTime start;          // appointment start; task start date
  StoreTime end;            // appointment end (all-day: the last covered day)
  StoreTime due;            // task due date
  bool complete = false;    // tasks
};

// A reminder of an event or task as it falls due: one alarm of one occurrence.
struct StoreReminder {
  int64_t dueUnix = 0;  // seconds since 1970 UTC
  std::string key;      // the same for the same showing of the same item in every run
  std::string subject;
  std::string location;
  StoreTime start;      // local: an event's start, a task's due time (else its start)
  bool allDay = false;  // start is a day without a time
  bool isTask = false;
};

// The recurrence of a new item, as its creator sets it.
struct StoreRecurrence {
  int recurrenceType = -1;  // a kRecurs value
  bool noEndDate = false;
  int interval = 1;
  StoreTime startTime;    // start of each occurrence (the item's start)
  StoreTime endTime;      // end of each occurrence (the item's end or due date)
  int dayOfWeekMask = 0;  // weekly: bit 0 = Sunday ... bit 6 = Saturday
  int dayOfMonth = 0;     // monthly and yearly on a date
  int monthOfYear = 0;    // yearly on a date
};

// A new item as made by CreateItem, filled by its creator and stored by Save.
struct NewStoreItem {
  StoreFolder folder = StoreFolder::calendar;
  std::string subject;
  StoreTime start;  // appointment start; task start date
  StoreTime end;    // appointment end (all-day: the last covered day)
  StoreTime due;    // task due date
  bool allDay = false;
  bool complete = false;
  bool reminderSet = false;
  int reminderMinutes = 0;
  bool hasRecurrence = false;
  StoreRecurrence recurrence;
};

// Whether a query's items get object ids. Without, a long range costs no memory per occurrence.
enum class ItemIds { assign, none };

// Which items of a folder a query of a range of days gives: those whose local start falls on
// one of the days, or (appointments) also those that began earlier and still run into the
// first day. An appointment covers its start up to its end, an all-day one its last day whole;
// one whose start equals its end covers that moment only. Tasks are taken by start either way.
enum class StoreSelection { byStart, byOverlap };

// The result of a query: items in ascending start order (then end, then subject).
class IItemCollection {
 public:
  virtual ~IItemCollection() = default;
  // Reads the item at a 1-based index; false past the end.
  virtual bool Item(int index, bool withSubject, StoreItem& out) = 0;
};

// A stored item found by its object id.
class IStoredItem {
 public:
  virtual ~IStoredItem() = default;
  virtual void PutComplete(bool complete) = 0;  // tasks; taken by the next Save
  virtual bool Save() = 0;
  virtual bool Delete() = 0;  // one occurrence of a series, or the whole single item
};

class IItemStore {
 public:
  virtual ~IItemStore() = default;

  // True when the store can be read; every other call fails until it succeeded.
  virtual bool Logon() = 0;
  virtual void Logoff() = 0;

  // The items of a folder whose local start falls on a day from first to last (both included),
  // or that cover part of those days (StoreSelection), series expanded into their occurrences;
  // their oid is 0 with ItemIds::none. Null when the folder cannot be read.
  virtual std::unique_ptr<IItemCollection> Restrict(StoreFolder folder, StoreDate first, StoreDate last,
                                                    ItemIds ids = ItemIds::assign,
                                                    StoreSelection selection = StoreSelection::byStart) = 0;

  // A fresh item for a folder; null when the store cannot take new items.
  virtual std::unique_ptr<NewStoreItem> CreateItem(StoreFolder folder) = 0;
  virtual bool Save(const NewStoreItem& item) = 0;

  // The item of a folder with that object id; null when there is none.
  virtual std::unique_ptr<IStoredItem> GetItemFromOid(uint32_t oid, StoreFolder folder) = 0;

  // The reminders of all events and tasks that fall due in [fromUnix, toUnix), in order of
  // their moment. Empty until Logon succeeded.
  virtual std::vector<StoreReminder> Reminders(int64_t fromUnix, int64_t toUnix) = 0;
};

// The iCalendar vdir store at the root that StoreRoot.h resolves.
std::unique_ptr<IItemStore> CreateItemStore();
