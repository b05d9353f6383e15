#pragma once
// A disposable index under $XDG_CACHE_HOME/pelmora/ of what the files of one root held when
// they were last read, keyed by each file's version, so that a start parses only files that
// changed. It is never trusted over a file: an entry counts only while the file's version is
// the one recorded, and a missing, damaged or foreign index is ignored and rewritten.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pim/store/FileIo.h"
#include "pim/store/IcsItems.h"

struct IndexedFile {
  std::string path;  // canonical
  FileVersion version;
  std::shared_ptr<const IcsFile> file;
};

using StoreIndexMap = std::unordered_map<std::string, IndexedFile>;

// The entries of the root's index that may be used; empty when there is none.
StoreIndexMap LoadStoreIndex(const std::string& root);
// The same from an index file's text, for the given root and local zone key.
StoreIndexMap ParseStoreIndex(const std::string& text, const std::string& root, const std::string& zoneKey);
// What the local times of an index depend on: the TZ setting and the local zone's name.
std::string IndexZoneKey();
void SaveStoreIndex(const std::string& root, const std::vector<IndexedFile>& files);
