#pragma once
// A disposable index under $XDG_CACHE_HOME/pelmora/ of what the files of one root held when
// they were last read, keyed by each file's version, so that a start parses only files that
// changed. It is never trusted over a file: an entry counts only while the file's version is
// the one recorded, and a missing, damaged or foreign index is ignored and rewritten.
// Beside the files' records it keeps their items' spans sorted by start, so that a query
// decodes only the files whose items may fall in its range.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pim/store/FileIo.h"
#include "pim/store/IcsItems.h"
#include "pim/store/StoreWatchLog.h"

// The first line of an index file; its number changes with the layout. A checksum of all that
// follows it (8 bytes) comes next, then the index itself, which begins with the store watch's
// token (session, sequence) its files were current under: every change after it is in that
// watch's log.
inline constexpr char kStoreIndexMagic[] = "PELMORA-STORE-INDEX 11\n";

class StoreIndexView;

struct IndexedFile {
  std::string path;  // canonical
  FileVersion version;
  std::shared_ptr<const IcsFile> file;  // null for a file that was skipped
  bool viaLink = false;                 // its name is a link: the watch does not see its target written
  // An earlier index whose record at heldAt holds this very file: its series' occurrences are
  // taken from there instead of walking their rules again.
  const StoreIndexView* heldFrom = nullptr;
  size_t heldAt = 0;
};

// A collection folder as it was listed when the index was written.
struct IndexedFolder {
  std::string path;  // canonical
  FileVersion version;
  bool hadTemporaries = false;  // writes' temporary files were in it
};

// Where an item of a record lies in time. Singles (no rule, no overrides): from = its local
// start, to = the end it covers (an all-day item's whole last day). Others (series and items
// with overrides): from = the first local start of their occurrences, to = a time by which the
// last of them has ended.
struct IndexSpan {
  int64_t from;
  int64_t to;
  uint32_t record;
  uint32_t item;
};
static_assert(sizeof(IndexSpan) == 24);
enum class SpanTable { singles, others };

// An occurrence of a series as the index keeps it: what a query row needs, and whether it is
// all-day (for what it covers).
struct IndexOccurrence {
  int64_t start;
  int64_t end;
  int64_t key;
  int32_t overrideIndex;
  int32_t allDay;
};
static_assert(sizeof(IndexOccurrence) == 32);

// Where the reminders of an item of a record can fall due (see IcsReminderReach), so that a
// reminder query decodes only the items whose alarms may fire in its range.
struct IndexReminderReach {
  int64_t from;
  int64_t to;
  int64_t lead;
  int64_t lag;
  uint32_t record;
  uint32_t item;
  uint32_t kind;  // 0 events, 1 tasks
  // Its position among the others' spans of its kind, for a series without absolute alarms:
  // the occurrences the index holds for it then tell which ranges can bring a reminder.
  // kNoOthers for the rest.
  uint32_t others;
  static constexpr uint32_t kNoOthers = UINT32_MAX;
};
static_assert(sizeof(IndexReminderReach) == 48);

// The index holds the occurrences of series up to this local time (2038-01-01), where their
// rules could be walked whole within their steps; a query reaching past it walks the rules.
WallTime IndexHorizon();

// What a record says of its file's items without decoding them.
enum IndexedFileFlags : uint32_t {
  kIndexedEvents = 1,
  kIndexedTodos = 2,
  kIndexedManyCopyKeys = 4,  // more than one item that may have copies in other files
  kIndexedCopyInFolder = 8,  // another record of its folder has the same copy key hash
  kIndexedAlarms = 16,       // an item has alarms
  kIndexedViaLink = 32,      // the name is a symbolic link to the file
};

// The key by which copies of one item in several files of a collection are found: a master's
// UID, of one kind; empty for an item that cannot have copies.
std::string_view CopyKey(const IcsItem& item);
size_t CopyKeyHash(const IcsItem& item);

// A root's index as read from its file: a table of fixed-width records sorted by path, read in
// place (mapped); a file's items are decoded only when asked for.
class StoreIndexView {
 public:
  StoreIndexView();
  ~StoreIndexView();
  StoreIndexView(StoreIndexView&&) noexcept;
  StoreIndexView& operator=(StoreIndexView&&) noexcept;

