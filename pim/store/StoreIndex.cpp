// The mapped view of a root's index: checking its file whole, then reading its records in place.

#include "pim/store/StoreIndex.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "pim/store/IndexFormat.h"
#include "pim/store/StoreState.h"

using namespace store_index;

namespace {

// Maps a root's index file read-only, or takes its text from memory, and answers lookups straight
// from those bytes. Open checks the checksum, the root, the zone key and the tables' bounds first,
// and turns them into byte offsets that the accessors then read from. A file's items are decoded
// only when one file is asked for. Most accessors take a position without checking it, so callers
// must stay below the matching count. A view that fails Open is dropped for an empty one with no
// records. Files larger than this limit are not mapped at all.
constexpr int64_t kMaxIndexBytes = 512 * 1024 * 1024;

}  // namespace

// The result points into item.idKey, so it must not outlive the item or a change of that string.
std::string_view CopyKey(const IcsItem& item) {
  return item.hasMaster && !item.idKey.empty() && item.idKey[0] == 'U' ? std::string_view(item.idKey)
                                                                       : std::string_view();
}

// Mixing in the kind keeps an event and a task with the same key from hashing alike. An item
// without a copy key still gets a hash, so callers test CopyKey first.
size_t CopyKeyHash(const IcsItem& item) {
  return std::hash<std::string_view>{}(CopyKey(item)) ^ static_cast<size_t>(item.kind);
}

// An unset TZ gives "-" and an empty one gives nothing before the bar, so the two differ: with the
// local zone Europe/Paris the keys are "-|Europe/Paris" and "|Europe/Paris". Open refuses an index
// stored under another key.
std::string IndexZoneKey() {
  const char* tz = std::getenv("TZ");
  return std::string(tz ? tz : "-") + "|" + LocalZoneName();
}

// Holds the index bytes either as a string or as a mapping; view covers whichever is in use. It
// lives on the heap behind a pointer so that moving a StoreIndexView leaves the string where it
// is, since moving a short string itself would leave view dangling.
struct StoreIndexView::Bytes {
  std::string owned;
  void* mapped = nullptr;
  size_t mappedSize = 0;
  std::string_view view;
  ~Bytes() {
    if (mapped) {
      munmap(mapped, mappedSize);
    }
  }
};

// Defaulted here and not in the header, because the unique_ptr to Bytes can be destroyed only
// where Bytes is complete.
StoreIndexView::StoreIndexView() = default;
StoreIndexView::~StoreIndexView() = default;
StoreIndexView::StoreIndexView(StoreIndexView&&) noexcept = default;
StoreIndexView& StoreIndexView::operator=(StoreIndexView&&) noexcept = default;

