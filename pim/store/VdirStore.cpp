// [SECTION] process-wide state   [SECTION] scanning   [SECTION] queries
// [SECTION] writes               [SECTION] the store

#include "pim/store/VdirStore.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pim/store/FileIo.h"
#include "pim/store/IcsEdit.h"
#include "pim/store/IcsItems.h"
#include "pim/store/IcsRecurrence.h"
#include "pim/store/ObjectIds.h"
#include "pim/store/StoreIndex.h"
#include "pim/store/StoreRoot.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] process-wide state

namespace {

constexpr int64_t kRacyNs = 2'000'000'000;  // a version this young may change without showing
constexpr int kWriteAttempts = 5;

struct FileEntry {
  FileVersion version;
  std::shared_ptr<const IcsFile> file;  // null for a file that was skipped
  bool racy = false;
};

struct Collection {
  std::string path;  // canonical
  FileVersion version;
  bool racy = false;
  std::map<std::string, FileEntry> files;  // by file name
  std::vector<std::string> temporaries;    // names of writes' temporary files at the last listing
  std::vector<std::string> refused;        // .ics names that were no usable file (a dangling link)
};

// The files a query reads, and where their items start.
struct Snapshot {
  struct File {
    uint32_t collection;  // in collectionPaths
    std::string name;
    std::shared_ptr<const IcsFile> file;
  };
  // The file's path, made in the caller's buffer.
  const std::string& PathOf(const File& f, std::string& buffer) const {
    return buffer.assign(collectionPaths[f.collection]).append("/").append(f.name);
  }
  std::vector<std::string> collectionPaths;
  struct Single {
    WallTime start;
    uint32_t file;
    uint32_t item;
  };
  std::vector<File> files;
  std::vector<Single> singles[2];                        // single items by local start
  std::vector<std::pair<uint32_t, uint32_t>> others[2];  // series and items with overrides
};

int64_t NowNs() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int FolderIndex(ItemKind kind) { return kind == ItemKind::event ? 0 : 1; }
int FolderIndex(StoreFolder folder) { return folder == StoreFolder::calendar ? 0 : 1; }
ItemKind KindOf(StoreFolder folder) { return folder == StoreFolder::calendar ? ItemKind::event : ItemKind::todo; }

void Report(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "pelmora: skipping %s: %s\n", path.c_str(), reason.c_str());
}

std::atomic<uint64_t> gFilesParsed{0};

// Reads and parses one file; a null file when it is skipped (reported once).
FileEntry LoadFile(const std::string& path, const FileVersion& seen, bool report = true) {
  FileEntry entry;
  entry.version = seen;
  std::string text;
  FileVersion version;
  switch (ReadWholeFile(path, kMaxItemFileBytes, text, version)) {
    case ReadStatus::tooLarge:
      if (report) {
        Report(path, "larger than 4 MB");
      }
      return entry;
    case ReadStatus::failed:
      if (report) {
        Report(path, "cannot be read");
      }
      return entry;
    case ReadStatus::ok:
      break;
  }
  entry.version = version;
  ++gFilesParsed;
  auto file = std::make_shared<IcsFile>();
  std::string error;
  if (!ParseIcsText(text, *file, error)) {
    if (report || !(version == seen)) {
      Report(path, error);
    }
    return entry;
  }
  if (report || !(version == seen)) {
    for (const std::string& tzid : file->unknownZones) {
      std::fprintf(stderr, "pelmora: %s: unknown time zone '%s', its times are taken as local\n", path.c_str(),
                   tzid.c_str());
    }
    for (const std::string& rule : file->unexpandableRules) {
      std::fprintf(stderr, "pelmora: %s: recurrence rule '%s' finds no instance within its bound, ignored\n",
                   path.c_str(), rule.c_str());
    }
  }
  entry.file = std::move(file);
  return entry;
}

}  // namespace

struct CVdirStore::RootState {
  std::mutex mutex;
  std::string root;
  FileVersion version;
  bool racy = false;
  std::map<std::string, Collection> collections;  // by folder name
  uint64_t generation = 1;
  uint64_t snapshotGeneration = 0;
  bool indexChecked = false;
  uint64_t parsedSinceIndex = 0;   // files parsed since the index was last written
  bool indexFoldersStale = false;  // a folder was listed that the index could have spared
  std::shared_ptr<const Snapshot> snapshot;
};

