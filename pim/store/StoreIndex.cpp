// [SECTION] encoding (Writer, Reader)   [SECTION] the mapped view   [SECTION] writing
// File layout: magic; the checksum of the rest; root, zone key, time written; the zone table;
// the folder table; the records (fixed width, sorted by path); four span tables (singles and
// others, of events and of tasks); then the paths and the encoded files, which records point
// into.

#include "pim/store/StoreIndex.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>

#include "pim/store/IcsRecurrence.h"
#include "pim/store/StoreState.h"

namespace {

constexpr int64_t kMaxIndexBytes = 512 * 1024 * 1024;

std::string CacheFolder() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    return std::string(xdg) + "/pelmora";
  }
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) + "/.cache/pelmora" : "";
}

std::string IndexName(const std::string& root) {
  char name[64];
  std::snprintf(name, sizeof name, "store-%016zx.index", std::hash<std::string>{}(root));
  return name;
}

// A checksum against damage, not against intent: a bit flipped or a byte changed anywhere
// in an index of several megabytes changes it, and it reads eight bytes per step in four
// independent lanes: half a millisecond at a start over 10,000 items (a 4 MB index).
// `read`, when given, hears how many bytes were read so far, every few megabytes.
uint64_t Checksum(std::string_view bytes, const std::function<void(size_t)>& read = nullptr) {
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
  const auto rotate = [](uint64_t v, int n) { return (v << n) | (v >> (64 - n)); };
  const auto mix = [&](uint64_t lane, uint64_t word) { return rotate(lane + word * kPrime2, 31) * kPrime1; };
  uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  const char* p = bytes.data();
  size_t left = bytes.size();
  constexpr size_t kReport = 4 << 20;
  for (; left >= 32; p += 32, left -= 32) {
    for (int i = 0; i < 4; ++i) {
      uint64_t word;
      std::memcpy(&word, p + 8 * i, sizeof word);
      lanes[i] = mix(lanes[i], word);
    }
    if (read && (bytes.size() - left + 32) % kReport == 0) {
      read(bytes.size() - left + 32);
    }
  }
  uint64_t h = rotate(lanes[0], 1) + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18);
  h ^= bytes.size();
  for (; left > 0; ++p, --left) {
    h = mix(h, static_cast<unsigned char>(*p));
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  return h;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] encoding (Writer, Reader)

class Writer {
 public:
  void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  void I64(int64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void Str(const std::string& s) {
    I64(static_cast<int64_t>(s.size()));
    out += s;
  }
  void Time(const IcsTime& t) {
    U8(static_cast<uint8_t>(t.kind));
    const icaltimetype& v = t.value;
    for (int f : {v.year, v.month, v.day, v.hour, v.minute, v.second, v.is_date}) {
      I64(f);
    }
    if (t.kind == IcsTime::Kind::zoned) {
      // Zones are written once, in the table before the records, and named by position.
      auto [it, fresh] = zoneIndex.try_emplace(t.zone.get(), static_cast<int64_t>(zones.size()));
      if (fresh) {
        zones.push_back(t.zone);
      }
      I64(it->second);
    }
  }
  void Fields(const IcsFields& f) {
    Str(f.summary);
    Time(f.start);
    I64(f.localStart);
    I64(f.localEnd);
    U8(f.allDay);
    U8(f.complete);
    U8(f.hasDue);
    I64(f.lengthSeconds);
    I64(f.lastDayOffset);
    I64(f.rank.sequence);
    I64(f.rank.lastModified);
    I64(f.rank.stamp);
    Str(EncodeReminders(f.reminders));
  }
  void Item(const IcsItem& item) {
    U8(static_cast<uint8_t>(item.kind));
    Str(item.idKey);
    U8(item.hasMaster);
    Fields(item.master);
    U8(item.isRecurring);
    I64(item.recurrenceType);
    I64(static_cast<int64_t>(item.rrules.size()));
    for (const std::string& r : item.rrules) {
      Str(r);
    }
    I64(static_cast<int64_t>(item.rdates.size()));
    for (const IcsTime& t : item.rdates) {
      Time(t);
    }
    I64(static_cast<int64_t>(item.exdates.size()));
    for (WallTime w : item.exdates) {
      I64(w);
    }
    I64(static_cast<int64_t>(item.exdateDays.size()));
    for (int64_t d : item.exdateDays) {
      I64(d);
    }
    I64(static_cast<int64_t>(item.overrides.size()));
    for (const IcsOverride& o : item.overrides) {
      I64(o.key);
      Fields(o.fields);
    }
    I64(item.firstLocal);
    I64(item.lastLocal);
  }
  std::string out;
  std::vector<IcsZoneRef> zones;
  std::map<const IcsZone*, int64_t> zoneIndex;
};

// Every read checks its bounds; the first failure makes the whole index unusable.
class Reader {
 public:
  explicit Reader(std::string_view text, const std::vector<IcsZoneRef>* zones = nullptr) : text(text), zones(zones) {}
  bool ok = true;

