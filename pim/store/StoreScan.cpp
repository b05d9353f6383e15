// The scan: the root's collections, their files (lstat each that the store's watch does not
// vouch for, parse what changed, spread over threads), the index kept beside them.

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "pim/store/StoreCollections.h"
#include "pim/store/StoreIndex.h"
#include "pim/store/StoreState.h"
#include "pim/store/StoreWatchClient.h"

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
  // Calls are taken a run at a time: for calls as cheap as a look at a record, taking them one
  // by one spent more on the counter's cache line going between cores than on the calls.
  const size_t run = std::clamp<size_t>(n / (threads * 64), 1, 64);
  std::atomic<size_t> next{0};
  const auto take = [&] {
    for (size_t begin = next.fetch_add(run); begin < n; begin = next.fetch_add(run)) {
      for (size_t i = begin, end = std::min(n, begin + run); i < end; ++i) {
        work(i);
      }
    }
  };
  std::vector<std::thread> workers;
  for (size_t t = 1; t < threads; ++t) {
    workers.emplace_back(take);
  }
  take();
  for (std::thread& w : workers) {
    w.join();
  }
}

namespace {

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
  bool viaLink;
  FileEntry result;
};

// What the store's watch vouches for: at a first scan, every file the index records is as
// recorded but those it names, and every folder holds the names the index records but those
// whose names changed; at a later full check, the same of the files as last read.
struct Vouched {
  bool trusted = false;  // the index
  bool state = false;    // the files as last read
  std::unordered_map<std::string, std::unordered_set<std::string>> files;  // folder -> names changed
  std::unordered_set<std::string> folders;                                 // whose names changed
};

Vouched VouchedBy(const WatchAnswer& answer) {
  Vouched v;
  for (const WatchedChange& c : answer.changes) {
    v.files[c.folder].insert(c.name);
    if (c.names) {
      v.folders.insert(c.folder);
    }
  }
  return v;
}

std::mutex gProgressMutex;
std::function<void(size_t, size_t)> gProgress;

void LoadAll(std::vector<PendingLoad>& loads) {
  IcalZoneMutex();  // sets libical up before threads use it
  std::atomic<size_t> done{0};
  const auto report = [&](size_t parsed) {
    std::lock_guard lock(gProgressMutex);
    if (gProgress) {
      gProgress(parsed, loads.size());
    }
  };
  ParallelFor(loads.size(), 32, [&](size_t i) {
    loads[i].result = LoadFile(loads[i].path, loads[i].version, loads[i].report);
    if (const size_t parsed = ++done; parsed % 256 == 0) {
      report(parsed);
    }
  });
  if (!loads.empty()) {
    report(loads.size());
  }
}

