#pragma once
// The store interface the PIM session is written against. Plain std types only: text is UTF-8,
// times are local wall-clock times. The one implementation keeps an iCalendar vdir folder
// (VdirStore.h); nothing outside pim/store/ sees how.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What an item is: an appointment (VEVENT) or a task (VTODO).
enum class ItemKind { event, todo };

// Why a write failed. sysError, where given, is the errno of the step that failed.
enum class WriteError {
  none,
  readOnly,       // the collection is read-only (its folder, or the readOnlyCalendars setting)
  noPermission,   // the system refused the write (EACCES, EPERM, EROFS)
  diskFull,       // ENOSPC, EDQUOT
  folderMissing,  // the collection's folder or the file is gone
  changed,        // another program kept changing the file
  storeUnusable,  // the store folder cannot be used at all
  outsideStore,   // the folder is a link that leads out of the store, or no folder
  other,
};

struct WriteResult {
  WriteError error = WriteError::none;
  int sysError = 0;
  bool Ok() const { return error == WriteError::none; }
};

// The result of a failed step with its errno sorted into the reasons above.
WriteResult WriteFailure(int sysError);

// One calendar of the user's: a folder of the store holding .ics files (or the root itself).
struct StoreCollection {
  std::string id;     // the folder's name
  std::string name;   // vdirsyncer's `displayname` file, else the id
  std::string color;  // "#rrggbb" from the `color` file; empty when it has none
  bool holdsEvents = false;
  bool holdsTodos = false;
  bool writable = false;
  bool hidden = false;             // hiddenCalendars names it
  bool synced = false;             // vdirsyncer keeps it (its metadata files are there)
  bool isDefaultCalendar = false;  // new appointments go here
  bool isDefaultTaskList = false;  // new tasks go here
};

// Settings that say how the collections are used, each a list of ids or display names.
struct CollectionSettings {
  std::string defaultCalendar;
  std::string defaultTaskList;
  std::vector<std::string> hidden;    // left out of every query and of the reminders
  std::vector<std::string> readOnly;  // never written, whatever their folder allows
};
// The settings from config.ini's four keys; the two lists are comma-separated.
CollectionSettings MakeCollectionSettings(const std::string& defaultCalendar, const std::string& defaultTaskList,
                                          const std::string& hiddenList, const std::string& readOnlyList);
// Takes the settings for every store of the process; called at start-up before the first session.
void SetCollectionSettings(CollectionSettings settings);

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

// What names a stored item: its collection, its kind and its object id.
struct ItemRef {
  std::string collection;  // empty: whichever collection holds it
  ItemKind kind = ItemKind::event;
  uint32_t oid = 0;
};