// Needs bytes->view set beforehand. Reads the parts in the order SaveStoreIndex writes them: head,
// zones, folders, records, four span tables, two run tables, occurrences, reaches, then paths and
// file contents. On false, members may be half filled, so both callers throw the view away.
bool StoreIndexView::Open(const std::string& root, const std::string& zoneKey) {
  const std::string_view text = bytes->view;
  // The subtracted 1 drops the literal's closing zero byte: 23 bytes of magic and 8 of checksum
  // make 31.
  constexpr size_t kHead = sizeof kStoreIndexMagic - 1 + sizeof(uint64_t);
  if (text.size() < kHead || text.compare(0, sizeof kStoreIndexMagic - 1, kStoreIndexMagic) != 0) {
    return false;
  }
  // Damage that still decodes (a changed letter of a subject) would be shown as it stands.
  uint64_t sum = 0;
  // The sum starts at byte 23, which is not aligned for a uint64_t, so it is copied out instead of
  // read through a cast pointer.
  std::memcpy(&sum, text.data() + sizeof kStoreIndexMagic - 1, sizeof sum);
  // A mapping gives back the pages read as it goes: a start keeps resident only what it uses.
  size_t given = 0;
  const auto giveBack = [&](size_t read) {
    static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounded down to whole pages, so the page still being read stays: with 4096-byte pages and
    // 10000 bytes read, (31 + 10000) / 4096 is 2 and the first 8192 bytes go. A dropped page comes
    // back from the file when touched again.
    const size_t upTo = (kHead + read) / page * page;
    if (bytes->mapped && upTo > given) {
      madvise(static_cast<char*>(bytes->mapped) + given, upTo - given, MADV_DONTNEED);
      given = upTo;
    }
  };
  if (sum != Checksum(text.substr(kHead), giveBack)) {
    return false;
  }
  Reader in(text.substr(kHead));
  token.session = static_cast<uint64_t>(in.I64());
  token.sequence = static_cast<uint64_t>(in.I64());
  const std::string indexRoot = in.Str();
  const std::string zone = in.Str();
  writtenNs = in.I64();
  // An index of another root has other paths, and one made under another zone key has other local
  // times, so neither can be used here.
  if (!in.ok || indexRoot != root || zone != zoneKey) {
    return false;
  }
  // A zone the system no longer has, or a VTIMEZONE that does not read, makes its times unread.
  for (size_t n = in.Count(in.Left()); in.ok && n > 0; --n) {
    // Each row adds one entry whether or not its zone resolves, which keeps the list in the order
    // of the stored table for Decode's Reader.
    const bool owned = in.U8() != 0;
    const std::string source = in.Str();
    zones.push_back(owned ? ZoneFromText(source) : SystemZone(source));
  }
  for (size_t n = in.Count(in.Left()); in.ok && n > 0; --n) {
    IndexedFolder folder;
    folder.path = in.Str();
    folder.version.mtimeNs = in.I64();
    folder.version.inode = static_cast<uint64_t>(in.I64());
    folder.version.device = static_cast<uint64_t>(in.I64());
    folder.version.size = in.I64();
    folder.hadTemporaries = in.U8() != 0;
    folders.push_back(std::move(folder));
  }
  // Counted against what is left once the count itself is read: the table must fit whole.
  const int64_t records = in.I64();
  if (!in.ok || records < 0 || static_cast<uint64_t>(records) > in.Left() / sizeof(Record)) {
    folders.clear();
    return false;
  }
  // Offsets count from the start of the whole text, magic included, so they can be added to
  // view.data() directly.
  table = text.size() - in.Left();
  count = static_cast<size_t>(records);
  size_t at = table + count * sizeof(Record);
  // A table after the records: its count, then as many rows of `width` bytes, which must fit.
  const auto place = [&](size_t width, size_t& offset, size_t& rows) {
    uint64_t n = 0;
    // `at` moves only past bytes already found to be there, so it never exceeds the size and the
    // subtraction cannot wrap.
    if (text.size() - at < sizeof n) {
      return false;
    }
    std::memcpy(&n, text.data() + at, sizeof n);
    at += sizeof n;
    // The room is divided because n * width could overflow: 2^61 rows of 24 bytes would wrap to 0
    // and seem to fit.
    if (n > (text.size() - at) / width) {
      return false;
    }
    offset = at;
    rows = static_cast<size_t>(n);
    at += rows * width;
    return true;
  };
  // The order is that of Slot: singles of events, singles of tasks, others of events, others of
  // tasks.
  for (size_t t = 0; t < 4; ++t) {
    if (!place(sizeof(IndexSpan), spans[t], spanCounts[t])) {
      count = 0;
      return false;
    }
  }
  for (size_t kind = 0; kind < 2; ++kind) {  // as many as the others' spans, without a count
    runs[kind] = at;
    const size_t n = spanCounts[Slot(SpanTable::others, static_cast<int>(kind))];
    if (n > (text.size() - at) / sizeof(OccurrenceRun)) {
      count = 0;
      return false;
    }
    at += n * sizeof(OccurrenceRun);
  }
  if (!place(sizeof(IndexOccurrence), occurrences, occurrenceCount) ||
      !place(sizeof(IndexReminderReach), reaches, reachCount)) {
    count = 0;
    return false;
  }
  // Paths and file contents begin here, and the offsets inside the records count from this point.
  data = at;
  // Every record's ranges lie in the file and the paths are sorted, as Find relies on.
  for (size_t i = 0; i < count; ++i) {
    // Each offset is compared with the room before it is subtracted from it, so neither difference
    // wraps. PathAt(i) comes last because it is usable only once its range has passed. The order
    // is strict, so two equal paths are refused too.
    const Record r = RecordAt(text, table, i);
    const uint64_t room = text.size() - data;
    if (r.pathOffset > room || r.pathLength > room - r.pathOffset || r.fileOffset > room ||
        r.fileLength > room - r.fileOffset || (i > 0 && !(PathAt(i - 1) < PathAt(i)))) {
      count = 0;
      return false;
    }
  }
  for (size_t t = 0; t < 4; ++t) {
    for (size_t i = 0; i < spanCounts[t]; ++i) {
      IndexSpan span;
      std::memcpy(&span, text.data() + spans[t] + i * sizeof span, sizeof span);
      // A span's record number is later used as a position without another check, so one past the
      // table must fail here.
      if (span.record >= count) {
        count = 0;
        return false;
      }
    }
  }
  for (int kind = 0; kind < 2; ++kind) {
    for (size_t i = 0, n = SpanCount(SpanTable::others, kind); i < n; ++i) {
      const OccurrenceRun run = RunAt(bytes->view, runs[kind], i);
      // Testing first before subtracting it keeps the difference from wrapping; a run may be empty
      // and start right at the end.
      if (run.first > occurrenceCount || run.count > occurrenceCount - run.first) {
        count = 0;
        return false;
      }
    }
  }
  for (size_t i = 0; i < reachCount; ++i) {
    const IndexReminderReach r = ReachAt(i);
    const bool others = r.others != IndexReminderReach::kNoOthers;
    const IndexSpan span = others && r.kind < 2 && r.others < SpanCount(SpanTable::others, static_cast<int>(r.kind))
                               ? SpanAt(SpanTable::others, static_cast<int>(r.kind), r.others)
                               : IndexSpan{};
    if (r.record >= count || r.kind > 1 || (others && (span.record != r.record || span.item != r.item)) ||
        (i > 0 && ReachAt(i - 1).to > r.to)) {
      count = 0;
      return false;
    }
  }
  // Checked whole, the mapping is given back: what a query reads is mapped again on demand.
  if (bytes->mapped) {
    madvise(bytes->mapped, bytes->mappedSize, MADV_DONTNEED);
  }
  return true;
}