namespace {

using RootState = CVdirStore::RootState;

std::mutex gRootsMutex;
// Stores and their items share a root's state: a test's reset drops the table's hold, and the
// state lives on, apart from new sessions, until the last holder goes.
// Never destroyed: freeing a large store's state would only delay the process's exit.
std::map<std::string, std::shared_ptr<RootState>>& Roots() {
  static auto* roots = new std::map<std::string, std::shared_ptr<RootState>>;
  return *roots;
}

std::shared_ptr<RootState> StateFor(const std::string& root) {
  std::lock_guard lock(gRootsMutex);
  auto& slot = Roots()[root];
  if (!slot) {
    slot = std::make_shared<RootState>();
    slot->root = root;
  }
  return slot;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] scanning

// Runs work(i) for every i below n, spread over up to 8 threads when there are at least
// minPerThread calls for each.
void ParallelFor(size_t n, size_t minPerThread, const std::function<void(size_t)>& work) {
  static const size_t cores = std::max(1u, std::thread::hardware_concurrency());  // a read of /sys
  // Each thread's heap grows in steps of this much instead of a few pages, each step a
  // mprotect that stalls the other threads' page faults.
  static const bool padded = mallopt(M_TOP_PAD, 8 << 20) == 1;
  (void)padded;
  const size_t threads = std::min<size_t>({cores, 8, n / minPerThread});
  if (threads < 2) {
    for (size_t i = 0; i < n; ++i) {
      work(i);
    }
    return;
  }
  std::atomic<size_t> next{0};
  const auto run = [&] {
    for (size_t i = next++; i < n; i = next++) {
      work(i);
    }
  };
  std::vector<std::thread> workers;
  for (size_t t = 1; t < threads; ++t) {
    workers.emplace_back(run);
  }
  run();
  for (std::thread& w : workers) {
    w.join();
  }
}

// Whether the folder's filesystem moves a folder's time whenever an entry comes or goes, so that
// an unchanged time means unchanged names. FAT through FUSE, network and overlay filesystems
// are not trusted with it.
bool KeepsFolderTimes(const std::string& dir) {
  struct statfs fs {};
  if (statfs(dir.c_str(), &fs) != 0) {
    return false;
  }
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

struct PendingLoad {
  Collection* collection;
  std::string name;
  std::string path;
  FileVersion version;
  bool report;  // false when this very version was read (and reported) before
  FileEntry result;
};

void LoadAll(std::vector<PendingLoad>& loads) {
  IcalZoneMutex();  // sets libical up before threads use it
  ParallelFor(loads.size(), 32,
              [&](size_t i) { loads[i].result = LoadFile(loads[i].path, loads[i].version, loads[i].report); });
}

// Brings one collection's files up to date; the loads needed are queued.
void ScanCollection(RootState& s, Collection& c, bool fullCheck, const StoreIndexView& index,
                    std::vector<PendingLoad>& loads, bool& changed, int64_t now) {
  const std::string& root = s.root;
  FileVersion dirVersion;
  if (!StatVersion(c.path, dirVersion)) {
    changed |= !c.files.empty();
    c.files.clear();
    return;
  }
  if (!fullCheck && dirVersion == c.version && !c.racy) {
    return;
  }
  c.version = dirVersion;
  c.racy = now - dirVersion.mtimeNs < kRacyNs;
  std::vector<std::string> names;
  const bool keepsTimes = index.Count() > 0 && KeepsFolderTimes(c.path);
  if (keepsTimes && index.FolderUnchanged(c.path, dirVersion)) {
    names = index.NamesIn(c.path);  // no entry came or went since the index listed them
    c.temporaries.clear();
  } else {
    names = ListFolder(c.path, &c.temporaries);
    std::erase_if(names, [](const std::string& name) { return !IsItemFileName(name); });
    s.indexFoldersStale |= keepsTimes && index.FolderChanged(c.path, dirVersion);
  }
  // One lstat per file: a file written in place keeps its inode and leaves its folder's time
  // alone, so nothing cheaper sees every change. Many are spread over threads, which also take
  // what the index holds for the files that changed since this process last looked.
  struct Seen {
    std::string path;
    FileVersion version;
    std::shared_ptr<const IcsFile> indexed;
  };
  std::vector<Seen> seen(names.size());
  // A file read in the same clock tick as its last change may change again unseen: a full
  // check (a new session) reads it once more.
  const auto unchanged = [&](const FileEntry& old, const FileVersion& version) {
    return old.version == version && !(fullCheck && old.racy);
  };
  const int dirFd = open(c.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ParallelFor(names.size(), 128, [&](size_t i) {
    Seen& e = seen[i];
    e.path = AdmitEntry(root, c.path, names[i], EntryType::file, e.version, dirFd);
    if (e.path.empty() || index.Count() == 0 || e.version.size > kMaxItemFileBytes) {
      return;
    }
    if (const auto old = c.files.find(names[i]); old == c.files.end() || !unchanged(old->second, e.version)) {
      e.indexed = index.Find(c.path + "/" + names[i], e.version);
    }
  });
  if (dirFd >= 0) {
    close(dirFd);
  }
  std::map<std::string, FileEntry> kept;
  c.refused.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const std::string& path = seen[i].path;
    const FileVersion& version = seen[i].version;
    if (path.empty()) {
      c.refused.push_back(name);  // looked at again on every scan: a link's target may appear
      continue;
    }
    auto old = c.files.find(name);
    if (old != c.files.end() && unchanged(old->second, version)) {
      kept.emplace_hint(kept.end(), name, std::move(old->second));
      continue;
    }
    changed = true;
    if (version.size > kMaxItemFileBytes) {
      if (old == c.files.end() || !(old->second.version == version)) {
        Report(path, "larger than 4 MB");
      }
      FileEntry skipped;
      skipped.version = version;
      kept.emplace_hint(kept.end(), name, std::move(skipped));
      continue;
    }
    if (seen[i].indexed) {
      kept.emplace_hint(kept.end(), name, FileEntry{version, std::move(seen[i].indexed), false});
      continue;
    }
    const bool seenBefore = old != c.files.end() && old->second.version == version;
    kept.emplace_hint(kept.end(), name, FileEntry{});
    loads.push_back({&c, name, path, version, !seenBefore, {}});
  }
  if (kept.size() != c.files.size()) {
    changed = true;
  }
  c.files = std::move(kept);
}

// Re-reads what changed: every collection's files when fullCheck, else only the folders whose
// version moved.
void Refresh(RootState& s, bool fullCheck) {
  const int64_t now = NowNs();
  bool changed = false;
  FileVersion rootVersion;
  if (!StatVersion(s.root, rootVersion)) {
    if (!s.collections.empty()) {
      s.collections.clear();
      ++s.generation;
    }
    return;
  }
  if (fullCheck || !(rootVersion == s.version) || s.racy) {
    s.version = rootVersion;
    s.racy = now - rootVersion.mtimeNs < kRacyNs;
    std::map<std::string, Collection> kept;
    for (const std::string& name : ListFolder(s.root)) {
      FileVersion version;
      const std::string path = AdmitEntry(s.root, s.root, name, EntryType::directory, version);
      if (path.empty()) {
        continue;
      }
      auto old = s.collections.find(name);
      if (old != s.collections.end() && old->second.path == path) {
        kept.emplace(name, std::move(old->second));
      } else {
        Collection c;
        c.path = path;
        kept.emplace(name, std::move(c));
        fullCheck = true;
      }
    }
    changed |= kept.size() != s.collections.size();
    s.collections = std::move(kept);
  }
  StoreIndexView index;
  if (!s.indexChecked) {
    s.indexChecked = true;  // the index serves the first scan of a process only
    index = LoadStoreIndex(s.root);
  }
  std::vector<PendingLoad> loads;
  for (auto& [name, c] : s.collections) {
    ScanCollection(s, c, fullCheck || c.files.empty(), index, loads, changed, now);
  }
  LoadAll(loads);
  s.parsedSinceIndex += loads.size();
  for (PendingLoad& p : loads) {
    p.result.racy = now - p.result.version.mtimeNs < kRacyNs;
    p.collection->files[p.name] = std::move(p.result);
  }
  if (changed) {
    ++s.generation;
  }
}

// Writes the index when it would save a start enough parsing to pay for the writing; a few
// changed files are parsed again instead.
void UpdateIndex(RootState& s) {
  constexpr uint64_t kWorthWriting = 64;
  if (s.parsedSinceIndex < kWorthWriting && !s.indexFoldersStale) {
    return;
  }
  std::vector<IndexedFile> files;
  std::vector<IndexedFolder> folders;
  for (const auto& [cname, c] : s.collections) {
    folders.push_back({c.path, c.version, !c.temporaries.empty()});
    for (const auto& [fname, entry] : c.files) {
      files.push_back({c.path + "/" + fname, entry.version, entry.file});
    }
    for (const std::string& fname : c.refused) {
      files.push_back({c.path + "/" + fname, FileVersion{}, nullptr});
    }
  }
  SaveStoreIndex(s.root, std::move(files), folders);
  s.parsedSinceIndex = 0;
  s.indexFoldersStale = false;
}

std::string_view CopyKey(const IcsItem& item) {
  return item.hasMaster && !item.idKey.empty() && item.idKey[0] == 'U' ? std::string_view(item.idKey)
                                                                       : std::string_view();
}

// Where several files of a collection hold a master of one UID (of one kind), the items that
// lose to the one whose master ranks highest; the first file in name order wins a tie. Found by
// sorting hashes, as copies are rare and a table of every UID would cost more.
std::unordered_set<const IcsItem*> OutrankedCopies(const Collection& c) {
  struct Key {
    size_t hash;
    const IcsItem* item;
    size_t order;
  };
  std::vector<Key> keys;
  keys.reserve(c.files.size());
  for (const auto& [fname, entry] : c.files) {
    if (!entry.file) {
      continue;
    }
    for (const IcsItem& item : entry.file->items) {
      if (const std::string_view key = CopyKey(item); !key.empty()) {
        keys.push_back({std::hash<std::string_view>{}(key) ^ static_cast<size_t>(item.kind), &item, keys.size()});
      }
    }
  }
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.hash != b.hash ? a.hash < b.hash : a.order < b.order; });
  std::unordered_set<const IcsItem*> losers;
  for (size_t begin = 0, end = 0; begin < keys.size(); begin = end) {
    for (end = begin + 1; end < keys.size() && keys[end].hash == keys[begin].hash; ++end) {
    }
    for (size_t i = begin; i < end; ++i) {  // a run of one hash: compare the UIDs themselves
      const IcsItem& a = *keys[i].item;
      for (size_t j = i + 1; j < end; ++j) {
        const IcsItem& b = *keys[j].item;
        if (a.kind == b.kind && a.idKey == b.idKey && !losers.contains(&a) && !losers.contains(&b)) {
          losers.insert(a.master.rank < b.master.rank ? &a : &b);
        }
      }
    }
  }
  return losers;
}

