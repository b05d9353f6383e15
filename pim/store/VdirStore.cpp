/*
 * Serves the store interface from the shared state of one root folder. Logon settles the root,
 * fetches its state and fills it; until that succeeds, requests give null, an empty list or
 * storeUnusable. Queries, new items and Save take the state's lock and refresh it before passing
 * the work on, while GetItem starts from an object id and does not refresh.
 */
#include "pim/store/VdirStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include "pim/store/StoreCollections.h"
#include "pim/store/StoreIndex.h"
#include "pim/store/StoreQuery.h"
#include "pim/store/StoreRoot.h"
#include "pim/store/StoreState.h"
#include "pim/store/StoreWrites.h"

CVdirStore::CVdirStore() = default;
CVdirStore::~CVdirStore() = default;

bool CVdirStore::Logon() {
  // Cleared first, so that a repeated logon that fails leaves the store refusing requests even if
  // an earlier one succeeded.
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

// Only the flag changes: root and state stay, and stored items hold their own share of the state.
void CVdirStore::Logoff() { loggedOn = false; }

std::unique_ptr<IItemCollection> CVdirStore::Restrict(ItemKind kind, StoreDate first, StoreDate last,
                                                      ItemIds ids, StoreSelection selection) {
  if (!loggedOn) {
    return nullptr;
  }
  const WallTime from = WallFromStoreDate(first);
  // The added day takes in the whole of last: 5 March as both first and last gives 00:00 on the
  // 5th to 00:00 on the 6th.
  const WallTime to = WallFromStoreDate(last) + kSecondsPerDay;
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  return QueryItems(CurrentSnapshot(*state), kind, from, to, ids, selection);
}

std::unique_ptr<NewStoreItem> CVdirStore::CreateItem(ItemKind kind) {
  if (!loggedOn) {
    return nullptr;
  }
  auto item = std::make_unique<NewStoreItem>();
  item->kind = kind;
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  const NewItemPlace place = DefaultPlaceFor(*state, kind);
  // A folder still to be made has no collection id yet, so the item then names none.
  item->collection = place.folderToMake.empty() ? state->collections.at(place.key).id : "";
  return item;
}

WriteResult CVdirStore::Save(const NewStoreItem& item) {
  if (!loggedOn) {
    return {WriteError::storeUnusable, 0};
  }
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  return SaveNewItem(*state, item);
}

std::vector<StoreCollection> CVdirStore::Collections() {
  if (!loggedOn) {
    return {};
  }
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  return ListCollections(*state);
}

std::unique_ptr<IStoredItem> CVdirStore::GetItem(const ItemRef& ref) {
  OidTarget target;
  // The lookup is not told the root, so a target outside this store's root is refused here.
  if (!loggedOn || !OidLookup(ref.oid, target) || target.ref.kind != ref.kind || !IsInside(root, target.path)) {
    return nullptr;
  }
  if (!ref.collection.empty()) {
    std::lock_guard lock(state->mutex);
    std::string key;
    const std::string dir = target.path.substr(0, target.path.rfind('/'));
    // The file must sit directly in the collection's folder: /r/work/a.ics gives /r/work, which
    // does not match a collection at /r.
    if (!FindCollectionById(*state, ref.collection, key) || state->collections.at(key).path != dir) {
      return nullptr;
    }
  }
  FileVersion version;
  if (!StatVersion(target.path, version)) {
    return nullptr;
  }
  return MakeStoredItem(state, std::move(target), ref.oid);
}

std::vector<StoreReminder> CVdirStore::Reminders(int64_t fromUnix, int64_t toUnix) {
  if (!loggedOn) {
    return {};
  }
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  return QueryReminders(*CurrentSnapshot(*state), fromUnix, toUnix);
}

std::unique_ptr<IItemStore> CreateItemStore() { return std::make_unique<CVdirStore>(); }