// i must be below SpanCount. The row is copied out because the tables follow strings of varying
// length and may lie at any alignment.
IndexSpan StoreIndexView::SpanAt(SpanTable which, int kind, size_t i) const {
  IndexSpan span;
  std::memcpy(&span, bytes->view.data() + spans[Slot(which, kind)] + i * sizeof span, sizeof span);
  return span;
}

// The run table has one row for each others' span in the same order, so i serves both. A true
// result with n of 0 means that the series has no occurrence up to the horizon, which differs from
// false, where nothing is known.
bool StoreIndexView::OccurrencesOf(int kind, size_t i, size_t& first, size_t& n) const {
  const OccurrenceRun run = RunAt(bytes->view, runs[kind != 0 ? 1 : 0], i);
  first = run.first;
  n = run.count;
  return run.held != 0;
}

// Binary search by record, then item. With spans (2,0), (2,3), (5,0), a search for (2,1) ends at
// index 1, and the last comparison rejects it because (2,3) is another item. When the item is not
// found, first and n keep their old values.
bool StoreIndexView::OccurrencesOfItem(int kind, size_t record, uint32_t item, size_t& first, size_t& n) const {
  // The others' spans of a kind lie in record order.
  size_t low = 0;
  size_t high = SpanCount(SpanTable::others, kind);
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const IndexSpan span = SpanAt(SpanTable::others, kind, mid);
    (span.record < record || (span.record == record && span.item < item) ? low = mid + 1 : high = mid);
  }
  if (low == SpanCount(SpanTable::others, kind)) {
    return false;
  }
  const IndexSpan span = SpanAt(SpanTable::others, kind, low);
  return span.record == record && span.item == item && OccurrencesOf(kind, low, first, n);
}

// i counts over the one table that both kinds share, as the `first` from OccurrencesOf does.
IndexOccurrence StoreIndexView::OccurrenceAt(size_t i) const {
  IndexOccurrence occ;
  std::memcpy(&occ, bytes->view.data() + occurrences + i * sizeof occ, sizeof occ);
  return occ;
}

IndexReminderReach StoreIndexView::ReachAt(size_t i) const {
  IndexReminderReach r;
  std::memcpy(&r, bytes->view.data() + reaches + i * sizeof r, sizeof r);
  return r;
}

WallTime IndexHorizon() {
  static const WallTime horizon = WallFromFields(2038, 1, 1, 0, 0, 0);
  return horizon;
}

uint32_t StoreIndexView::FlagsAt(size_t position) const { return RecordAt(bytes->view, table, position).flags; }

size_t StoreIndexView::CopyHashAt(size_t position) const {
  return static_cast<size_t>(RecordAt(bytes->view, table, position).copyHash);
}

