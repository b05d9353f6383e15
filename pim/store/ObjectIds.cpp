/*
 * Hands out numbers for calendar occurrences and finds the occurrence behind a number. Two maps
 * under one mutex mirror each other: a key built from path, kind, idKey and occurrence leads to
 * the id, and the id leads back to that key and its target. Forgetting an id uses the stored key
 * to clear both maps.
 */
#include "pim/store/ObjectIds.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<std::string, uint32_t> byKey;
  std::unordered_map<uint32_t, std::pair<std::string, OidTarget>> byId;
  uint32_t next = 1;
};

Table& Ids() {
  static Table table;
  return table;
}

std::string KeyOf(const std::string& path, const IcsItemRef& ref) {
  std::string key = path;
  key += '\x1f';
  key += ref.kind == ItemKind::event ? 'E' : 'T';
  key += ref.idKey;
  key += '\x1f';
  // Without an occurrence the key ends in the bare separator, which keeps it apart from occurrence
  // 0.
  if (ref.hasOccurrence) {
    key += std::to_string(ref.occurrenceKey);
  }
  return key;
}

}  // namespace

uint32_t OidFor(const std::string& path, const IcsItemRef& ref) {
  Table& t = Ids();
  std::string key = KeyOf(path, ref);
  std::lock_guard lock(t.mutex);
  if (auto it = t.byKey.find(key); it != t.byKey.end()) {
    return it->second;
  }
  if (t.next == 0 || t.next > 0x7FFFFFFF) {
    return 0;  // ids are spent; 0 is never a valid id
  }
  const uint32_t oid = t.next++;
  t.byId.emplace(oid, std::make_pair(key, OidTarget{path, ref}));
  t.byKey.emplace(std::move(key), oid);
  return oid;
}

bool OidLookup(uint32_t oid, OidTarget& out) {
  Table& t = Ids();
  std::lock_guard lock(t.mutex);
  auto it = t.byId.find(oid);
  if (it == t.byId.end()) {
    return false;
  }
  out = it->second.second;
  return true;
}

void OidForget(uint32_t oid) {
  Table& t = Ids();
  std::lock_guard lock(t.mutex);
  auto it = t.byId.find(oid);
  if (it == t.byId.end()) {
    return;
  }
  // Comes first, while the entry that holds the key still exists.
  t.byKey.erase(it->second.first);
  t.byId.erase(it);
}
