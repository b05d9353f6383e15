#pragma once
// The range queries over a snapshot: single items found by their start, series expanded a month
// at a time (and kept), the rows sorted by start, end and subject; and the reminders due in a
// range of moments.

#include <memory>

#include "pim/store/IItemStore.h"
#include "pim/store/StoreState.h"

// The items of a kind whose local start lies in [from, to), or (byOverlap) that run into it.
std::unique_ptr<IItemCollection> QueryItems(std::shared_ptr<const Snapshot> snapshot, ItemKind kind, WallTime from,
                                            WallTime to, ItemIds ids, StoreSelection selection);

// The reminders that fall due in [fromUnix, toUnix), sorted by moment. Of the records still in
// the index only the items whose reach (and held occurrences) can bring one are decoded.
std::vector<StoreReminder> QueryReminders(const Snapshot& snapshot, int64_t fromUnix, int64_t toUnix);