std::shared_ptr<const Snapshot> CurrentSnapshot(RootState& s) {
  if (s.snapshot && s.snapshotGeneration == s.generation) {
    return s.snapshot;
  }
  auto snap = std::make_shared<Snapshot>();
  size_t files = 0;
  for (const auto& [cname, c] : s.collections) {
    files += c.files.size();
  }
  snap->files.reserve(files);
  for (auto& singles : snap->singles) {
    singles.reserve(files);
  }
  for (auto& [cname, c] : s.collections) {
    const auto outranked = OutrankedCopies(c);
    const auto collection = static_cast<uint32_t>(snap->collectionPaths.size());
    snap->collectionPaths.push_back(c.path);
    for (auto& [fname, entry] : c.files) {
      if (!entry.file) {
        continue;
      }
      const uint32_t fileIndex = static_cast<uint32_t>(snap->files.size());
      snap->files.push_back({collection, fname, entry.file});
      const auto& items = entry.file->items;
      for (uint32_t i = 0; i < items.size(); ++i) {
        const IcsItem& item = items[i];
        if (!outranked.empty() && outranked.contains(&item)) {
          continue;  // an outranked copy in another file of the collection
        }
        const int f = FolderIndex(item.kind);
        if (item.hasMaster && !item.isRecurring && item.overrides.empty()) {
          snap->singles[f].push_back({item.master.localStart, fileIndex, i});
        } else {
          snap->others[f].emplace_back(fileIndex, i);
        }
      }
    }
  }
  for (auto& singles : snap->singles) {
    std::stable_sort(singles.begin(), singles.end(),
                     [](const Snapshot::Single& a, const Snapshot::Single& b) { return a.start < b.start; });
  }
  s.snapshot = std::move(snap);
  s.snapshotGeneration = s.generation;
  return s.snapshot;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] queries

