// Writing a root's index: the records, the span tables and the occurrences the index holds.

#include <algorithm>
#include <ctime>
#include <cstring>
#include <functional>

#include "pim/store/IcsAlarms.h"
#include "pim/store/IcsRecurrence.h"
#include "pim/store/IndexFormat.h"
#include "pim/store/StoreIndex.h"
#include "pim/store/StoreState.h"

using namespace store_index;

namespace {

// Builds the index file from the parsed files and replaces the old one, and writes or reads the
// small stamp that gives an index a later token. SaveStoreIndex first sorts the files by path,
// because a file's place in that order is the record number used by every later table. Items with
// a master but no recurrence or overrides go to the singles' spans, the rest to the others', whose
// occurrences HeldOccurrences walks on several threads. The parts must be written in the order
// StoreIndexView::Open reads them, so a change of layout has to be made on both sides.
bool IsSingle(const IcsItem& item) { return item.hasMaster && !item.isRecurring && item.overrides.empty(); }

// The occurrences up to the horizon of the others' spans (in record order), added to `out`,
// and where each span's lie. A file's items share its rule steps as a query's do; a file whose
// walk spends a quarter of them, or an item of more than a few thousand occurrences, is left to
// its rules, so that what the index holds is what a query's walk finds.
std::vector<OccurrenceRun> HeldOccurrences(const std::vector<IndexedFile>& files, const std::vector<IndexSpan>& others,
                                           std::vector<IndexOccurrence>& out) {
  constexpr size_t kMostHeld = 4096;
  const WallTime horizon = IndexHorizon();
  std::vector<std::pair<size_t, size_t>> groups;  // the spans of one file
  // Spans of one record must be neighbours, which record order ensures: records 3, 3, 7 give the
  // groups (0,2) and (2,3).
  for (size_t k = 0; k < others.size();) {
    size_t end = k + 1;
    while (end < others.size() && others[end].record == others[k].record) {
      ++end;
    }
    groups.emplace_back(k, end);
    k = end;
  }
  std::vector<std::vector<IndexOccurrence>> found(others.size());
  // One char for each span and not vector<bool>, whose neighbours share a byte: threads working on
  // different groups would then write the same memory. Each group touches only its own range of
  // found and held.
  std::vector<char> held(others.size(), 0);
  IcalZoneMutex();  // sets libical up before threads use it
  ParallelFor(groups.size(), 64, [&](size_t g) {
    const auto [k, end] = groups[g];
    const IndexedFile& indexed = files[others[k].record];
    const IcsFile& file = *indexed.file;
    // The spans of one call are all of one kind, so the first item answers for its group.
    const int kind = file.items[others[k].item].kind == ItemKind::event ? 0 : 1;
    if (indexed.heldFrom) {  // the same file's, as an earlier index holds them
      for (size_t j = k; j < end; ++j) {
        size_t first = 0;
        size_t n = 0;
        // A series the earlier index did not hold stays unheld here and is not walked again. Item
        // numbers carry over because the record at heldAt holds this same file.
        held[j] = indexed.heldFrom->OccurrencesOfItem(kind, indexed.heldAt, others[j].item, first, n);
        for (size_t i = first; held[j] && i < first + n; ++i) {
          found[j].push_back(indexed.heldFrom->OccurrenceAt(i));
        }
      }
      return;
    }
    std::vector<std::vector<IcsOccurrence>> walked(end - k);
    // One allowance for the whole file, passed from item to item, so a costly series leaves less
    // for those after it.
    int64_t steps = kFileRuleSteps;
    for (size_t j = k; j < end; ++j) {
      const IcsItem& item = file.items[others[j].item];
      // The added second keeps an occurrence that starts exactly at lastLocal below the end. The
      // addition cannot overflow, since it is reached only when lastLocal is below the horizon.
      const WallTime to = item.lastLocal >= horizon ? horizon : item.lastLocal + 1;
      // A series that starts at or after the horizon is not walked, yet may still be marked held,
      // with no occurrences.
      if (item.firstLocal < to) {
        CollectOccurrences(item, item.firstLocal, to, walked[j - k], &steps);
      }
    }
    // Decided for the file as a whole: with an allowance of 1000 steps, 249 spent would keep its
    // series and 250 would leave all of them to their rules. The cap of kMostHeld below applies to
    // each item alone.
    const bool whole = kFileRuleSteps - steps < kFileRuleSteps / 4;
    for (size_t j = k; j < end; ++j) {
      std::vector<IcsOccurrence>& occs = walked[j - k];
      held[j] = whole && occs.size() <= kMostHeld;
      if (!held[j]) {
        continue;
      }
      // Readers expect the occurrences by start; the key settles equal starts, so the order does
      // not depend on the walk.
      std::sort(occs.begin(), occs.end(), [](const IcsOccurrence& a, const IcsOccurrence& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
      });
      const IcsItem& item = file.items[others[j].item];
      for (const IcsOccurrence& occ : occs) {
        // All-day is asked of each occurrence's own fields, since an override may differ from its
        // master.
        found[j].push_back({occ.start, occ.end, occ.key, occ.overrideIndex, FieldsOf(item, occ).allDay ? 1 : 0});
      }
    }
  });
  std::vector<OccurrenceRun> runs;
  runs.reserve(others.size());
  for (size_t j = 0; j < others.size(); ++j) {
    // first counts from the start of the shared table, so the tasks' runs begin behind the events'
    // occurrences already in `out`. A span that is not held keeps a row with count 0, so that rows
    // and spans stay in step.
    OccurrenceRun run{out.size(), 0, 0};
    if (held[j]) {
      out.insert(out.end(), found[j].begin(), found[j].end());
      run.count = static_cast<uint32_t>(found[j].size());
      run.held = 1;
    }
    runs.push_back(run);
    // Swapping with an empty vector gives the memory back at once, where clear() would keep it.
    std::vector<IndexOccurrence>().swap(found[j]);
  }
  return runs;
}

}  // namespace

