// The snapshot the queries read: the items of every shown collection, singles sorted by start,
// and of several copies of one UID in a collection only the best ranked.

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "pim/store/StoreCollections.h"
#include "pim/store/StoreState.h"

namespace {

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

}  // namespace

std::shared_ptr<const Snapshot> CurrentSnapshot(StoreRootState& s) {
  const uint64_t settings = CollectionSettingsGeneration();
  if (s.snapshot && s.snapshotGeneration == s.generation && s.settingsGeneration == settings) {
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
    if (IsHiddenCollection(c)) {
      continue;
    }
    const auto outranked = OutrankedCopies(c);
    const auto collection = static_cast<uint32_t>(snap->collectionPaths.size());
    snap->collectionPaths.push_back(c.path);
    snap->collectionIds.push_back(c.id);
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
        const int f = KindIndex(item.kind);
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
  s.settingsGeneration = settings;
  return s.snapshot;
}