// The path points into the index bytes and stays valid while this view, or the one it was moved
// into, lives.
std::string_view StoreIndexView::PathAt(size_t position) const {
  const Record r = RecordAt(bytes->view, table, position);
  return bytes->view.substr(data + r.pathOffset, r.pathLength);
}

// The Reader sees only this file's slice, so a damaged item cannot run on into the next file's
// bytes. One item that fails to read makes the whole result null; a partial list is never
// returned.
std::shared_ptr<const IcsFile> StoreIndexView::Decode(size_t position) const {
  const Record r = RecordAt(bytes->view, table, position);
  Reader in(bytes->view.substr(data + r.fileOffset, r.fileLength), &zones);
  auto file = std::make_shared<IcsFile>();
  file->writable = in.U8() != 0;
  // No reserve: a damaged count, bounded only by the bytes left, would ask for hundreds of
  // bytes of item per byte of file; the list grows only by items that decode.
  for (size_t n = in.Count(in.Left()); in.ok && n > 0; --n) {
    file->items.push_back(in.Item());
  }
  return in.ok ? std::move(file) : nullptr;
}

// A position past the end gives an entry with an empty path and a null file. Otherwise path and
// version are filled in even when the items cannot be decoded.
IndexedFile StoreIndexView::At(size_t position) const {
  IndexedFile entry;
  if (position >= count) {
    return entry;
  }
  const Record r = RecordAt(bytes->view, table, position);
  entry.path = PathAt(position);
  entry.version = {r.mtimeNs, r.inode, r.device, r.size};
  entry.file = Decode(position);
  return entry;
}

// The first record whose path is not below `text`.
static size_t LowerBound(const StoreIndexView& view, size_t count, std::string_view text) {
  // Paths before low are below the text and those from high on are not; when they meet, low is the
  // answer, or count when every path is below.
  size_t low = 0;
  size_t high = count;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    (view.PathAt(mid) < text ? low = mid + 1 : high = mid);
  }
  return low;
}

std::vector<size_t> StoreIndexView::PositionsIn(const std::string& folder,
                                                const std::vector<std::string>& names) const {
  // Take records a.ics, sub/x.ics, t.ics at 0, 1, 2 and names b.ics, t.ics. For b.ics the walk
  // stops at sub/x.ics without passing it and leaves npos; t.ics then passes it and gets 2. Names
  // out of order would be missed, since `at` never goes back.
  std::vector<size_t> positions(names.size(), npos);
  const std::string prefix = folder + "/";
  // Both sorted: one walk along the folder's records, names of sub-folders' files passed by.
  size_t at = LowerBound(*this, count, prefix);
  for (size_t i = 0; i < names.size() && at < count; ++i) {
    while (at < count) {
      const std::string_view path = PathAt(at);
      if (!path.starts_with(prefix)) {
        // Past the folder's last record no later name can match, so the rest keep npos.
        return positions;
      }
      const std::string_view name = path.substr(prefix.size());
      if (name < names[i]) {
        ++at;
        continue;
      }
      if (name == names[i]) {
        positions[i] = at++;
      }
      break;
    }
  }
  return positions;
}

bool StoreIndexView::Holds(size_t position, const FileVersion& version) const {
  if (position >= count) {
    return false;
  }
  const Record r = RecordAt(bytes->view, table, position);
  // A file changed within the file clock's tick before the index was written may have changed
  // again unseen. A skipped file's record holds nothing: the file is read again, and said to be
  // skipped again.
  return FileVersion{r.mtimeNs, r.inode, r.device, r.size} == version && r.mtimeNs < writtenNs - kRacyNs &&
         r.fileLength > 0;
}

FileVersion StoreIndexView::VersionAt(size_t position) const {
  const Record r = RecordAt(bytes->view, table, position);
  return {r.mtimeNs, r.inode, r.device, r.size};
}

// The version is filled in for any position in the table, even when the answer is false, so use it
// only after true.
bool StoreIndexView::VouchedVersion(size_t position, FileVersion& version) const {
  if (position >= count) {
    return false;
  }
  const Record r = RecordAt(bytes->view, table, position);
  version = {r.mtimeNs, r.inode, r.device, r.size};
  return !(r.flags & kIndexedViaLink) && r.mtimeNs < writtenNs - kRacyNs && r.fileLength > 0;
}