  uint8_t U8() {
    if (!Need(1)) {
      return 0;
    }
    return static_cast<uint8_t>(text[pos++]);
  }
  int64_t I64() {
    int64_t v = 0;
    if (Need(sizeof v)) {
      std::memcpy(&v, text.data() + pos, sizeof v);
      pos += sizeof v;
    }
    return v;
  }
  size_t Count(size_t limit) {
    const int64_t n = I64();
    if (n < 0 || static_cast<uint64_t>(n) > limit) {
      ok = false;
      return 0;
    }
    return static_cast<size_t>(n);
  }
  std::string Str() {
    const size_t n = Count(text.size());
    if (!Need(n)) {
      return "";
    }
    std::string s(text.substr(pos, n));
    pos += n;
    return s;
  }
  IcsTime Time() {
    IcsTime t;
    const uint8_t kind = U8();
    if (kind > static_cast<uint8_t>(IcsTime::Kind::zoned)) {
      ok = false;
      return t;
    }
    t.kind = static_cast<IcsTime::Kind>(kind);
    icaltimetype v = icaltime_null_time();
    v.year = static_cast<int>(I64());
    v.month = static_cast<int>(I64());
    v.day = static_cast<int>(I64());
    v.hour = static_cast<int>(I64());
    v.minute = static_cast<int>(I64());
    v.second = static_cast<int>(I64());
    v.is_date = static_cast<int>(I64());
    if (t.kind == IcsTime::Kind::zoned) {
      const int64_t zone = I64();
      t.zone = ok && zones && zone >= 0 && static_cast<uint64_t>(zone) < zones->size()
                   ? (*zones)[static_cast<size_t>(zone)]
                   : nullptr;
      if (!t.zone) {
        ok = false;
        return t;
      }
      v.zone = t.zone->zone;
    } else if (t.kind == IcsTime::Kind::utc) {
      v.zone = icaltimezone_get_utc_timezone();
    }
    t.value = v;
    return t;
  }
  IcsFields Fields() {
    IcsFields f;
    f.summary = Str();
    f.start = Time();
    f.localStart = I64();
    f.localEnd = I64();
    f.allDay = U8() != 0;
    f.complete = U8() != 0;
    f.hasDue = U8() != 0;
    f.lengthSeconds = I64();
    f.lastDayOffset = static_cast<int>(I64());
    f.rank.sequence = I64();
    f.rank.lastModified = I64();
    f.rank.stamp = I64();
    if (!DecodeReminders(Str(), f.reminders)) {
      ok = false;
    }
    return f;
  }
  IcsItem Item() {
    IcsItem item;
    item.kind = U8() ? ItemKind::todo : ItemKind::event;
    item.idKey = Str();
    item.hasMaster = U8() != 0;
    item.master = Fields();
    item.isRecurring = U8() != 0;
    item.recurrenceType = static_cast<int>(I64());
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      item.rrules.push_back(Str());
    }
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      item.rdates.push_back(Time());
    }
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      item.exdates.push_back(I64());
    }
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      item.exdateDays.push_back(I64());
    }
    for (size_t n = Count(Left()); ok && n > 0; --n) {
      IcsOverride o;
      o.key = I64();
      o.fields = Fields();
      item.overrides.push_back(std::move(o));
    }
    item.firstLocal = I64();
    item.lastLocal = I64();
    return item;
  }
  size_t Left() const { return text.size() - pos; }

 private:
  bool Need(size_t n) {
    if (!ok || text.size() - pos < n) {
      ok = false;
      return false;
    }
    return true;
  }
  std::string_view text;
  const std::vector<IcsZoneRef>* zones;
  size_t pos = 0;
};

// One row of the table.
struct Record {
  uint64_t pathOffset;
  uint64_t pathLength;
  int64_t mtimeNs;
  uint64_t inode;
  uint64_t device;
  int64_t size;
  uint64_t fileOffset;
  uint64_t fileLength;
  uint32_t flags;  // IndexedFileFlags
  uint32_t unused;
  uint64_t copyHash;
};
static_assert(sizeof(Record) == 80);