// One item of a query as the store gives it: a single item or one occurrence of a series.
struct StoreItem {
  uint32_t oid = 0;
  std::string subject;   // empty unless the subject was asked for
  std::string location;  // appointments; empty unless asked for
  bool allDay = false;  // appointments
  bool isRecurring = false;
  int recurrenceType = -1;  // a kRecurs value; -1 when not recurring or the rule has none
  StoreTime start;          // appointment start; task start date
  StoreTime end;            // appointment end (all-day: the last covered day)
  StoreTime due;            // task due date
  bool complete = false;    // tasks
  std::string collection;   // the id of its collection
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
  ItemKind kind = ItemKind::event;
  std::string collection;  // the id of the collection it goes to; CreateItem names the default
  std::string subject;
  std::string location;  // appointments; empty: none
  std::string notes;     // DESCRIPTION; empty: none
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

// What the forms show of a stored item and write back when it is edited.
struct StoreFields {
  std::string subject;
  std::string location;  // appointments
  std::string notes;     // DESCRIPTION
  bool allDay = false;
  StoreTime start;  // appointment start; task start date
  StoreTime end;    // appointment end (all-day: the last covered day)
  StoreTime due;    // task due date; unset: none
  bool complete = false;
  bool hasReminder = false;
  int reminderMinutes = 0;         // before the start; 0: at the start
  bool reminderCustom = false;     // alarms the form cannot show: kept as they are while set
  int recurrenceType = -1;         // a kRecurs value; -1: once
  bool recurrenceCustom = false;   // a rule the form cannot show: kept as it is while set
  std::string collection;
  friend bool operator==(const StoreFields&, const StoreFields&) = default;
};

// What an edit of a series changes: the occurrence, the whole series, or (deleting) the
// occurrence and every later one.
enum class EditScope { occurrence, all, thisAndLater };

// Whether a query's items get object ids. Without, a long range costs no memory per occurrence.
enum class ItemIds { assign, none };

// Which items of a kind a query of a range of days gives: those whose local start falls on
// one of the days, or (appointments) also those that began earlier and still run into the
// first day. An appointment covers its start up to its end, an all-day one its last day whole;
// one whose start equals its end covers that moment only. Tasks are taken by start either way.
enum class StoreSelection { byStart, byOverlap };

// Which texts a query's item read carries. The location is read from the item's file, which is
// worth it for the few items of a day, not for a long list.
enum class ItemTexts { none, subject, subjectAndLocation };

// The result of a query: items in ascending start order (then end, then subject).
class IItemCollection {
 public:
  virtual ~IItemCollection() = default;
  // Reads the item at a 1-based index; false past the end.
  virtual bool Item(int index, ItemTexts texts, StoreItem& out) = 0;
};

// A stored item found by its object id.
class IStoredItem {
 public:
  virtual ~IStoredItem() = default;
  virtual void PutComplete(bool complete) = 0;  // tasks; taken by the next Save
  virtual WriteResult Save() = 0;
  virtual WriteResult Delete() = 0;  // one occurrence of a series, or the whole single item

  // Whether the item is one occurrence of a series.
  virtual bool IsOccurrence() const = 0;
  // The fields of the occurrence (its override, else the series' moved to it) or of the whole
  // item; the file's state they were read from is kept for Write. False when it cannot be read.
  virtual bool Read(EditScope scope, StoreFields& out) = 0;
  // Writes what differs from the last Read, in place (same file and UID, SEQUENCE + 1); refused
  // with WriteError::changed when another program changed the file since, and then Read again
  // shows the stored version. A collection other than the item's moves it there.
  virtual WriteResult Write(const StoreFields& fields, EditScope scope) = 0;
  virtual WriteResult DeleteIn(EditScope scope) = 0;
  // Writes the file back as it was before this item's last write, when it is still as that
  // write left it.
  virtual WriteResult Undo() = 0;
};

class IItemStore {
 public:
  virtual ~IItemStore() = default;

  // True when the store can be read; every other call fails until it succeeded.
  virtual bool Logon() = 0;
  virtual void Logoff() = 0;

  // The items of a kind whose local start falls on a day from first to last (both included),
  // or that cover part of those days (StoreSelection), series expanded into their occurrences;
  // their oid is 0 with ItemIds::none. Null when the store cannot be read. Hidden collections
  // are left out.
  virtual std::unique_ptr<IItemCollection> Restrict(ItemKind kind, StoreDate first, StoreDate last,
                                                    ItemIds ids = ItemIds::assign,
                                                    StoreSelection selection = StoreSelection::byStart) = 0;

  // A fresh item of a kind, its collection the default one for that kind; null when the store
  // cannot be used.
  virtual std::unique_ptr<NewStoreItem> CreateItem(ItemKind kind) = 0;
  virtual WriteResult Save(const NewStoreItem& item) = 0;

  // The item a reference names; null when there is none (also when it is not of that kind, or
  // not in the collection the reference names).
  virtual std::unique_ptr<IStoredItem> GetItem(const ItemRef& ref) = 0;

  // The collections in display-name order, hidden ones included. Empty until Logon succeeded.
  virtual std::vector<StoreCollection> Collections() = 0;

  // The reminders of all events and tasks that fall due in [fromUnix, toUnix), in order of
  // their moment. Empty until Logon succeeded.
  virtual std::vector<StoreReminder> Reminders(int64_t fromUnix, int64_t toUnix) = 0;
};

// The iCalendar vdir store at the root that StoreRoot.h resolves.
std::unique_ptr<IItemStore> CreateItemStore();
