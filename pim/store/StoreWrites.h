#pragma once
// The store's writes: a new item into its collection, a stored item's completion or deletion,
// each through compare-before-write, each saying why it failed.

#include <memory>
#include <string>

#include "pim/store/IItemStore.h"
#include "pim/store/ObjectIds.h"
#include "pim/store/StoreState.h"

// A new item into its collection (the default one for its kind when it names none).
WriteResult SaveNewItem(StoreRootState& s, const NewStoreItem& item);

// A stored item found by its object id; its writes take the state's lock.
std::unique_ptr<IStoredItem> MakeStoredItem(std::shared_ptr<StoreRootState> state, OidTarget target, uint32_t oid);