int MonthIndexOf(WallTime wall) {
  const StoreTime f = FieldsFromWall(wall);
  return f.year * 12 + f.month - 1;
}
WallTime MonthStart(int index) { return WallFromFields(index / 12, index % 12 + 1, 1, 0, 0, 0); }

struct Row {
  uint32_t file;
  uint32_t item;
  IcsOccurrence occ;
};

class CRestrictedItems : public IItemCollection {
 public:
  CRestrictedItems(std::shared_ptr<const Snapshot> snapshot, std::vector<Row> rows, ItemIds ids)
      : snapshot(std::move(snapshot)), rows(std::move(rows)), ids(ids) {}

  bool Item(int index, bool withSubject, StoreItem& out) override {
    if (index < 1 || static_cast<size_t>(index) > rows.size()) {
      return false;
    }
    const Row& row = rows[static_cast<size_t>(index) - 1];
    const Snapshot::File& file = snapshot->files[row.file];
    const IcsItem& item = file.file->items[row.item];
    const IcsFields& fields = FieldsOf(item, row.occ);
    out = StoreItem{};
    IcsItemRef ref;
    ref.kind = item.kind;
    ref.idKey = item.idKey;
    ref.hasOccurrence = item.isRecurring || row.occ.overrideIndex >= 0;
    ref.occurrenceKey = ref.hasOccurrence ? row.occ.key : 0;
    out.oid = ids == ItemIds::assign ? OidFor(snapshot->PathOf(file, path), ref) : 0;
    if (withSubject) {
      out.subject = fields.summary;
    }
    out.isRecurring = item.isRecurring;
    out.recurrenceType = item.isRecurring ? item.recurrenceType : -1;
    out.start = FieldsFromWall(row.occ.start);
    if (item.kind == ItemKind::event) {
      out.allDay = fields.allDay;
      out.end = FieldsFromWall(row.occ.end);
    } else {
      if (fields.hasDue) {
        out.due = FieldsFromWall(row.occ.end);
      }
      out.complete = fields.complete;
    }
    return true;
  }

