#include "pim/store/StoreState.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

std::atomic<uint64_t> gFilesParsed{0};
std::atomic<uint64_t> gFilesLookedAt{0};

std::mutex gRootsMutex;
// Stores and their items share a root's state: a test's reset drops the table's hold, and the
// state lives on, apart from new sessions, until the last holder goes.
// Never destroyed: freeing a large store's state would only delay the process's exit.
std::map<std::string, std::shared_ptr<StoreRootState>>& Roots() {
  static auto* roots = new std::map<std::string, std::shared_ptr<StoreRootState>>;
  return *roots;
}

}  // namespace

int64_t NowNs() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void ReportSkipped(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "pelmora: skipping %s: %s\n", path.c_str(), reason.c_str());
}

void CountFileParsed() { ++gFilesParsed; }

void CountFilesLookedAt(size_t n) { gFilesLookedAt += n; }

FileEntry LoadFile(const std::string& path, const FileVersion& seen, bool report) {
  FileEntry entry;
  entry.version = seen;
  std::string text;
  FileVersion version;
  switch (ReadWholeFile(path, kMaxItemFileBytes, text, version)) {
    case ReadStatus::tooLarge:
      if (report) {
        ReportSkipped(path, "larger than 4 MB");
      }
      return entry;
    case ReadStatus::failed:
      if (report) {
        ReportSkipped(path, "cannot be read");
      }
      return entry;
    case ReadStatus::ok:
      break;
  }
  entry.version = version;
  CountFileParsed();
  auto file = std::make_shared<IcsFile>();
  std::string error;
  if (!ParseIcsText(text, *file, error)) {
    if (report || !(version == seen)) {
      ReportSkipped(path, error);
    }
    return entry;
  }
  if (report || !(version == seen)) {
    for (const std::string& tzid : file->unknownZones) {
      std::fprintf(stderr, "pelmora: %s: unknown time zone '%s', its times are taken as local\n", path.c_str(),
                   tzid.c_str());
    }
    for (const std::string& rule : file->unexpandableRules) {
      std::fprintf(stderr, "pelmora: %s: recurrence rule '%s' finds no instance within its bound, ignored\n",
                   path.c_str(), rule.c_str());
    }
  }
  entry.file = std::move(file);
  return entry;
}

std::shared_ptr<const IcsFile> ItemsOf(const StoreRootState& s, const FileEntry& entry) {
  if (!OnlyInIndex(s, entry)) {
    return entry.file;
  }
  return s.index->FileAt(entry.indexed);
}

std::shared_ptr<StoreRootState> StateFor(const std::string& root) {
  std::lock_guard lock(gRootsMutex);
  auto& slot = Roots()[root];
  if (!slot) {
    slot = std::make_shared<StoreRootState>();
    slot->root = root;
  }
  return slot;
}

uint64_t StoreFilesParsedForTesting() { return gFilesParsed; }

uint64_t StoreFilesLookedAtForTesting() { return gFilesLookedAt; }

void ReleaseStoreCache() {
  std::lock_guard lock(gRootsMutex);
  // Stores and items keep their hold on a root's state: it is emptied in place and read again
  // (from the index first) at the next logon.
  for (auto& [path, state] : Roots()) {
    std::lock_guard stateLock(state->mutex);
    state->version = FileVersion{};
    state->racy = false;
    state->collections.clear();
    state->snapshot.reset();
    state->snapshotGeneration = 0;
    ++state->generation;
    state->indexChecked = false;
    state->index.reset();
    state->parsedSinceIndex = 0;
    state->indexFoldersStale = false;
    state->watchToken = {};
    state->indexToken = {};
    state->indexTokenKnown = false;
    state->vouchedChanges = 0;
  }
}

void ResetStoreCacheForTesting() {
  std::lock_guard lock(gRootsMutex);
  Roots().clear();
}
