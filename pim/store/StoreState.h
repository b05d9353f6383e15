#pragma once
// What the vdir store keeps of one root, process-wide: its collections, their files as last
// read, and the snapshot the queries read. Shared by the scan, the snapshot, the queries and
// the writes (StoreScan, StoreSnapshot, StoreQuery, StoreWrites); every access holds `mutex`.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "pim/store/CollectionFiles.h"
#include "pim/store/FileIo.h"
#include "pim/store/IItemStore.h"
#include "pim/store/IcsItems.h"
#include "pim/store/IndexedFiles.h"
#include "pim/store/StoreWatchLog.h"
#include "pim/store/VdirStore.h"

inline constexpr int64_t kRacyNs = 2'000'000'000;  // a version this young may change without showing
inline constexpr int kWriteAttempts = 5;

// One collection folder (or the root itself when it holds item files).
struct Collection {
  std::string id;    // the folder's name
  std::string path;  // canonical
  FileVersion version;
  bool racy = false;
  std::string displayName;  // vdirsyncer's metadata files, read when the folder is listed
  std::string color;        // "#rrggbb" or empty
  bool hasMetadata = false;  // either file is there (a folder vdirsyncer keeps)
  // The kinds of item its files hold, as of the state's generation (StoreCollections).
  struct Kinds {
    uint64_t generation = 0;
    bool events = false;
    bool todos = false;
  };
  mutable Kinds kinds;
  CollectionFiles files;
  std::vector<std::string> temporaries;    // names of writes' temporary files at the last listing
  std::vector<std::string> refused;        // .ics names that were no usable file (a dangling link)
};

// The files a query reads, and where their items start: the files read since the start, and
// the records of the index the start found unchanged.
struct Snapshot {
  struct File {
    uint32_t collection;  // in collectionPaths and collectionIds
    std::string name;
    std::shared_ptr<const IcsFile> file;
  };
  // The file's path, made in the caller's buffer.
  const std::string& PathOf(const File& f, std::string& buffer) const {
    return buffer.assign(collectionPaths[f.collection]).append("/").append(f.name);
  }
  std::vector<std::string> collectionPaths;
  std::vector<std::string> collectionIds;
  struct Single {
    WallTime start;
    uint32_t file;
    uint32_t item;
  };
  std::vector<File> files;
  std::vector<Single> singles[2];                        // single items by local start
  std::vector<std::pair<uint32_t, uint32_t>> others[2];  // series and items with overrides
  // The index's part: per record, the collection it is shown in, or kHiddenRecord when its file
  // changed, went, or is in a hidden collection.
  static constexpr uint32_t kHiddenRecord = UINT32_MAX;
  std::shared_ptr<const CIndexedFiles> index;
  std::vector<uint32_t> recordCollection;
  std::unordered_set<const IcsItem*> outranked;  // the index's items that lose to a copy
  bool Shows(uint32_t record) const {
    return record < recordCollection.size() && recordCollection[record] != kHiddenRecord;
  }
};

struct StoreRootState {
  std::mutex mutex;
  std::string root;
  FileVersion version;
  bool racy = false;
  // By key: the folder's name; the root's own collection has the empty key, so it comes first.
  std::map<std::string, Collection> collections;
  uint64_t generation = 1;
  uint64_t snapshotGeneration = 0;
  uint64_t settingsGeneration = 0;  // of the collection settings the snapshot left hidden ones out by
  bool indexChecked = false;
  std::shared_ptr<const CIndexedFiles> index;  // what the first scan found unchanged is read from here
  uint64_t parsedSinceIndex = 0;   // files parsed since the index was last written
  bool indexFoldersStale = false;  // a folder was listed that the index could have spared
  // The store watch's token the files were current under at the last full check; session 0
  // when no watch answered.
  WatchToken watchToken;
  WatchToken indexToken;          // the index file's, as this process last read or wrote it
  bool indexTokenKnown = false;   // the watch answered what changed since indexToken
  size_t vouchedChanges = 0;      // how many entries it named then
  std::shared_ptr<const Snapshot> snapshot;
};

inline int KindIndex(ItemKind kind) { return kind == ItemKind::event ? 0 : 1; }

int64_t NowNs();
// One line on stderr: a file is skipped, and why.
void ReportSkipped(const std::string& path, const std::string& reason);
// Reads and parses one file; a null file when it is skipped (reported once).
FileEntry LoadFile(const std::string& path, const FileVersion& seen, bool report = true);
void CountFileParsed();
void CountFilesLookedAt(size_t n);

// A file's items, decoded from the index when they are still there; null for a skipped file.
std::shared_ptr<const IcsFile> ItemsOf(const StoreRootState& s, const FileEntry& entry);
// Whether a file's items are still only in the index's record, not decoded.
inline bool OnlyInIndex(const StoreRootState& s, const FileEntry& entry) {
  return !entry.file && entry.indexed != kNotIndexed && s.index;
}

// The process-wide state of a canonical root, made on first use.
std::shared_ptr<StoreRootState> StateFor(const std::string& root);

// Runs work(i) for every i below n, spread over up to 8 threads when there are at least
// minPerThread calls for each.
void ParallelFor(size_t n, size_t minPerThread, const std::function<void(size_t)>& work);

// Re-reads what changed: every collection's files when fullCheck, else only the folders whose
// version moved.
void Refresh(StoreRootState& s, bool fullCheck);
// Writes the index when it would save a start enough parsing to pay for the writing.
void UpdateIndex(StoreRootState& s);
// Re-reads one file into the state after the store changed it.
void Reload(StoreRootState& s, const std::string& path);

// The snapshot of the current files, without hidden collections and outranked copies.
std::shared_ptr<const Snapshot> CurrentSnapshot(StoreRootState& s);