 private:
  std::shared_ptr<const Snapshot> snapshot;
  std::vector<Row> rows;
  ItemIds ids;
  std::string path;  // reused for every item's path
};

bool IsSeries(const IcsItem& item) { return item.hasMaster && item.isRecurring; }

// Expands the series that may have occurrences in [from, to) into the months they lack. Series
// are expanded a month at a time and kept, so that repaints cost nothing; the files are spread
// over threads, and the series of one file share its rule steps for each month.
void ExpandSeries(const Snapshot& snap, int folder, WallTime from, WallTime to) {
  const int first = MonthIndexOf(from);
  const int last = MonthIndexOf(to - 1);
  const auto lacksMonths = [&](const IcsItem& item) {
    if (!IsSeries(item) || item.lastLocal < from || item.firstLocal >= to) {
      return false;
    }
    for (int m = first; m <= last; ++m) {
      if (!item.months.contains(m)) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::pair<size_t, size_t>> groups;  // runs of others[folder] that need work, by file
  const auto& others = snap.others[folder];
  for (size_t k = 0; k < others.size(); ++k) {
    if (!lacksMonths(snap.files[others[k].first].file->items[others[k].second])) {
      continue;
    }
    if (!groups.empty() && others[groups.back().second - 1].first == others[k].first) {
      groups.back().second = k + 1;
    } else {
      groups.emplace_back(k, k + 1);
    }
  }
  ParallelFor(groups.size(), 16, [&](size_t g) {
    std::map<int, int64_t> steps;  // left per month for this file
    for (size_t k = groups[g].first; k < groups[g].second; ++k) {
      const IcsItem& item = snap.files[others[k].first].file->items[others[k].second];
      if (!lacksMonths(item)) {
        continue;
      }
      if (item.months.size() > 64) {
        item.months.clear();
      }
      for (int m = first; m <= last; ++m) {
        if (!item.months.contains(m)) {
          std::vector<IcsOccurrence> occs;
          auto left = steps.try_emplace(m, kFileRuleSteps).first;
          CollectOccurrences(item, MonthStart(m), MonthStart(m + 1), occs, &left->second);
          item.months.emplace(m, std::move(occs));
        }
      }
    }
  });
}

// The occurrences of a series starting in [from, to), from the months ExpandSeries kept.
void KeptOccurrences(const IcsItem& item, WallTime from, WallTime to, std::vector<IcsOccurrence>& out) {
  for (int m = MonthIndexOf(from); m <= MonthIndexOf(to - 1); ++m) {
    for (const IcsOccurrence& occ : item.months.at(m)) {
      if (occ.start >= from && occ.start < to) {
        out.push_back(occ);
      }
    }
  }
}

std::vector<Row> Query(const Snapshot& snap, int folder, WallTime from, WallTime to, StoreSelection selection) {
  std::vector<Row> rows;
  const auto& singles = snap.singles[folder];
  auto it = std::lower_bound(singles.begin(), singles.end(), from,
                             [](const Snapshot::Single& s, WallTime w) { return s.start < w; });
  if (selection == StoreSelection::byOverlap && folder == FolderIndex(StoreFolder::calendar)) {
    // Appointments that began before the range and still run into it: an all-day one covers
    // its last day whole.
    const auto coverEnd = [](const IcsFields& f, const IcsOccurrence& occ) {
      return f.allDay ? occ.end + kSecondsPerDay : occ.end;
    };
    for (auto s = singles.begin(); s != it; ++s) {
      const IcsItem& item = snap.files[s->file].file->items[s->item];
      const IcsOccurrence occ{item.master.localStart, item.master.localEnd, 0, -1};
      if (coverEnd(item.master, occ) > from) {
        rows.push_back({s->file, s->item, occ});
      }
    }
    // Series occurrences from the month before on come from the kept months; an occurrence
    // longer than that is looked for by its rule.
    const WallTime kept = MonthStart(MonthIndexOf(from) - 1);
    ExpandSeries(snap, folder, kept, from);
    std::vector<IcsOccurrence> earlier;
    for (const auto& [f, i] : snap.others[folder]) {
      const IcsItem& item = snap.files[f].file->items[i];
      // The longest occurrence, with a day to spare for a change of the clock in between.
      const auto length = [](const IcsFields& fields) {
        return fields.allDay ? (fields.lastDayOffset + 1) * kSecondsPerDay : fields.lengthSeconds;
      };
      int64_t longest = item.hasMaster ? length(item.master) : 0;
      for (const IcsOverride& o : item.overrides) {
        longest = std::max(longest, length(o.fields));
      }
      const WallTime back = from - longest - kSecondsPerDay;
      earlier.clear();
      if (IsSeries(item) && back >= kept) {
        if (item.lastLocal < kept || item.firstLocal >= from) {
          continue;  // not expanded: no occurrence in the kept months
        }
        KeptOccurrences(item, back, from, earlier);
      } else {
        CollectOccurrences(item, back, from, earlier);
      }
      std::sort(earlier.begin(), earlier.end(),
                [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key < b.key; });
      for (const IcsOccurrence& occ : earlier) {
        if (coverEnd(FieldsOf(item, occ), occ) > from) {
          rows.push_back({f, i, occ});
        }
      }
    }
  }
  for (; it != singles.end() && it->start < to; ++it) {
    const IcsItem& item = snap.files[it->file].file->items[it->item];
    rows.push_back({it->file, it->item, {item.master.localStart, item.master.localEnd, 0, -1}});
  }
  ExpandSeries(snap, folder, from, to);
  std::vector<IcsOccurrence> found;
  for (const auto& [f, i] : snap.others[folder]) {
    const IcsItem& item = snap.files[f].file->items[i];
    if (item.lastLocal < from || item.firstLocal >= to) {
      continue;
    }
    found.clear();
    if (IsSeries(item)) {
      KeptOccurrences(item, from, to, found);
    } else {
      CollectOccurrences(item, from, to, found);
    }
    std::sort(found.begin(), found.end(), [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key < b.key; });
    for (const IcsOccurrence& occ : found) {
      rows.push_back({f, i, occ});
    }
  }
  const auto subject = [&](const Row& r) -> const std::string& {
    return FieldsOf(snap.files[r.file].file->items[r.item], r.occ).summary;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    if (a.occ.start != b.occ.start) {
      return a.occ.start < b.occ.start;
    }
    if (a.occ.end != b.occ.end) {
      return a.occ.end < b.occ.end;
    }
    return subject(a) < subject(b);
  });
  return rows;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] writes

// Re-reads one file into the state after the store changed it.
void Reload(RootState& s, const std::string& path) {
  for (auto& [name, c] : s.collections) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(0, slash, c.path) != 0 || slash != c.path.size()) {
      continue;
    }
    const std::string fname = path.substr(slash + 1);
    FileVersion version;
    if (!StatVersion(path, version)) {
      c.files.erase(fname);
    } else {
      FileEntry entry = LoadFile(path, version);
      entry.racy = true;
      c.files[fname] = std::move(entry);
    }
    ++s.generation;
    return;
  }
}

