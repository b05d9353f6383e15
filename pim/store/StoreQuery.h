#pragma once
// The range query over a snapshot: single items found by their start, series expanded a month
// at a time (and kept), the rows sorted by start, end and subject.

#include <memory>

#include "pim/store/IItemStore.h"
#include "pim/store/StoreState.h"

// The items of a kind whose local start lies in [from, to), or (byOverlap) that run into it.
std::unique_ptr<IItemCollection> QueryItems(std::shared_ptr<const Snapshot> snapshot, ItemKind kind, WallTime from,
                                            WallTime to, ItemIds ids, StoreSelection selection);