// A default view has no bytes, so it answers with empty text; any other has passed Open and is at
// least kHead long.
std::string_view StoreIndexView::Contents() const {
  constexpr size_t kHead = sizeof kStoreIndexMagic - 1 + sizeof(uint64_t);
  return bytes ? bytes->view.substr(kHead) : std::string_view();
}

bool StoreIndexView::FolderListed(const std::string& path) const {
  return std::any_of(folders.begin(), folders.end(),
                     [&](const IndexedFolder& f) { return f.path == path && !f.hadTemporaries; });
}

bool StoreIndexView::FolderUnchanged(const std::string& path, const FileVersion& version) const {
  return std::any_of(folders.begin(), folders.end(), [&](const IndexedFolder& f) {
    return f.path == path && f.version == version && !f.hadTemporaries && version.mtimeNs < writtenNs - kRacyNs;
  });
}

// A folder with no entry counts as changed too, since nothing matches it. This is not the opposite
// of FolderUnchanged: an entry of the same version that held temporary files, or whose change is
// too recent, makes both false.
bool StoreIndexView::FolderChanged(const std::string& path, const FileVersion& version) const {
  return std::none_of(folders.begin(), folders.end(),
                      [&](const IndexedFolder& f) { return f.path == path && f.version == version; });
}

std::vector<std::string> StoreIndexView::NamesIn(const std::string& path) const {
  const std::string prefix = path + "/";
  size_t low = LowerBound(*this, count, prefix);
  std::vector<std::string> names;
  for (; low < count && PathAt(low).starts_with(prefix); ++low) {
    const std::string_view name = PathAt(low).substr(prefix.size());
    // A slash left after the prefix means that the file lies in a sub-folder.
    if (name.find('/') == std::string_view::npos) {
      names.emplace_back(name);
    }
  }
  return names;
}

// Each failure, from a missing cache folder to a refused check, ends in an empty view, so callers
// need no error path.
StoreIndexView LoadStoreIndex(const std::string& root) {
  StoreIndexView index;
  const std::string folder = CacheFolder();
  if (folder.empty()) {
    return index;
  }
  const int fd = open((folder + "/" + IndexName(root)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return index;
  }
  struct stat st {};
  void* mapped = MAP_FAILED;
  // mmap refuses a length of 0, so an empty file is turned away before it. The size comes from the
  // open descriptor, hence from the very file that is mapped.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxIndexBytes) {
    mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  // The mapping stays valid without the descriptor.
  close(fd);
  if (mapped == MAP_FAILED) {
    return index;
  }
  index.bytes = std::make_unique<StoreIndexView::Bytes>();
  index.bytes->mapped = mapped;
  index.bytes->mappedSize = static_cast<size_t>(st.st_size);
  index.bytes->view = std::string_view(static_cast<const char*>(mapped), index.bytes->mappedSize);
  if (!index.Open(root, IndexZoneKey())) {
    return StoreIndexView();
  }
  // Taken from the same fstat as the mapping, so it names the mapped file even if another has
  // since taken its name.
  StoreIndexView::FileIdentity& id = index.identity;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  std::memcpy(&id.sum, index.bytes->view.data() + sizeof kStoreIndexMagic - 1, sizeof id.sum);
  WatchToken stamped;
  // Must follow Open, which sets the token from the index itself and would overwrite the later one
  // from the stamp.
  if (ReadStoreIndexStamp(root, id, stamped)) {
    index.token = stamped;
  }
  return index;
}

// The checksum covers the contents only, and its bytes go in as they lie in memory, the way Open
// copies them back.
std::string SealStoreIndex(std::string_view contents) {
  const uint64_t sum = Checksum(contents);
  std::string text = kStoreIndexMagic;
  text.reserve(text.size() + sizeof sum + contents.size());
  text.append(reinterpret_cast<const char*>(&sum), sizeof sum);
  text += contents;
  return text;
}

StoreIndexView ParseStoreIndex(std::string text, const std::string& root, const std::string& zoneKey) {
  StoreIndexView index;
  index.bytes = std::make_unique<StoreIndexView::Bytes>();
  index.bytes->owned = std::move(text);
  // Set only after the text has reached its final place, since the view points into owned. The
  // identity stays all zero, so RestampStoreIndex writes nothing for such an index.
  index.bytes->view = index.bytes->owned;
  if (!index.Open(root, zoneKey)) {
    return StoreIndexView();
  }
  return index;
}