bool CollectionWritable(const std::string& dir) { return access(dir.c_str(), W_OK | X_OK) == 0; }

enum class Edit { complete, incomplete, remove };

// Applies an edit to the file's current text and writes it back only over the very text it
// was applied to; a file changed in between is read again and the edit applied again.
// A file linked from inside the root is changed where it lies, so that the link stays a link
// and the file it names is never left behind stale; nothing outside the root is read or written.
bool RewriteFile(RootState& s, const OidTarget& target, Edit edit) {
  const std::string path = RealPath(target.path);
  if (path.empty() || !IsInside(s.root, path)) {
    return false;
  }
  const auto slash = path.rfind('/');
  const std::string dir = path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  const std::string linkDir = target.path.substr(0, target.path.rfind('/'));
  if (!CollectionWritable(dir) || !CollectionWritable(linkDir)) {
    return false;
  }
  const auto reload = [&] {
    Reload(s, target.path);
    if (path != target.path) {
      Reload(s, path);
    }
  };
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    std::string text;
    FileVersion version;
    if (ReadWholeFile(path, kMaxItemFileBytes, text, version) != ReadStatus::ok) {
      return false;
    }
    IcsFile parsed;
    std::string error;
    if (!ParseIcsText(text, parsed, error) || !parsed.writable) {
      return false;  // never write what could not be read whole
    }
    const time_t now = time(nullptr);
    std::string newText;
    const IcsEditResult result = edit == Edit::remove
                                     ? EditDelete(text, target.ref, now, newText)
                                     : EditSetComplete(text, target.ref, edit == Edit::complete, now, newText);
    const auto unchanged = [&] {
      FileVersion current;
      return StatVersion(path, current) && current == version;
    };
    if (result == IcsEditResult::notFound || result == IcsEditResult::failed) {
      return false;
    }
    if (result == IcsEditResult::removeFile) {
      if (!unchanged()) {
        continue;
      }
      const bool removed = RemoveFileDurably(path) && (path == target.path || RemoveFileDurably(target.path));
      reload();
      return removed;
    }
    struct stat st {};
    const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    const WriteStatus status = WriteFileAtomically(dir, name, newText, mode, WriteMode::replace, unchanged);
    if (status == WriteStatus::conflict) {
      continue;
    }
    reload();
    return status == WriteStatus::ok;
  }
  return false;
}

