#pragma once
// Object ids: one 32-bit id per occurrence (file, item, occurrence), process-wide and shared by
// every session, stable until the item is deleted and never handed out twice.

#include <cstdint>
#include <string>

#include "pim/store/IcsEdit.h"

struct OidTarget {
  std::string path;  // canonical path of the file
  IcsItemRef ref;
};

uint32_t OidFor(const std::string& path, const IcsItemRef& ref);
bool OidLookup(uint32_t oid, OidTarget& out);
void OidForget(uint32_t oid);