// Brings one collection's files up to date; the loads needed are queued.
void ScanCollection(StoreRootState& s, Collection& c, bool fullCheck, const StoreIndexView& index,
                    const Vouched& vouched, std::vector<PendingLoad>& loads, bool& changed, int64_t now) {
  constexpr size_t npos = StoreIndexView::npos;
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
  ReadCollectionMetadata(c);
  std::vector<std::string> names;
  const bool keepsTimes = index.Count() > 0 && KeepsFolderTimes(c.path);
  // Where the watch sees every change (a local filesystem, a folder it watched since the index
  // listed it), only what it names is looked at.
  const bool vouchedFolder = vouched.trusted && keepsTimes && index.FolderListed(c.path);
  const bool vouchedFiles =
      vouched.state && !c.files.empty() && c.temporaries.empty() && KeepsFolderTimes(c.path);
  const auto named = vouched.files.find(c.path);
  const auto isNamed = [&](const std::string& name) {
    return named != vouched.files.end() && named->second.contains(name);
  };
  if (vouchedFolder && !vouched.folders.contains(c.path)) {
    names = index.NamesIn(c.path);
    c.temporaries.clear();
  } else if (vouchedFiles && !vouched.folders.contains(c.path)) {
    for (const auto& [name, entry] : c.files) {
      names.emplace_back(name);
    }
    names.insert(names.end(), c.refused.begin(), c.refused.end());
    std::sort(names.begin(), names.end());
  } else if (keepsTimes && index.FolderUnchanged(c.path, dirVersion)) {
    names = index.NamesIn(c.path);  // no entry came or went since the index listed them
    c.temporaries.clear();
  } else {
    names = ListFolder(c.path, &c.temporaries);
    std::erase_if(names, [](const std::string& name) { return !IsItemFileName(name); });
    // Where the watch vouches, readers list only the folders it names: writing the whole index
    // again to spare a reader without a watch its listing is not worth it.
    s.indexFoldersStale |= !vouchedFolder && keepsTimes && index.FolderChanged(c.path, dirVersion);
  }
  // One lstat per file the watch does not vouch for: a file written in place keeps its inode and
  // leaves its folder's time alone, so nothing cheaper sees every change. Many are spread over
  // threads, which also find the index's record of the files that changed since this process
  // last looked.
  struct Seen {
    std::unique_ptr<std::string> target;  // a link's target; null for a plain file, as most are
    FileVersion version;
    bool admitted = false;
    bool viaLink = false;
    bool vouched = false;  // taken from the index, not looked at
    size_t indexed = StoreIndexView::npos;
  };
  std::vector<Seen> seen(names.size());
  // A file read in the same clock tick as its last change may change again unseen: a full
  // check (a new session) reads it once more.
  const auto unchanged = [&](const FileEntry& old, const FileVersion& version) {
    return old.version == version && !(fullCheck && old.racy);
  };
  const std::vector<size_t> recorded = index.Count() > 0 ? index.PositionsIn(c.path, names) : std::vector<size_t>();
  const int dirFd = open(c.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ParallelFor(names.size(), 128, [&](size_t i) {
    Seen& e = seen[i];
    // A file the watch did not name is as the index recorded it, unless its record may be
    // stale (written within the clock's tick) or its name is a link, whose target's writes the
    // watch does not see.
    if (vouchedFolder && recorded[i] != npos && !isNamed(names[i]) && index.VouchedVersion(recorded[i], e.version)) {
      e.admitted = e.vouched = true;
      e.indexed = recorded[i];
      return;
    }
    if (vouchedFiles && !isNamed(names[i])) {
      const auto old = c.files.Find(names[i]);
      if (old && !old->racy && !old->viaLink) {
        e.version = old->version;
        e.admitted = e.vouched = true;
        return;
      }
    }
    // A plain file, the common case, needs no path made: one lstat beside the folder.
    bool isDirectory = false;
    bool isRegular = false;
    bool isLink = false;
    if (dirFd >= 0 && LstatVersion(names[i], e.version, isDirectory, isRegular, isLink, dirFd) && !isLink) {
      e.admitted = isRegular;
    } else {
      std::string target = AdmitEntry(root, c.path, names[i], EntryType::file, e.version, dirFd);
      e.admitted = !target.empty();
      if (e.admitted) {
        e.target = std::make_unique<std::string>(std::move(target));
      }
      e.viaLink = true;
    }
    if (!e.admitted || recorded.empty() || e.version.size > kMaxItemFileBytes) {
      return;
    }
    if (const auto old = c.files.Find(names[i]); !old || !unchanged(*old, e.version)) {
      if (index.Holds(recorded[i], e.version)) {
        e.indexed = recorded[i];
      }
    }
  });
  if (dirFd >= 0) {
    close(dirFd);
  }
  CountFilesLookedAt(static_cast<size_t>(std::count_if(seen.begin(), seen.end(), [](const Seen& e) { return !e.vouched; })));
  CollectionFiles kept(s.index, c.path);
  c.refused.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const auto path = [&] { return seen[i].target ? *seen[i].target : PathIn(c.path, name); };
    const FileVersion& version = seen[i].version;
    if (!seen[i].admitted) {
      c.refused.push_back(name);  // looked at again on every scan: a link's target may appear
      continue;
    }
    auto old = c.files.Find(name);
    if (old && unchanged(*old, version)) {
      kept.Append(name, std::move(*old));
      continue;
    }
    changed = true;
    if (version.size > kMaxItemFileBytes) {
      if (!old || !(old->version == version)) {
        ReportSkipped(path(), "larger than 4 MB");
      }
      FileEntry skipped;
      skipped.version = version;
      skipped.viaLink = seen[i].viaLink;
      kept.Append(name, std::move(skipped));
      continue;
    }
    if (seen[i].indexed != npos) {
      kept.Append(name, FileEntry{version, nullptr, false, static_cast<uint32_t>(seen[i].indexed), seen[i].viaLink});
      continue;
    }
    const bool seenBefore = old && old->version == version;
    kept.Append(name, FileEntry{});
    loads.push_back({&c, name, path(), version, !seenBefore, seen[i].viaLink, {}});
  }
  if (kept.size() != c.files.size()) {
    changed = true;
  }
  c.files = std::move(kept);
}

}  // namespace