class CStoredItem : public IStoredItem {
 public:
  CStoredItem(std::shared_ptr<RootState> state, OidTarget target, uint32_t oid)
      : state(std::move(state)), target(std::move(target)), oid(oid) {}

  void PutComplete(bool value) override {
    hasComplete = true;
    complete = value;
  }

  bool Save() override {
    if (!hasComplete) {
      return true;
    }
    std::lock_guard lock(state->mutex);
    return RewriteFile(*state, target, complete ? Edit::complete : Edit::incomplete);
  }

  bool Delete() override {
    std::lock_guard lock(state->mutex);
    const bool done = RewriteFile(*state, target, Edit::remove);
    if (done) {
      OidForget(oid);
    }
    return done;
  }

 private:
  std::shared_ptr<RootState> state;
  OidTarget target;
  uint32_t oid;
  bool hasComplete = false;
  bool complete = false;
};

// The folder of a collection new items go to, made when missing (0700); empty when it cannot
// be used.
std::string NewItemFolder(const std::string& root, const char* name) {
  const std::string path = root + "/" + name;
  if (mkdir(path.c_str(), 0700) == 0) {
    SyncDirectory(root);  // the new folder's entry, so that a crash cannot lose what goes in it
  } else if (errno != EEXIST) {
    return "";
  }
  FileVersion version;
  const std::string dir = AdmitEntry(root, root, name, EntryType::directory, version);
  if (dir.empty() || !CollectionWritable(dir)) {
    return "";
  }
  return dir;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] the store

CVdirStore::CVdirStore() = default;
CVdirStore::~CVdirStore() = default;

bool CVdirStore::Logon() {
  loggedOn = false;
  const StoreRootChoice choice = ResolveStoreRoot();
  if (choice.path.empty()) {
    return false;
  }
  if (choice.isDefault) {
    // The default place is made on first use; a root that was named must exist already.
    MakeFolders(choice.path);
  }
  root = RealPath(choice.path);
  struct stat st {};
  if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(root.c_str(), R_OK | X_OK) != 0) {
    root.clear();
    return false;
  }
  state = StateFor(root);
  std::lock_guard lock(state->mutex);
  Refresh(*state, true);
  UpdateIndex(*state);
  const int64_t now = NowNs();
  for (const auto& [name, c] : state->collections) {
    for (const std::string& temp : c.temporaries) {
      RemoveLeftoverTemporaryFile(c.path + "/" + temp, now);
    }
  }
  loggedOn = true;
  return true;
}

