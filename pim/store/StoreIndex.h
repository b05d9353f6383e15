#pragma once
// A disposable index under $XDG_CACHE_HOME/pelmora/ of what the files of one root held when
// they were last read, keyed by each file's version, so that a start parses only files that
// changed. It is never trusted over a file: an entry counts only while the file's version is
// the one recorded, and a missing, damaged or foreign index is ignored and rewritten.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pim/store/FileIo.h"
#include "pim/store/IcsItems.h"

// The first line of an index file; its number changes with the layout. A checksum of all that
// follows it (8 bytes) comes next, then the index itself.
inline constexpr char kStoreIndexMagic[] = "PELMORA-STORE-INDEX 8\n";

struct IndexedFile {
  std::string path;  // canonical
  FileVersion version;
  std::shared_ptr<const IcsFile> file;  // null for a file that was skipped
};

// A collection folder as it was listed when the index was written.
struct IndexedFolder {
  std::string path;  // canonical
  FileVersion version;
  bool hadTemporaries = false;  // writes' temporary files were in it
};

// A root's index as read from its file: a table of fixed-width records sorted by path, read in
// place (mapped); a file's items are decoded only when asked for.
class StoreIndexView {
 public:
  StoreIndexView();
  ~StoreIndexView();
  StoreIndexView(StoreIndexView&&) noexcept;
  StoreIndexView& operator=(StoreIndexView&&) noexcept;

  size_t Count() const { return count; }
  // The items recorded for the file at a canonical path, when its version is the one recorded
  // and old enough to be trusted; null otherwise.
  std::shared_ptr<const IcsFile> Find(const std::string& path, const FileVersion& version) const;
  // The entry at a position of the table; a null file when its record cannot be read.
  IndexedFile At(size_t position) const;
  // Whether the folder is recorded with this version, old enough to be trusted, and held no
  // temporary files: then its .ics names are the ones NamesIn gives.
  bool FolderUnchanged(const std::string& path, const FileVersion& version) const;
  // Whether the folder is recorded with another version.
  bool FolderChanged(const std::string& path, const FileVersion& version) const;
  // The names of the files recorded directly inside the folder, sorted.
  std::vector<std::string> NamesIn(const std::string& path) const;

  struct Bytes;

 private:
  friend StoreIndexView ParseStoreIndex(std::string text, const std::string& root, const std::string& zoneKey);
  friend StoreIndexView LoadStoreIndex(const std::string& root);
  bool Open(const std::string& root, const std::string& zoneKey);
  std::string_view PathAt(size_t position) const;
  std::shared_ptr<const IcsFile> Decode(size_t position) const;

  std::unique_ptr<Bytes> bytes;
  std::vector<IcsZoneRef> zones;  // the zone table, resolved once
  std::vector<IndexedFolder> folders;
  size_t count = 0;
  size_t table = 0;  // offset of the first record
  size_t data = 0;   // offset that the records' offsets count from
  int64_t writtenNs = 0;
};

// An index file's whole text around its contents (everything after the checksum): the magic,
// then the contents' checksum, then the contents.
std::string SealStoreIndex(std::string_view contents);

// The root's index; empty when there is none or it cannot be used.
StoreIndexView LoadStoreIndex(const std::string& root);
// The same from an index file's text, for the given root and local zone key.
StoreIndexView ParseStoreIndex(std::string text, const std::string& root, const std::string& zoneKey);
// What the local times of an index depend on: the TZ setting and the local zone's name.
std::string IndexZoneKey();
void SaveStoreIndex(const std::string& root, std::vector<IndexedFile> files, const std::vector<IndexedFolder>& folders);