void SetStoreScanProgress(std::function<void(size_t parsed, size_t total)> progress) {
  std::lock_guard lock(gProgressMutex);
  gProgress = std::move(progress);
}

void Refresh(StoreRootState& s, bool fullCheck) {
  const int64_t now = NowNs();
  bool changed = false;
  static const StoreIndexView kNoIndex;
  const StoreIndexView* index = &kNoIndex;
  if (!s.indexChecked) {
    s.indexChecked = true;  // the index serves the first scan of a process only
    StoreIndexView loaded = LoadStoreIndex(s.root);
    s.indexToken = loaded.Token();
    if (loaded.Count() > 0) {
      s.index = std::make_shared<const CIndexedFiles>(std::move(loaded));
      index = &s.index->View();
    }
  }
  // The watch's token is taken before anything is looked at: a change made during the walk is
  // after it, and so named to the next reader that holds it.
  Vouched vouched;
  if (fullCheck) {
    WatchAnswer answer;
    const bool answered = AskStoreWatch(s.root, s.indexToken, answer);
    s.indexTokenKnown = answered && answer.kind == WatchAnswer::Kind::changes;
    s.vouchedChanges = answer.changes.size();
    if (s.indexTokenKnown) {
      vouched = VouchedBy(answer);
      vouched.trusted = index->Count() > 0;
      // The files as last read were current under the last check's token; what changed since
      // the index's token, no later, is named.
      vouched.state = !vouched.trusted && s.watchToken.session == answer.now.session &&
                      s.indexToken.session == answer.now.session && s.indexToken.sequence <= s.watchToken.sequence;
    }
    s.watchToken = answered ? answer.now : WatchToken{};
  }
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
    const auto keep = [&](const std::string& key, const std::string& id, const std::string& path) {
      auto old = s.collections.find(key);
      if (old != s.collections.end() && old->second.path == path) {
        kept.emplace(key, std::move(old->second));
      } else {
        Collection c;
        c.id = id;
        c.path = path;
        kept.emplace(key, std::move(c));
        fullCheck = true;
      }
    };
    bool rootHoldsItems = false;
    for (const std::string& name : ListFolder(s.root)) {
      // vdirsyncer's metadata mark a calendar synced before anything is in it.
      if (IsItemFileName(name) || name == "displayname" || name == "color") {
        rootHoldsItems = true;
        continue;
      }
      FileVersion version;
      const std::string path = AdmitEntry(s.root, s.root, name, EntryType::directory, version);
      if (!path.empty()) {
        keep(name, name, path);
      }
    }
    // A root that holds items or metadata itself is one calendar (a folder vdirsyncer keeps).
    if (rootHoldsItems) {
      const auto slash = s.root.rfind('/');
      keep("", slash == std::string::npos || slash + 1 == s.root.size() ? s.root : s.root.substr(slash + 1), s.root);
    }
    changed |= kept.size() != s.collections.size();
    s.collections = std::move(kept);
  }
  std::vector<PendingLoad> loads;
  for (auto& [name, c] : s.collections) {
    ScanCollection(s, c, fullCheck || c.files.empty(), *index, vouched, loads, changed, now);
  }
  LoadAll(loads);
  // A version read again only because it was young changes nothing an index could hold.
  s.parsedSinceIndex += static_cast<uint64_t>(
      std::count_if(loads.begin(), loads.end(), [](const PendingLoad& p) { return p.report; }));
  for (PendingLoad& p : loads) {
    p.result.racy = now - p.result.version.mtimeNs < kRacyNs;
    p.result.viaLink = p.viaLink;
    p.collection->files.Insert(p.name, std::move(p.result));
  }
  if (changed) {
    ++s.generation;
  }
}

