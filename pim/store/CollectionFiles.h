#pragma once
// One collection's files by name, as last read. A file the index records and that is as
// recorded (not decoded, no link, old enough to be trusted) is kept as the index's position
// alone: a warm start over a large store then makes no entry per file. The others (parsed,
// skipped, named by the watch, links) are kept as entries. Both are seen as one set in name order.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pim/store/FileIo.h"
#include "pim/store/IcsItems.h"

class CIndexedFiles;

inline constexpr uint32_t kNotIndexed = UINT32_MAX;

struct FileEntry {
  FileVersion version;
  std::shared_ptr<const IcsFile> file;  // null for a file that was skipped or is still in the index
  bool racy = false;
  uint32_t indexed = kNotIndexed;  // the index record that holds its items, not decoded yet
  bool viaLink = false;            // its name is a link to it
};

// The path of a file of a collection folder.
inline std::string PathIn(const std::string& folder, std::string_view name) {
  return std::string(folder).append("/").append(name);
}

class CollectionFiles {
 public:
  CollectionFiles() = default;
  // Files of the folder whose records in the index are named folder + "/" + name.
  CollectionFiles(std::shared_ptr<const CIndexedFiles> index, const std::string& folder);

  bool empty() const { return recorded.empty() && entries.empty(); }
  size_t size() const { return recorded.size() + entries.size(); }
  void clear();

  std::optional<FileEntry> Find(std::string_view name) const;
  // Adds a file whose name sorts after every one held: how a scan builds the set.
  void Append(std::string_view name, FileEntry entry);
  void Insert(std::string_view name, FileEntry entry);  // or replaces
  void Erase(std::string_view name);

  // The two parts, for a walk that needs no name order between them: the index positions of
  // the files kept as positions alone (none decoded), and the others by name.
  const std::vector<uint32_t>& IndexPositions() const { return recorded; }
  const std::map<std::string, FileEntry, std::less<>>& Entries() const { return entries; }

  struct Item {
    std::string_view name;
    const FileEntry& entry;
  };
  class Iterator {
   public:
    Item operator*() const { return {name, recordedNext ? scratch : atEntry->second}; }
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return atRecorded == other.atRecorded && atEntry == other.atEntry; }

   private:
    friend class CollectionFiles;
    using EntryIterator = std::map<std::string, FileEntry, std::less<>>::const_iterator;
    Iterator(const CollectionFiles& files, size_t atRecorded, EntryIterator atEntry);
    void Settle();  // works out which comes next in name order, and its name
    const CollectionFiles* files;
    size_t atRecorded;
    EntryIterator atEntry;
    bool recordedNext = false;
    std::string_view name;
    FileEntry scratch;  // a recorded file's entry, made as it is reached
  };
  Iterator begin() const { return Iterator(*this, 0, entries.begin()); }
  Iterator end() const { return Iterator(*this, recorded.size(), entries.end()); }

 private:
  std::string_view RecordedName(size_t i) const;
  FileEntry RecordedEntry(size_t i) const;
  // The position in `recorded` of a name, or recorded.size().
  size_t FindRecorded(std::string_view name) const;
  bool Recordable(const FileEntry& entry) const;

  std::shared_ptr<const CIndexedFiles> index;
  size_t prefixLength = 0;
  std::vector<uint32_t> recorded;  // index positions, in name order
  std::map<std::string, FileEntry, std::less<>> entries;  // no name of these is in `recorded`
};
