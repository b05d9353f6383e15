/*
 * Keeps a folder's files by name in two sorted parts: positions in a shared index for entries it
 * can rebuild whole, and full entries for the rest. Append chooses the part, and the iterator
 * merges both into one name order. Append must be called in ascending name order, because
 * FindRecorded searches the positions by halving.
 */
#include "pim/store/CollectionFiles.h"

#include <algorithm>

#include "pim/store/IndexedFiles.h"

// The 1 is for the separator: folder "/a/work" gives 8, which cuts "/a/work/x.ics" to "x.ics".
CollectionFiles::CollectionFiles(std::shared_ptr<const CIndexedFiles> index, const std::string& folder)
    : index(std::move(index)), prefixLength(folder.size() + 1) {}

void CollectionFiles::clear() {
  recorded.clear();
  entries.clear();
}

std::string_view CollectionFiles::RecordedName(size_t i) const {
  return index->View().PathAt(recorded[i]).substr(prefixLength);
}

FileEntry CollectionFiles::RecordedEntry(size_t i) const {
  FileEntry entry;
  entry.version = index->View().VersionAt(recorded[i]);
  entry.indexed = recorded[i];
  return entry;
}

// Returns recorded.size() when the name is absent; callers test against that.
size_t CollectionFiles::FindRecorded(std::string_view name) const {
  const auto at = std::partition_point(recorded.begin(), recorded.end(), [&](uint32_t position) {
    return index->View().PathAt(position).substr(prefixLength) < name;
  });
  if (at == recorded.end() || RecordedName(static_cast<size_t>(at - recorded.begin())) != name) {
    return recorded.size();
  }
  return static_cast<size_t>(at - recorded.begin());
}

// An entry the index's record stands for whole: what RecordedEntry makes of its position.
bool CollectionFiles::Recordable(const FileEntry& entry) const {
  // Without an index nothing is recordable, so `recorded` stays empty and the lookups do not reach
  // through the null pointer.
  if (!index || entry.file || entry.racy || entry.viaLink || entry.indexed >= index->View().Count()) {
    return false;
  }
  FileVersion recordedVersion;
  return index->View().VouchedVersion(entry.indexed, recordedVersion) && recordedVersion == entry.version;
}

std::optional<FileEntry> CollectionFiles::Find(std::string_view name) const {
  if (const auto it = entries.find(name); it != entries.end()) {
    return it->second;
  }
  if (const size_t i = FindRecorded(name); i < recorded.size()) {
    return RecordedEntry(i);
  }
  return std::nullopt;
}

void CollectionFiles::Append(std::string_view name, FileEntry entry) {
  if (Recordable(entry)) {
    recorded.push_back(entry.indexed);
  } else {
    entries.emplace_hint(entries.end(), name, std::move(entry));
  }
}

void CollectionFiles::Insert(std::string_view name, FileEntry entry) {
  // The new entry is stored in full, so a position under the same name must go first, or iteration
  // would give the name twice.
  if (const size_t i = FindRecorded(name); i < recorded.size()) {
    recorded.erase(recorded.begin() + static_cast<ptrdiff_t>(i));
  }
  entries.insert_or_assign(std::string(name), std::move(entry));
}

void CollectionFiles::Erase(std::string_view name) {
  if (const auto it = entries.find(name); it != entries.end()) {
    entries.erase(it);
  } else if (const size_t i = FindRecorded(name); i < recorded.size()) {
    recorded.erase(recorded.begin() + static_cast<ptrdiff_t>(i));
  }
}

CollectionFiles::Iterator::Iterator(const CollectionFiles& files, size_t atRecorded, EntryIterator atEntry)
    : files(&files), atRecorded(atRecorded), atEntry(atEntry) {
  Settle();
}

// Picks the smaller of the two next names: positions for b and d with a full entry c come out as
// b, c, d. When one part runs out, the other supplies the rest.
void CollectionFiles::Iterator::Settle() {
  recordedNext = false;
  if (atRecorded < files->recorded.size()) {
    name = files->RecordedName(atRecorded);
    recordedNext = atEntry == files->entries.end() || name < atEntry->first;
  }
  if (recordedNext) {
    scratch = files->RecordedEntry(atRecorded);
  } else if (atEntry != files->entries.end()) {
    name = atEntry->first;
  }
}

CollectionFiles::Iterator& CollectionFiles::Iterator::operator++() {
  if (recordedNext) {
    ++atRecorded;
  } else {
    ++atEntry;
  }
  Settle();
  return *this;
}