// Where the occurrences of one others' span lie in the occurrence table.
struct OccurrenceRun {
  uint64_t first;
  uint32_t count;
  uint32_t held;  // 0: the index holds none for this item, its rules are walked
};
static_assert(sizeof(OccurrenceRun) == 16);

OccurrenceRun RunAt(std::string_view bytes, size_t table, size_t position) {
  OccurrenceRun r;
  std::memcpy(&r, bytes.data() + table + position * sizeof r, sizeof r);
  return r;
}

// The record at a position of the table that starts at offset table; copied out, as a mapping
// keeps no alignment.
Record RecordAt(std::string_view bytes, size_t table, size_t position) {
  Record r;
  std::memcpy(&r, bytes.data() + table + position * sizeof r, sizeof r);
  return r;
}

void WriteFile(Writer& out, const IcsFile& file) {
  out.U8(file.writable);
  out.I64(static_cast<int64_t>(file.items.size()));
  for (const IcsItem& item : file.items) {
    out.Item(item);
  }
}

bool IsSingle(const IcsItem& item) { return item.hasMaster && !item.isRecurring && item.overrides.empty(); }

// The occurrences up to the horizon of the others' spans (in record order), added to `out`,
// and where each span's lie. A file's items share its rule steps as a query's do; a file whose
// walk spends a quarter of them, or an item of more than a few thousand occurrences, is left to
// its rules, so that what the index holds is what a query's walk finds.
std::vector<OccurrenceRun> HeldOccurrences(const std::vector<IndexedFile>& files, const std::vector<IndexSpan>& others,
                                           std::vector<IndexOccurrence>& out) {
  constexpr size_t kMostHeld = 4096;
  const WallTime horizon = IndexHorizon();
  std::vector<std::pair<size_t, size_t>> groups;  // the spans of one file
  for (size_t k = 0; k < others.size();) {
    size_t end = k + 1;
    while (end < others.size() && others[end].record == others[k].record) {
      ++end;
    }
    groups.emplace_back(k, end);
    k = end;
  }
  std::vector<std::vector<IndexOccurrence>> found(others.size());
  std::vector<char> held(others.size(), 0);
  IcalZoneMutex();  // sets libical up before threads use it
  ParallelFor(groups.size(), 64, [&](size_t g) {
    const auto [k, end] = groups[g];
    const IndexedFile& indexed = files[others[k].record];
    const IcsFile& file = *indexed.file;
    const int kind = file.items[others[k].item].kind == ItemKind::event ? 0 : 1;
    if (indexed.heldFrom) {  // the same file's, as an earlier index holds them
      for (size_t j = k; j < end; ++j) {
        size_t first = 0;
        size_t n = 0;
        held[j] = indexed.heldFrom->OccurrencesOfItem(kind, indexed.heldAt, others[j].item, first, n);
        for (size_t i = first; held[j] && i < first + n; ++i) {
          found[j].push_back(indexed.heldFrom->OccurrenceAt(i));
        }
      }
      return;
    }
    std::vector<std::vector<IcsOccurrence>> walked(end - k);
    int64_t steps = kFileRuleSteps;
    for (size_t j = k; j < end; ++j) {
      const IcsItem& item = file.items[others[j].item];
      const WallTime to = item.lastLocal >= horizon ? horizon : item.lastLocal + 1;
      if (item.firstLocal < to) {
        CollectOccurrences(item, item.firstLocal, to, walked[j - k], &steps);
      }
    }
    const bool whole = kFileRuleSteps - steps < kFileRuleSteps / 4;
    for (size_t j = k; j < end; ++j) {
      std::vector<IcsOccurrence>& occs = walked[j - k];
      held[j] = whole && occs.size() <= kMostHeld;
      if (!held[j]) {
        continue;
      }
      std::sort(occs.begin(), occs.end(), [](const IcsOccurrence& a, const IcsOccurrence& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
      });
      const IcsItem& item = file.items[others[j].item];
      for (const IcsOccurrence& occ : occs) {
        found[j].push_back({occ.start, occ.end, occ.key, occ.overrideIndex, FieldsOf(item, occ).allDay ? 1 : 0});
      }
    }
  });
  std::vector<OccurrenceRun> runs;
  runs.reserve(others.size());
  for (size_t j = 0; j < others.size(); ++j) {
    OccurrenceRun run{out.size(), 0, 0};
    if (held[j]) {
      out.insert(out.end(), found[j].begin(), found[j].end());
      run.count = static_cast<uint32_t>(found[j].size());
      run.held = 1;
    }
    runs.push_back(run);
    std::vector<IndexOccurrence>().swap(found[j]);
  }
  return runs;
}

}  // namespace