void CVdirStore::Logoff() { loggedOn = false; }

std::unique_ptr<IItemCollection> CVdirStore::Restrict(StoreFolder folder, StoreDate first, StoreDate last,
                                                      ItemIds ids, StoreSelection selection) {
  if (!loggedOn) {
    return nullptr;
  }
  const WallTime from = WallFromStoreDate(first);
  const WallTime to = WallFromStoreDate(last) + kSecondsPerDay;
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  std::shared_ptr<const Snapshot> snap = CurrentSnapshot(*state);
  std::vector<Row> rows = to > from ? Query(*snap, FolderIndex(folder), from, to, selection) : std::vector<Row>{};
  return std::make_unique<CRestrictedItems>(std::move(snap), std::move(rows), ids);
}

std::unique_ptr<NewStoreItem> CVdirStore::CreateItem(StoreFolder folder) {
  if (root.empty()) {
    return nullptr;
  }
  auto item = std::make_unique<NewStoreItem>();
  item->folder = folder;
  return item;
}

bool CVdirStore::Save(const NewStoreItem& item) {
  if (root.empty() || !state) {
    return false;
  }
  std::lock_guard lock(state->mutex);
  const std::string dir = NewItemFolder(root, item.folder == StoreFolder::calendar ? "calendar" : "tasks");
  if (dir.empty()) {
    return false;
  }
  const std::string zone = LocalZoneName();
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    const std::string uid = NewUid();
    std::string text;
    if (!BuildNewItemText(item, uid, zone, time(nullptr), text)) {
      return false;
    }
    const WriteStatus status = WriteFileAtomically(dir, uid + ".ics", text, 0600, WriteMode::createNew, nullptr);
    if (status == WriteStatus::conflict) {
      continue;
    }
    if (status == WriteStatus::ok) {
      // A folder made just now is a new collection even where the root's time does not move
      // (FAT folders through FUSE).
      const bool known = std::any_of(state->collections.begin(), state->collections.end(),
                                     [&](const auto& entry) { return entry.second.path == dir; });
      Refresh(*state, !known);
      Reload(*state, dir + "/" + uid + ".ics");
    }
    return status == WriteStatus::ok;
  }
  return false;
}

std::unique_ptr<IStoredItem> CVdirStore::GetItemFromOid(uint32_t oid, StoreFolder folder) {
  OidTarget target;
  if (!loggedOn || !OidLookup(oid, target) || target.ref.kind != KindOf(folder) || !IsInside(root, target.path)) {
    return nullptr;
  }
  FileVersion version;
  if (!StatVersion(target.path, version)) {
    return nullptr;
  }
  return std::make_unique<CStoredItem>(state, std::move(target), oid);
}

std::vector<StoreReminder> CVdirStore::Reminders(int64_t fromUnix, int64_t toUnix) {
  std::vector<StoreReminder> out;
  if (!loggedOn) {
    return out;
  }
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  std::shared_ptr<const Snapshot> snap = CurrentSnapshot(*state);
  for (const Snapshot::File& file : snap->files) {
    for (const IcsItem& item : file.file->items) {
      CollectItemReminders(item, fromUnix, toUnix, out);
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const StoreReminder& a, const StoreReminder& b) { return a.dueUnix < b.dueUnix; });
  return out;
}

std::unique_ptr<IItemStore> CreateItemStore() { return std::make_unique<CVdirStore>(); }

uint64_t StoreFilesParsedForTesting() { return gFilesParsed; }

void ReleaseStoreCache() {
  std::lock_guard lock(gRootsMutex);
  // Stores and items keep their hold on a root's state: it is emptied in place and read again
  // (from the index first) at the next logon.
  for (auto& [path, state] : Roots()) {
    std::lock_guard stateLock(state->mutex);
    state->version = FileVersion{};
    state->racy = false;
    state->collections.clear();
    state->snapshot.reset();
    state->snapshotGeneration = 0;
    ++state->generation;
    state->indexChecked = false;
    state->parsedSinceIndex = 0;
    state->indexFoldersStale = false;
  }
}

void ResetStoreCacheForTesting() {
  std::lock_guard lock(gRootsMutex);
  Roots().clear();
}