// Takes the files by value because it sorts them and drops duplicates. Any index named by heldFrom
// must live until this returns. Without a cache folder nothing is done, and the outcome of the
// write is not reported.
void SaveStoreIndex(const std::string& root, std::vector<IndexedFile> files, const std::vector<IndexedFolder>& folders,
                    const WatchToken& token) {
  const std::string folder = CacheFolder();
  if (folder.empty()) {
    return;
  }
  MakeFolders(folder);
  struct timespec now {};
  // This one reading is also stored as the index's time of writing, against which Holds and
  // FolderUnchanged judge whether a change is old enough.
  clock_gettime(CLOCK_REALTIME, &now);
  RemoveLeftoverTemporaryFiles(folder, static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
  std::sort(files.begin(), files.end(), [](const IndexedFile& a, const IndexedFile& b) { return a.path < b.path; });
  // Open refuses two equal paths, so duplicates must go before any record number is given out.
  files.erase(std::unique(files.begin(), files.end(),
                          [](const IndexedFile& a, const IndexedFile& b) { return a.path == b.path; }),
              files.end());
  Writer body;
  std::string table;
  table.reserve(files.size() * sizeof(Record));
  std::vector<IndexSpan> spans[4];  // singles of events, of tasks; others of events, of tasks
  std::vector<Record> records;
  records.reserve(files.size());
  std::vector<IndexReminderReach> reaches;
  std::string paths;  // all together before the files, so that a start reading them touches few pages
  // Where a file's items go among the others': series first, then files of singles by start, so
  // that the few pages a month's query decodes lie together.
  std::vector<std::pair<int64_t, uint32_t>> placement;
  placement.reserve(files.size());
  for (const IndexedFile& f : files) {
    Record r{};
    const auto position = static_cast<uint32_t>(records.size());
    // Skipped and empty files keep this value and come last. Singles lower it to their earliest
    // start, so starts of 500 and 300 give 300, and one series sets it to the minimum, which no
    // later single can raise.
    int64_t place = INT64_MAX;
    if (f.file) {
      int keyed = 0;
      for (uint32_t i = 0; i < f.file->items.size(); ++i) {
        const IcsItem& item = f.file->items[i];
        const int kind = item.kind == ItemKind::event ? 0 : 1;
        r.flags |= kind == 0 ? kIndexedEvents : kIndexedTodos;
        const bool alarms = (item.hasMaster && !item.master.reminders.alarms.empty()) ||
                            std::any_of(item.overrides.begin(), item.overrides.end(),
                                        [](const IcsOverride& o) { return !o.fields.reminders.alarms.empty(); });
        if (alarms) {
          r.flags |= kIndexedAlarms;
        }
        // The count goes up only for items with a copy key, and only the first of them gives the
        // hash; any further one shows as kIndexedManyCopyKeys.
        if (!CopyKey(item).empty() && keyed++ == 0) {
          r.copyHash = CopyKeyHash(item);
        }
        IcsReminderReach reach;
        if (ReminderReachOf(item, reach)) {
          // The size is the position this item's own span is about to get, so this must run before
          // the span is pushed below.
          const uint32_t others = IsSingle(item) || reach.absolute ? IndexReminderReach::kNoOthers
                                                                   : static_cast<uint32_t>(spans[2 + kind].size());
          reaches.push_back(
              {reach.from, reach.to, reach.lead, reach.lag, position, i, static_cast<uint32_t>(kind), others});
        }
        if (IsSingle(item)) {
          const IcsFields& m = item.master;
          // An all-day item's localEnd is the start of its last day, so a day is added to cover
          // it: 172800 becomes 259200.
          spans[kind].push_back({m.localStart, m.allDay ? m.localEnd + kSecondsPerDay : m.localEnd, position, i});
          place = std::min(place, m.localStart);
        } else {
          place = INT64_MIN;
          // The longest occurrence, with a day to spare for a change of the clock in between.
          const int64_t reach = std::max<int64_t>(LongestOccurrenceSeconds(item), 0) + kSecondsPerDay;
          // Stops at the largest value instead of overflowing when lastLocal is close to it. With
          // a longest occurrence of 3600 seconds the reach is 90000, so a lastLocal less than that
          // below INT64_MAX gives INT64_MAX.
          const int64_t runsUntil = item.lastLocal > INT64_MAX - reach ? INT64_MAX : item.lastLocal + reach;
          spans[2 + kind].push_back({item.firstLocal, runsUntil, position, i});
        }
      }
      if (keyed > 1) {
        r.flags |= kIndexedManyCopyKeys;
      }
    }
    if (f.viaLink) {
      r.flags |= kIndexedViaLink;
    }
    r.pathOffset = paths.size();
    r.pathLength = f.path.size();
    paths += f.path;
    r.mtimeNs = f.version.mtimeNs;
    r.inode = f.version.inode;
    r.device = f.version.device;
    r.size = f.version.size;
    records.push_back(r);
    placement.emplace_back(place, position);
  }
  // Only the order in which contents are written changes. The records stay sorted by path, so the
  // numbers in spans and reaches still hold; equal places go by position.
  std::sort(placement.begin(), placement.end());
  for (const auto& [place, position] : placement) {
    Record& r = records[position];
    r.fileOffset = body.out.size();
    if (files[position].file) {
      WriteFile(body, *files[position].file);  // a skipped file's record has no items: it is read again
    }
    // A file without items to write gets length 0, which Holds takes as nothing held.
    r.fileLength = body.out.size() - r.fileOffset;
  }
  // Copies share a folder and a key hash: records sorted by path keep a folder's files together.
  std::vector<uint32_t> byKey;
  for (uint32_t i = 0; i < records.size(); ++i) {
    if (records[i].copyHash != 0) {
      byKey.push_back(i);
    }
  }
  const auto folderOf = [&](uint32_t i) {
    const std::string& path = files[i].path;
    return std::string_view(path).substr(0, path.rfind('/'));
  };
  // Brings records of equal hash and folder next to each other, so comparing neighbours is enough;
  // of three copies in a row, each gets the flag.
  std::sort(byKey.begin(), byKey.end(), [&](uint32_t a, uint32_t b) {
    return records[a].copyHash != records[b].copyHash ? records[a].copyHash < records[b].copyHash
                                                      : folderOf(a) < folderOf(b);
  });
  for (size_t k = 1; k < byKey.size(); ++k) {
    Record& a = records[byKey[k - 1]];
    Record& b = records[byKey[k]];
    if (a.copyHash == b.copyHash && folderOf(byKey[k - 1]) == folderOf(byKey[k])) {
      a.flags |= kIndexedCopyInFolder;
      b.flags |= kIndexedCopyInFolder;
    }
  }
  for (Record& r : records) {
    // Contents follow the paths in the file, and the length of all paths is known only now: with
    // 5000 bytes of paths, an offset of 120 becomes 5120. The record is copied into the table
    // here, so its flags must be final.
    r.fileOffset += paths.size();
    table.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  for (int kind = 0; kind < 2; ++kind) {
    // Only the singles are sorted by start. The others must stay in record order, because
    // OccurrencesOfItem searches them that way and the reaches hold positions among them.
    std::stable_sort(spans[kind].begin(), spans[kind].end(),
                     [](const IndexSpan& a, const IndexSpan& b) { return a.from < b.from; });
  }
  for (const auto& list : spans) {
    const uint64_t n = list.size();
    table.append(reinterpret_cast<const char*>(&n), sizeof n);
    table.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(IndexSpan));
  }
  std::vector<IndexOccurrence> occurrences;
  // Both run tables come before the occurrences they point into, and carry no count because Open
  // takes it from the others' spans.
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<OccurrenceRun> held = HeldOccurrences(files, spans[2 + kind], occurrences);
    table.append(reinterpret_cast<const char*>(held.data()), held.size() * sizeof(OccurrenceRun));
  }
  const uint64_t occurrenceCount = occurrences.size();
  table.append(reinterpret_cast<const char*>(&occurrenceCount), sizeof occurrenceCount);
  table.append(reinterpret_cast<const char*>(occurrences.data()), occurrences.size() * sizeof(IndexOccurrence));
  std::vector<IndexOccurrence>().swap(occurrences);
  // Open refuses reaches whose ends descend. Moving them is harmless to `others`, which points
  // into the spans.
  std::stable_sort(reaches.begin(), reaches.end(),
                   [](const IndexReminderReach& a, const IndexReminderReach& b) { return a.to < b.to; });
  const uint64_t reachCount = reaches.size();
  table.append(reinterpret_cast<const char*>(&reachCount), sizeof reachCount);
  table.append(reinterpret_cast<const char*>(reaches.data()), reaches.size() * sizeof(IndexReminderReach));
  Writer head;
  head.I64(static_cast<int64_t>(token.session));
  head.I64(static_cast<int64_t>(token.sequence));
  head.Str(root);
  head.Str(IndexZoneKey());
  head.I64(static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
  // The zone list is complete only once the file contents have been written to body, so the head
  // is made after them although it stands first.
  head.I64(static_cast<int64_t>(body.zones.size()));
  for (const IcsZoneRef& zone : body.zones) {
    head.U8(zone->owned ? 1 : 0);
    head.Str(zone->source);
  }
  head.I64(static_cast<int64_t>(folders.size()));
  for (const IndexedFolder& f : folders) {
    head.Str(f.path);
    head.I64(f.version.mtimeNs);
    head.I64(static_cast<int64_t>(f.version.inode));
    head.I64(static_cast<int64_t>(f.version.device));
    head.I64(f.version.size);
    head.U8(f.hadTemporaries);
  }
  // Must be the last thing in the head, as Open takes the record table to begin right behind it.
  head.I64(static_cast<int64_t>(files.size()));
  // Each part is freed once copied: a large store's index is tens of megabytes.
  std::string contents;
  contents.reserve(head.out.size() + table.size() + paths.size() + body.out.size());
  // Paths must come straight before the contents, which the shifted file offsets count on.
  for (std::string* part : {&head.out, &table, &paths, &body.out}) {
    contents += *part;
    std::string().swap(*part);
  }
  WriteFileAtomically(folder, IndexName(root), SealStoreIndex(contents), 0600, WriteMode::replace, nullptr);
}

namespace {

constexpr char kStampMagic[] = "PLMSTMP1";
// 8 bytes of magic and seven 8-byte numbers make 64.
constexpr size_t kStampBytes = sizeof kStampMagic - 1 + 7 * sizeof(int64_t);

std::string StampName(const std::string& root) { return IndexName(root) + ".stamp"; }

// Also used by ReadStoreIndexStamp to build the text it expects, so both sides agree on the order.
// The two token numbers come last, which lets the rest be compared as one stretch.
std::string StampText(const StoreIndexView::FileIdentity& id, const WatchToken& token) {
  Writer stamp;
  stamp.out = kStampMagic;
  for (uint64_t v : {id.device, id.inode, id.size, id.sum, static_cast<uint64_t>(id.mtimeNs), token.session,
                     token.sequence}) {
    stamp.I64(static_cast<int64_t>(v));
  }
  return stamp.out;
}

}  // namespace

// An all-zero identity belongs to an empty view or one parsed from text; no file stands behind it,
// so no stamp is written. The index passed in keeps its old token.
void RestampStoreIndex(const std::string& root, const StoreIndexView& index, const WatchToken& token) {
  const std::string folder = CacheFolder();
  if (folder.empty() || index.Identity() == StoreIndexView::FileIdentity{}) {
    return;
  }
  WriteFileAtomically(folder, StampName(root), StampText(index.Identity(), token), 0600, WriteMode::replace, nullptr);
}

bool ReadStoreIndexStamp(const std::string& root, const StoreIndexView::FileIdentity& id, WatchToken& token) {
  const std::string folder = CacheFolder();
  std::string text;
  FileVersion version;
  // A stamp is accepted only at its exact length, so one cut short fails here before any number is
  // copied from it.
  if (folder.empty() || ReadWholeFile(folder + "/" + StampName(root), kStampBytes, text, version) != ReadStatus::ok ||
      text.size() != kStampBytes) {
    return false;
  }
  // Only the stamp of this very file counts: one left by an index written over since is ignored.
  const std::string expected = StampText(id, WatchToken{});
  // 64 less the 16 bytes of the token leaves 48: the magic and the five identity numbers. The
  // empty token in the expected text is therefore never compared.
  const size_t identityBytes = kStampBytes - 2 * sizeof(int64_t);
  if (text.compare(0, identityBytes, expected, 0, identityBytes) != 0) {
    return false;
  }
  // The token is written only after the identity has matched, so on false the caller's value is
  // unchanged.
  std::memcpy(&token.session, text.data() + identityBytes, sizeof token.session);
  std::memcpy(&token.sequence, text.data() + identityBytes + sizeof token.session, sizeof token.sequence);
  return true;
}