std::string_view CopyKey(const IcsItem& item) {
  return item.hasMaster && !item.idKey.empty() && item.idKey[0] == 'U' ? std::string_view(item.idKey)
                                                                       : std::string_view();
}

size_t CopyKeyHash(const IcsItem& item) {
  return std::hash<std::string_view>{}(CopyKey(item)) ^ static_cast<size_t>(item.kind);
}

std::string IndexZoneKey() {
  const char* tz = std::getenv("TZ");
  return std::string(tz ? tz : "-") + "|" + LocalZoneName();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the mapped view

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

StoreIndexView::StoreIndexView() = default;
StoreIndexView::~StoreIndexView() = default;
StoreIndexView::StoreIndexView(StoreIndexView&&) noexcept = default;
StoreIndexView& StoreIndexView::operator=(StoreIndexView&&) noexcept = default;

bool StoreIndexView::Open(const std::string& root, const std::string& zoneKey) {
  const std::string_view text = bytes->view;
  constexpr size_t kHead = sizeof kStoreIndexMagic - 1 + sizeof(uint64_t);
  if (text.size() < kHead || text.compare(0, sizeof kStoreIndexMagic - 1, kStoreIndexMagic) != 0) {
    return false;
  }
  // Damage that still decodes (a changed letter of a subject) would be shown as it stands.
  uint64_t sum = 0;
  std::memcpy(&sum, text.data() + sizeof kStoreIndexMagic - 1, sizeof sum);
  // A mapping gives back the pages read as it goes: a start keeps resident only what it uses.
  size_t given = 0;
  const auto giveBack = [&](size_t read) {
    static const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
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
  const std::string indexRoot = in.Str();
  const std::string zone = in.Str();
  writtenNs = in.I64();
  if (!in.ok || indexRoot != root || zone != zoneKey) {
    return false;
  }
  // A zone the system no longer has, or a VTIMEZONE that does not read, makes its times unread.
  for (size_t n = in.Count(in.Left()); in.ok && n > 0; --n) {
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
  table = text.size() - in.Left();
  count = static_cast<size_t>(records);
  size_t at = table + count * sizeof(Record);
  // A table after the records: its count, then as many rows of `width` bytes, which must fit.
  const auto place = [&](size_t width, size_t& offset, size_t& rows) {
    uint64_t n = 0;
    if (text.size() - at < sizeof n) {
      return false;
    }
    std::memcpy(&n, text.data() + at, sizeof n);
    at += sizeof n;
    if (n > (text.size() - at) / width) {
      return false;
    }
    offset = at;
    rows = static_cast<size_t>(n);
    at += rows * width;
    return true;
  };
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
  if (!place(sizeof(IndexOccurrence), occurrences, occurrenceCount)) {
    count = 0;
    return false;
  }
  data = at;
  // Every record's ranges lie in the file and the paths are sorted, as Find relies on.
  for (size_t i = 0; i < count; ++i) {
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
      if (span.record >= count) {
        count = 0;
        return false;
      }
    }
  }
  for (int kind = 0; kind < 2; ++kind) {
    for (size_t i = 0, n = SpanCount(SpanTable::others, kind); i < n; ++i) {
      const OccurrenceRun run = RunAt(bytes->view, runs[kind], i);
      if (run.first > occurrenceCount || run.count > occurrenceCount - run.first) {
        count = 0;
        return false;
      }
    }
  }
  // Checked whole, the mapping is given back: what a query reads is mapped again on demand.
  if (bytes->mapped) {
    madvise(bytes->mapped, bytes->mappedSize, MADV_DONTNEED);
  }
  return true;
}

IndexSpan StoreIndexView::SpanAt(SpanTable which, int kind, size_t i) const {
  IndexSpan span;
  std::memcpy(&span, bytes->view.data() + spans[Slot(which, kind)] + i * sizeof span, sizeof span);
  return span;
}

bool StoreIndexView::OccurrencesOf(int kind, size_t i, size_t& first, size_t& n) const {
  const OccurrenceRun run = RunAt(bytes->view, runs[kind != 0 ? 1 : 0], i);
  first = run.first;
  n = run.count;
  return run.held != 0;
}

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

IndexOccurrence StoreIndexView::OccurrenceAt(size_t i) const {
  IndexOccurrence occ;
  std::memcpy(&occ, bytes->view.data() + occurrences + i * sizeof occ, sizeof occ);
  return occ;
}

WallTime IndexHorizon() {
  static const WallTime horizon = WallFromFields(2038, 1, 1, 0, 0, 0);
  return horizon;
}

uint32_t StoreIndexView::FlagsAt(size_t position) const { return RecordAt(bytes->view, table, position).flags; }

size_t StoreIndexView::CopyHashAt(size_t position) const {
  return static_cast<size_t>(RecordAt(bytes->view, table, position).copyHash);
}

std::string_view StoreIndexView::PathAt(size_t position) const {
  const Record r = RecordAt(bytes->view, table, position);
  return bytes->view.substr(data + r.pathOffset, r.pathLength);
}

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
  std::vector<size_t> positions(names.size(), npos);
  const std::string prefix = folder + "/";
  // Both sorted: one walk along the folder's records, names of sub-folders' files passed by.
  size_t at = LowerBound(*this, count, prefix);
  for (size_t i = 0; i < names.size() && at < count; ++i) {
    while (at < count) {
      const std::string_view path = PathAt(at);
      if (!path.starts_with(prefix)) {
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

bool StoreIndexView::FolderUnchanged(const std::string& path, const FileVersion& version) const {
  return std::any_of(folders.begin(), folders.end(), [&](const IndexedFolder& f) {
    return f.path == path && f.version == version && !f.hadTemporaries && version.mtimeNs < writtenNs - kRacyNs;
  });
}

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
    if (name.find('/') == std::string_view::npos) {
      names.emplace_back(name);
    }
  }
  return names;
}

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
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxIndexBytes) {
    mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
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
  return index;
}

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
  index.bytes->view = index.bytes->owned;
  if (!index.Open(root, zoneKey)) {
    return StoreIndexView();
  }
  return index;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] writing

void SaveStoreIndex(const std::string& root, std::vector<IndexedFile> files,
                    const std::vector<IndexedFolder>& folders) {
  const std::string folder = CacheFolder();
  if (folder.empty()) {
    return;
  }
  MakeFolders(folder);
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  RemoveLeftoverTemporaryFiles(folder, static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
  std::sort(files.begin(), files.end(), [](const IndexedFile& a, const IndexedFile& b) { return a.path < b.path; });
  files.erase(std::unique(files.begin(), files.end(),
                          [](const IndexedFile& a, const IndexedFile& b) { return a.path == b.path; }),
              files.end());
  Writer body;
  std::string table;
  table.reserve(files.size() * sizeof(Record));
  std::vector<IndexSpan> spans[4];  // singles of events, of tasks; others of events, of tasks
  std::vector<Record> records;
  records.reserve(files.size());
  std::string paths;  // all together before the files, so that a start reading them touches few pages
  // Where a file's items go among the others': series first, then files of singles by start, so
  // that the few pages a month's query decodes lie together.
  std::vector<std::pair<int64_t, uint32_t>> placement;
  placement.reserve(files.size());
  for (const IndexedFile& f : files) {
    Record r{};
    const auto position = static_cast<uint32_t>(records.size());
    int64_t place = INT64_MAX;
    if (f.file) {
      int keyed = 0;
      for (uint32_t i = 0; i < f.file->items.size(); ++i) {
        const IcsItem& item = f.file->items[i];
        const int kind = item.kind == ItemKind::event ? 0 : 1;
        r.flags |= kind == 0 ? kIndexedEvents : kIndexedTodos;
        const bool alarms = (item.hasMaster && !item.master.reminders.alarms.empty()) ||
                            std::any_of(item.overrides.begin(), item.overrides.end(),
                                        [](const IcsOverride& o) { return !o.fields.reminders.alarms.empty(); });
        if (alarms) {
          r.flags |= kIndexedAlarms;
        }
        if (!CopyKey(item).empty() && keyed++ == 0) {
          r.copyHash = CopyKeyHash(item);
        }
        if (IsSingle(item)) {
          const IcsFields& m = item.master;
          spans[kind].push_back({m.localStart, m.allDay ? m.localEnd + kSecondsPerDay : m.localEnd, position, i});
          place = std::min(place, m.localStart);
        } else {
          place = INT64_MIN;
          // The longest occurrence, with a day to spare for a change of the clock in between.
          const int64_t reach = std::max<int64_t>(LongestOccurrenceSeconds(item), 0) + kSecondsPerDay;
          const int64_t runsUntil = item.lastLocal > INT64_MAX - reach ? INT64_MAX : item.lastLocal + reach;
          spans[2 + kind].push_back({item.firstLocal, runsUntil, position, i});
        }
      }
      if (keyed > 1) {
        r.flags |= kIndexedManyCopyKeys;
      }
    }
    r.pathOffset = paths.size();
    r.pathLength = f.path.size();
    paths += f.path;
    r.mtimeNs = f.version.mtimeNs;
    r.inode = f.version.inode;
    r.device = f.version.device;
    r.size = f.version.size;
    records.push_back(r);
    placement.emplace_back(place, position);
  }
  std::sort(placement.begin(), placement.end());
  for (const auto& [place, position] : placement) {
    Record& r = records[position];
    r.fileOffset = body.out.size();
    if (files[position].file) {
      WriteFile(body, *files[position].file);  // a skipped file's record has no items: it is read again
    }
    r.fileLength = body.out.size() - r.fileOffset;
  }
  // Copies share a folder and a key hash: records sorted by path keep a folder's files together.
  std::vector<uint32_t> byKey;
  for (uint32_t i = 0; i < records.size(); ++i) {
    if (records[i].copyHash != 0) {
      byKey.push_back(i);
    }
  }
  const auto folderOf = [&](uint32_t i) {
    const std::string& path = files[i].path;
    return std::string_view(path).substr(0, path.rfind('/'));
  };
  std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) {
    return records[a].copyHash != records[b].copyHash ? records[a].copyHash < records[b].copyHash
                                                      : folderOf(a) < folderOf(b);
  });
  for (size_t k = 1; k < byKey.size(); ++k) {
    Record& a = records[byKey[k - 1]];
    Record& b = records[byKey[k]];
    if (a.copyHash == b.copyHash && folderOf(byKey[k - 1]) == folderOf(byKey[k])) {
      a.flags |= kIndexedCopyInFolder;
      b.flags |= kIndexedCopyInFolder;
    }
  }
  for (Record& r : records) {
    r.fileOffset += paths.size();
    table.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  for (int kind = 0; kind < 2; ++kind) {
    std::stable_sort(spans[kind].begin(), spans[kind].end(),
                     [](const IndexSpan& a, const IndexSpan& b) { return a.from < b.from; });
  }
  for (const auto& list : spans) {
    const uint64_t n = list.size();
    table.append(reinterpret_cast<const char*>(&n), sizeof n);
    table.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(IndexSpan));
  }
  std::vector<IndexOccurrence> occurrences;
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<OccurrenceRun> held = HeldOccurrences(files, spans[2 + kind], occurrences);
    table.append(reinterpret_cast<const char*>(held.data()), held.size() * sizeof(OccurrenceRun));
  }
  const uint64_t occurrenceCount = occurrences.size();
  table.append(reinterpret_cast<const char*>(&occurrenceCount), sizeof occurrenceCount);
  table.append(reinterpret_cast<const char*>(occurrences.data()), occurrences.size() * sizeof(IndexOccurrence));
  std::vector<IndexOccurrence>().swap(occurrences);
  Writer head;
  head.Str(root);
  head.Str(IndexZoneKey());
  head.I64(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
  head.I64(static_cast<int64_t>(body.zones.size()));
  for (const IcsZoneRef& zone : body.zones) {
    head.U8(zone->owned ? 1 : 0);
    head.Str(zone->source);
  }
  head.I64(static_cast<int64_t>(folders.size()));
  for (const IndexedFolder& f : folders) {
    head.Str(f.path);
    head.I64(f.version.mtimeNs);
    head.I64(static_cast<int64_t>(f.version.inode));
    head.I64(static_cast<int64_t>(f.version.device));
    head.I64(f.version.size);
    head.U8(f.hadTemporaries);
  }
  head.I64(static_cast<int64_t>(files.size()));
  // Each part is freed once copied: a large store's index is tens of megabytes.
  std::string contents;
  contents.reserve(head.out.size() + table.size() + paths.size() + body.out.size());
  for (std::string* part : {&head.out, &table, &paths, &body.out}) {
    contents += *part;
    std::string().swap(*part);
  }
  WriteFileAtomically(folder, IndexName(root), SealStoreIndex(contents), 0600, WriteMode::replace, nullptr);
}