namespace {

// Whether the state's files are exactly the index's records, unchanged and none added.
bool IndexIsCurrent(const StoreRootState& s) {
  if (!s.index) {
    return false;
  }
  size_t held = 0;
  for (const auto& [cname, c] : s.collections) {
    if (!c.refused.empty()) {
      return false;
    }
    for (const auto& [fname, entry] : c.files) {
      if (!OnlyInIndex(s, entry)) {
        return false;
      }
      ++held;
    }
  }
  return held == s.index->View().Count();
}

}  // namespace

// A few changed files are parsed again instead of writing the index. Where a watch answers but
// cannot vouch for the index since its token (another session, or many changes since), the
// index is written again under the token of this check, so that the next reader trusts it.
void UpdateIndex(StoreRootState& s) {
  constexpr uint64_t kWorthWriting = 64;
  constexpr size_t kWorthStamping = 1024;
  const bool stampStale = s.watchToken.session != 0 && (!s.indexTokenKnown || s.vouchedChanges > kWorthStamping);
  if (s.parsedSinceIndex < kWorthWriting && !s.indexFoldersStale && !stampStale) {
    return;
  }
  if (s.parsedSinceIndex == 0 && !s.indexFoldersStale && IndexIsCurrent(s)) {
    RestampStoreIndex(s.root, s.index->View(), s.watchToken);
  } else {
    std::vector<IndexedFile> files;
    std::vector<IndexedFolder> folders;
    for (const auto& [cname, c] : s.collections) {
      folders.push_back({c.path, c.version, !c.temporaries.empty()});
      for (const auto& [fname, entry] : c.files) {
        // What is still only in the old index is decoded for the writing, and not kept; its
        // series' occurrences are copied from there.
        if (!OnlyInIndex(s, entry)) {
          files.push_back({PathIn(c.path, fname), entry.version, entry.file, entry.viaLink});
        } else {
          files.push_back({PathIn(c.path, fname), entry.version, s.index->View().FileAt(entry.indexed), entry.viaLink,
                           &s.index->View(), entry.indexed});
        }
      }
      for (const std::string& fname : c.refused) {
        files.push_back({c.path + "/" + fname, FileVersion{}, nullptr, true});
      }
    }
    SaveStoreIndex(s.root, std::move(files), folders, s.watchToken);
  }
  s.indexToken = s.watchToken;
  s.indexTokenKnown = s.watchToken.session != 0;
  s.vouchedChanges = 0;
  s.parsedSinceIndex = 0;
  s.indexFoldersStale = false;
}

void Reload(StoreRootState& s, const std::string& path) {
  for (auto& [name, c] : s.collections) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(0, slash, c.path) != 0 || slash != c.path.size()) {
      continue;
    }
    const std::string fname = path.substr(slash + 1);
    FileVersion version;
    if (!StatVersion(path, version)) {
      c.files.Erase(fname);
    } else {
      FileEntry entry = LoadFile(path, version);
      entry.racy = true;
      struct stat st {};
      entry.viaLink = lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode);
      c.files.Insert(fname, std::move(entry));
    }
    ++s.generation;
    return;
  }
}