  size_t Count() const { return count; }
  // The positions of the records of a folder's files (names sorted), npos for a name without.
  std::vector<size_t> PositionsIn(const std::string& folder, const std::vector<std::string>& names) const;
  // Whether the record at a position holds the file at this version, old enough to be trusted,
  // and not skipped.
  bool Holds(size_t position, const FileVersion& version) const;
  // The version a record holds its file at, when Holds would hold for it and its name is no
  // link: what a reader may take without looking at the file while the store's watch vouches.
  bool VouchedVersion(size_t position, FileVersion& version) const;
  // The items of the record at a position; null when they cannot be read.
  FileVersion VersionAt(size_t position) const;  // as recorded
  std::shared_ptr<const IcsFile> FileAt(size_t position) const { return position < count ? Decode(position) : nullptr; }
  std::string_view PathAt(size_t position) const;
  uint32_t FlagsAt(size_t position) const;
  size_t CopyHashAt(size_t position) const;  // of the first item that may have copies, or 0
  // The spans of a kind (0 events, 1 tasks); singles sorted by start, others by record.
  size_t SpanCount(SpanTable table, int kind) const { return spanCounts[Slot(table, kind)]; }
  IndexSpan SpanAt(SpanTable table, int kind, size_t i) const;
  // The occurrences the index holds for the others' span i of a kind, sorted by start: false
  // when it holds none for that item (its rules are walked instead).
  bool OccurrencesOf(int kind, size_t i, size_t& first, size_t& n) const;
  IndexOccurrence OccurrenceAt(size_t i) const;
  // The reach of every item with reminders, sorted by its end (`to`).
  size_t ReachCount() const { return reachCount; }
  IndexReminderReach ReachAt(size_t i) const;
  // The same for an item of the record at a position; false also when it is no others' item.
  bool OccurrencesOfItem(int kind, size_t record, uint32_t item, size_t& first, size_t& n) const;
  static constexpr size_t npos = static_cast<size_t>(-1);
  // The entry at a position of the table; a null file when its record cannot be read.
  IndexedFile At(size_t position) const;
  // Whether the folder is recorded with this version, old enough to be trusted, and held no
  // temporary files: then its .ics names are the ones NamesIn gives.
  bool FolderUnchanged(const std::string& path, const FileVersion& version) const;
  // Whether the folder is recorded with another version.
  bool FolderChanged(const std::string& path, const FileVersion& version) const;
  // The names of the files recorded directly inside the folder, sorted.
  std::vector<std::string> NamesIn(const std::string& path) const;
  // Whether the folder was listed whole (no temporary files in it) when the index was written.
  bool FolderListed(const std::string& path) const;
  // The store watch's token the index's files were current under; session 0 when none. A stamp
  // beside the index file (RestampStoreIndex) may name a later one.
  const WatchToken& Token() const { return token; }
  // Everything after the checksum, as SealStoreIndex takes it.
  std::string_view Contents() const;
  // The file as it was mapped, for a stamp to name exactly it; all zero for an index parsed from
  // a text.
  struct FileIdentity {
    uint64_t device = 0, inode = 0, size = 0, sum = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  const FileIdentity& Identity() const { return identity; }

  struct Bytes;

 private:
  friend StoreIndexView ParseStoreIndex(std::string text, const std::string& root, const std::string& zoneKey);
  friend StoreIndexView LoadStoreIndex(const std::string& root);
  bool Open(const std::string& root, const std::string& zoneKey);
  std::shared_ptr<const IcsFile> Decode(size_t position) const;
  static size_t Slot(SpanTable table, int kind) { return (table == SpanTable::singles ? 0 : 2) + (kind != 0 ? 1 : 0); }

  std::unique_ptr<Bytes> bytes;
  std::vector<IcsZoneRef> zones;  // the zone table, resolved once
  std::vector<IndexedFolder> folders;
  size_t count = 0;
  size_t table = 0;  // offset of the first record
  size_t spans[4] = {};       // offsets of the span tables
  size_t spanCounts[4] = {};
  size_t runs[2] = {};         // per others' span of a kind: where its occurrences lie
  size_t occurrences = 0;      // offset of the occurrence table
  size_t occurrenceCount = 0;
  size_t reaches = 0;  // offset of the reminder reach table
  size_t reachCount = 0;
  size_t data = 0;   // offset that the records' offsets count from
  int64_t writtenNs = 0;
  WatchToken token;
  FileIdentity identity;
};

// An index file's whole text around its contents (everything after the checksum): the magic,
// then the contents' checksum, then the contents.
std::string SealStoreIndex(std::string_view contents);

// The root's index; empty when there is none or it cannot be used.
StoreIndexView LoadStoreIndex(const std::string& root);
// The same from an index file's text, for the given root and local zone key.
StoreIndexView ParseStoreIndex(std::string text, const std::string& root, const std::string& zoneKey);
// What the local times of an index depend on: the TZ setting and the local zone's name.
std::string IndexZoneKey();
void SaveStoreIndex(const std::string& root, std::vector<IndexedFile> files, const std::vector<IndexedFolder>& folders,
                    const WatchToken& token);
// Gives the index a new token: every file it records was seen unchanged after that token was
// taken. Only a small stamp beside the index file is written, naming the file it was loaded from
// (device, inode, size, time, checksum): an index written since does not take it.
void RestampStoreIndex(const std::string& root, const StoreIndexView& index, const WatchToken& token);
// The token of a stamp that names the file `id` describes; false when there is none for it.
bool ReadStoreIndexStamp(const std::string& root, const StoreIndexView::FileIdentity& id, WatchToken& token);
