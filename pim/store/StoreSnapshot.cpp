// The snapshot the queries read: the items of every shown collection, singles sorted by start,
// and of several copies of one UID in a collection only the best ranked.

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "pim/store/StoreCollections.h"
#include "pim/store/StoreIndex.h"
#include "pim/store/StoreState.h"

namespace {

// Where several files of a collection hold a master of one UID (of one kind), the items that
// lose to the one whose master ranks highest; the first file in name order wins a tie. Found by
// sorting hashes, as copies are rare and a table of every UID would cost more. Of the files
// still in the index only those are decoded whose record says they may have a copy.
std::unordered_set<const IcsItem*> OutrankedCopies(const StoreRootState& s, const Collection& c) {
  struct Key {
    size_t hash;
    const IcsItem* item;
    size_t order;
  };
  std::vector<Key> keys;
  const auto add = [&](const IcsFile& file, size_t order) {
    for (const IcsItem& item : file.items) {
      if (!CopyKey(item).empty()) {
        keys.push_back({CopyKeyHash(item), &item, order});
      }
    }
  };
  std::vector<std::pair<uint32_t, size_t>> plain;  // records that may only copy a file read since
  size_t order = 0;
  for (const auto& [fname, entry] : c.files) {
    ++order;
    if (entry.file) {
      add(*entry.file, order);
    } else if (OnlyInIndex(s, entry)) {
      const uint32_t flags = s.index->View().FlagsAt(entry.indexed);
      if (flags & (kIndexedManyCopyKeys | kIndexedCopyInFolder)) {
        add(*s.index->FileAt(entry.indexed), order);
      } else if (s.index->View().CopyHashAt(entry.indexed) != 0) {
        plain.emplace_back(entry.indexed, order);
      }
    }
  }
  if (!keys.empty() && !plain.empty()) {
    std::unordered_set<size_t> hashes;
    for (const Key& k : keys) {
      hashes.insert(k.hash);
    }
    for (const auto& [record, at] : plain) {
      if (hashes.contains(s.index->View().CopyHashAt(record))) {
        add(*s.index->FileAt(record), at);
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

}  // namespace

std::shared_ptr<const Snapshot> CurrentSnapshot(StoreRootState& s) {
  const uint64_t settings = CollectionSettingsGeneration();
  if (s.snapshot && s.snapshotGeneration == s.generation && s.settingsGeneration == settings) {
    return s.snapshot;
  }
  auto snap = std::make_shared<Snapshot>();
  size_t files = 0;
  for (const auto& [cname, c] : s.collections) {
    for (const auto& [fname, entry] : c.files.Entries()) {
      files += entry.file ? 1 : 0;
    }
  }
  snap->files.reserve(files);
  for (auto& singles : snap->singles) {
    singles.reserve(files);
  }
  snap->index = s.index;
  if (s.index) {
    snap->recordCollection.assign(s.index->View().Count(), Snapshot::kHiddenRecord);
  }
  for (auto& [cname, c] : s.collections) {
    if (IsHiddenCollection(c)) {
      continue;
    }
    const auto outranked = OutrankedCopies(s, c);
    const auto collection = static_cast<uint32_t>(snap->collectionPaths.size());
    snap->collectionPaths.push_back(c.path);
    snap->collectionIds.push_back(c.id);
    for (const uint32_t record : c.files.IndexPositions()) {
      if (record < snap->recordCollection.size()) {
        snap->recordCollection[record] = collection;
      }
    }
    for (const auto& [fname, entry] : c.files.Entries()) {
      if (!entry.file) {
        if (entry.indexed != kNotIndexed && entry.indexed < snap->recordCollection.size()) {
          snap->recordCollection[entry.indexed] = collection;
        }
        continue;
      }
      const uint32_t fileIndex = static_cast<uint32_t>(snap->files.size());
      snap->files.push_back({collection, std::string(fname), entry.file});
      const auto& items = entry.file->items;
      for (uint32_t i = 0; i < items.size(); ++i) {
        const IcsItem& item = items[i];
        if (!outranked.empty() && outranked.contains(&item)) {
          continue;  // an outranked copy in another file of the collection
        }
        const int f = KindIndex(item.kind);
        if (item.hasMaster && !item.isRecurring && item.overrides.empty()) {
          snap->singles[f].push_back({item.master.localStart, fileIndex, i});
        } else {
          snap->others[f].emplace_back(fileIndex, i);
        }
      }
    }
    snap->outranked.insert(outranked.begin(), outranked.end());
  }
  for (auto& singles : snap->singles) {
    std::stable_sort(singles.begin(), singles.end(),
                     [](const Snapshot::Single& a, const Snapshot::Single& b) { return a.start < b.start; });
  }
  s.snapshot = std::move(snap);
  s.snapshotGeneration = s.generation;
  s.settingsGeneration = settings;
  return s.snapshot;
}

