#pragma once
// The text of a new item's file, and the UIDs of new items.

#include <ctime>
#include <string>

#include "pim/store/IItemStore.h"

// The text of a file holding the new item; false when the item cannot be stored (no start).
// Times carry the TZID of localZone with its VTIMEZONE, or are UTC when localZone is empty.
bool BuildNewItemText(const NewStoreItem& item, const std::string& uid, const std::string& localZone, time_t now,
                      std::string& text);

// A random UID of 128 bits written as a UUID.
std::string NewUid();
