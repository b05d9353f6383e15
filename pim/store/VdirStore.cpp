// [SECTION] process-wide state   [SECTION] scanning   [SECTION] queries
// [SECTION] writes               [SECTION] the store

#include "pim/store/VdirStore.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "pim/store/FileIo.h"
#include "pim/store/IcsEdit.h"
#include "pim/store/IcsItems.h"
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
};

// The files a query reads, and where their items start.
struct Snapshot {
  struct File {
    std::string path;
    std::shared_ptr<const IcsFile> file;
  };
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

bool EndsWithIcs(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".ics") == 0;
}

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
  uint64_t parsedSinceIndex = 0;  // files parsed since the index was last written
  std::shared_ptr<const Snapshot> snapshot;
};

namespace {

using RootState = CVdirStore::RootState;

std::mutex gRootsMutex;
std::map<std::string, std::unique_ptr<RootState>>& Roots() {
  static std::map<std::string, std::unique_ptr<RootState>> roots;
  return roots;
}

RootState* StateFor(const std::string& root) {
  std::lock_guard lock(gRootsMutex);
  auto& slot = Roots()[root];
  if (!slot) {
    slot = std::make_unique<RootState>();
    slot->root = root;
  }
  return slot.get();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] scanning

// The canonical path of an entry of a folder when it may be used: no symbolic link that leaves
// the root, and of the wanted type.
std::string Admit(const std::string& root, const std::string& path, bool wantDirectory, FileVersion& version) {
  bool isDir = false;
  bool isReg = false;
  bool isLink = false;
  if (!LstatVersion(path, version, isDir, isReg, isLink)) {
    return "";
  }
  std::string admitted = path;
  if (isLink) {
    // The resolved path holds no link: one lstat gives its version and type.
    admitted = RealPath(path);
    if (admitted.empty() || !IsInside(root, admitted) || !LstatVersion(admitted, version, isDir, isReg, isLink)) {
      return "";
    }
  }
  if (wantDirectory ? !isDir : !isReg) {
    return "";
  }
  return admitted;
}

std::vector<std::string> ListNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) {
    return names;
  }
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') {
      names.emplace_back(e->d_name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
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
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
  if (loads.size() < 64 || threads < 2) {
    for (PendingLoad& p : loads) {
      p.result = LoadFile(p.path, p.version, p.report);
    }
    return;
  }
  IcalZoneMutex();  // sets libical up before the threads use it
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < loads.size(); i = next++) {
        loads[i].result = LoadFile(loads[i].path, loads[i].version, loads[i].report);
      }
    });
  }
  for (std::thread& w : workers) {
    w.join();
  }
}

// Brings one collection's files up to date; the loads needed are queued.
void ScanCollection(const std::string& root, Collection& c, bool fullCheck, const StoreIndexMap& index,
                    std::vector<PendingLoad>& loads, bool& changed, int64_t now) {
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
  std::map<std::string, FileEntry> kept;
  for (const std::string& name : ListNames(c.path)) {
    if (!EndsWithIcs(name)) {
      continue;
    }
    FileVersion version;
    const std::string path = Admit(root, c.path + "/" + name, false, version);
    if (path.empty()) {
      continue;
    }
    auto old = c.files.find(name);
    // A file read in the same clock tick as its last change may change again unseen: a full
    // check (a new session) reads it once more.
    if (old != c.files.end() && old->second.version == version && !(fullCheck && old->second.racy)) {
      kept.emplace(name, std::move(old->second));
      continue;
    }
    changed = true;
    if (version.size > kMaxItemFileBytes) {
      if (old == c.files.end() || !(old->second.version == version)) {
        Report(path, "larger than 4 MB");
      }
      FileEntry skipped;
      skipped.version = version;
      kept.emplace(name, std::move(skipped));
      continue;
    }
    if (auto indexed = index.find(c.path + "/" + name); indexed != index.end() && indexed->second.version == version) {
      kept.emplace(name, FileEntry{version, indexed->second.file, false});
      continue;
    }
    const bool seenBefore = old != c.files.end() && old->second.version == version;
    kept.emplace(name, FileEntry{});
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
    for (const std::string& name : ListNames(s.root)) {
      FileVersion version;
      const std::string path = Admit(s.root, s.root + "/" + name, true, version);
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
  StoreIndexMap index;
  if (!s.indexChecked) {
    s.indexChecked = true;  // the index serves the first scan of a process only
    index = LoadStoreIndex(s.root);
  }
  std::vector<PendingLoad> loads;
  for (auto& [name, c] : s.collections) {
    ScanCollection(s.root, c, fullCheck || c.files.empty(), index, loads, changed, now);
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
  if (s.parsedSinceIndex < kWorthWriting) {
    return;
  }
  std::vector<IndexedFile> files;
  for (const auto& [cname, c] : s.collections) {
    for (const auto& [fname, entry] : c.files) {
      if (entry.file) {
        files.push_back({c.path + "/" + fname, entry.version, entry.file});
      }
    }
  }
  SaveStoreIndex(s.root, files);
  s.parsedSinceIndex = 0;
}

std::shared_ptr<const Snapshot> CurrentSnapshot(RootState& s) {
  if (s.snapshot && s.snapshotGeneration == s.generation) {
    return s.snapshot;
  }
  auto snap = std::make_shared<Snapshot>();
  for (auto& [cname, c] : s.collections) {
    for (auto& [fname, entry] : c.files) {
      if (!entry.file) {
        continue;
      }
      const uint32_t fileIndex = static_cast<uint32_t>(snap->files.size());
      snap->files.push_back({c.path + "/" + fname, entry.file});
      const auto& items = entry.file->items;
      for (uint32_t i = 0; i < items.size(); ++i) {
        const IcsItem& item = items[i];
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

const IcsFields& FieldsOf(const IcsItem& item, const IcsOccurrence& occ) {
  return occ.overrideIndex >= 0 ? item.overrides[static_cast<size_t>(occ.overrideIndex)].fields : item.master;
}

class CRestrictedItems : public IItemCollection {
 public:
  CRestrictedItems(std::shared_ptr<const Snapshot> snapshot, std::vector<Row> rows)
      : snapshot(std::move(snapshot)), rows(std::move(rows)) {}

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
    out.oid = OidFor(file.path, ref);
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
};

std::vector<Row> Query(const Snapshot& snap, int folder, WallTime from, WallTime to) {
  std::vector<Row> rows;
  const auto& singles = snap.singles[folder];
  auto it = std::lower_bound(singles.begin(), singles.end(), from,
                             [](const Snapshot::Single& s, WallTime w) { return s.start < w; });
  for (; it != singles.end() && it->start < to; ++it) {
    const IcsItem& item = snap.files[it->file].file->items[it->item];
    rows.push_back({it->file, it->item, {item.master.localStart, item.master.localEnd, 0, -1}});
  }
  std::vector<IcsOccurrence> found;
  std::map<std::pair<uint32_t, int>, int64_t> fileSteps;  // left per file and month
  for (const auto& [f, i] : snap.others[folder]) {
    const IcsItem& item = snap.files[f].file->items[i];
    if (item.lastLocal < from || item.firstLocal >= to) {
      continue;
    }
    found.clear();
    if (item.hasMaster && item.isRecurring) {
      // Series are expanded a month at a time and kept, so that repaints cost nothing.
      if (item.months.size() > 64) {
        item.months.clear();
      }
      for (int m = MonthIndexOf(from); m <= MonthIndexOf(to - 1); ++m) {
        auto bucket = item.months.find(m);
        if (bucket == item.months.end()) {
          std::vector<IcsOccurrence> occs;
          auto steps = fileSteps.try_emplace({f, m}, kFileRuleSteps).first;
          CollectOccurrences(item, MonthStart(m), MonthStart(m + 1), occs, &steps->second);
          bucket = item.months.emplace(m, std::move(occs)).first;
        }
        for (const IcsOccurrence& occ : bucket->second) {
          if (occ.start >= from && occ.start < to) {
            found.push_back(occ);
          }
        }
      }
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
    const IcsEditResult result = edit == Edit::remove ? EditDelete(text, target.ref, now, newText)
                                                      : EditSetComplete(text, target.ref, edit == Edit::complete, now,
                                                                        newText);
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
    const WriteStatus status = WriteFileAtomically(dir, name, newText, mode, false, unchanged);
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
  CStoredItem(RootState* state, OidTarget target, uint32_t oid) : state(state), target(std::move(target)), oid(oid) {}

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
  RootState* state;
  OidTarget target;
  uint32_t oid;
  bool hasComplete = false;
  bool complete = false;
};

// The folder of a collection new items go to, made when missing (0700); empty when it cannot
// be used.
std::string NewItemFolder(const std::string& root, const char* name) {
  const std::string path = root + "/" + name;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return "";
  }
  FileVersion version;
  const std::string dir = Admit(root, path, true, version);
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
    std::string partial;
    for (size_t pos = 1; pos <= choice.path.size(); ++pos) {
      if (pos == choice.path.size() || choice.path[pos] == '/') {
        partial = choice.path.substr(0, pos);
        mkdir(partial.c_str(), 0700);
      }
    }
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
  loggedOn = true;
  return true;
}

void CVdirStore::Logoff() { loggedOn = false; }

std::unique_ptr<IItemCollection> CVdirStore::Restrict(StoreFolder folder, StoreDate first, StoreDate last) {
  if (!loggedOn) {
    return nullptr;
  }
  const WallTime from = WallFromStoreDate(first);
  const WallTime to = WallFromStoreDate(last) + kSecondsPerDay;
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  std::shared_ptr<const Snapshot> snap = CurrentSnapshot(*state);
  std::vector<Row> rows = to > from ? Query(*snap, FolderIndex(folder), from, to) : std::vector<Row>{};
  return std::make_unique<CRestrictedItems>(std::move(snap), std::move(rows));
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
    const WriteStatus status = WriteFileAtomically(dir, uid + ".ics", text, 0600, true, nullptr);
    if (status == WriteStatus::conflict) {
      continue;
    }
    if (status == WriteStatus::ok) {
      Refresh(*state, false);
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

std::unique_ptr<IItemStore> CreateItemStore() { return std::make_unique<CVdirStore>(); }

uint64_t StoreFilesParsedForTesting() { return gFilesParsed; }

void ResetStoreCacheForTesting() {
  std::lock_guard lock(gRootsMutex);
  Roots().clear();
}
