#pragma once
// The iCalendar vdir store: every sub-folder of the root that holds .ics files is a collection,
// and so is the root when it holds .ics files itself; the VEVENTs of all collections are
// appointments, the VTODOs tasks. What was read is kept process-wide, keyed by each file's
// version, so a session re-reads only changed files.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pim/store/IItemStore.h"

struct StoreRootState;

constexpr int64_t kMaxItemFileBytes = 4 * 1024 * 1024;

class CVdirStore : public IItemStore {
 public:
  CVdirStore();
  ~CVdirStore() override;

  bool Logon() override;
  void Logoff() override;
  std::unique_ptr<IItemCollection> Restrict(ItemKind kind, StoreDate first, StoreDate last,
                                            ItemIds ids = ItemIds::assign,
                                            StoreSelection selection = StoreSelection::byStart) override;
  std::unique_ptr<NewStoreItem> CreateItem(ItemKind kind) override;
  WriteResult Save(const NewStoreItem& item) override;
  std::unique_ptr<IStoredItem> GetItem(const ItemRef& ref) override;
  std::vector<StoreCollection> Collections() override;
  std::vector<StoreReminder> Reminders(int64_t fromUnix, int64_t toUnix) override;

 private:
  std::string root;                        // canonical; empty until Logon found it
  std::shared_ptr<StoreRootState> state;   // shared with the process-wide table and with items
  bool loggedOn = false;
};

// Forgets what was read of every root (not the object ids), so that a process that sleeps
// long holds no parsed items; stores must log on again before their next query.
void ReleaseStoreCache();
// Called as a scan parses files (how many so far, of how many), by one thread at a time, every
// few hundred files and once at the end; null for none.
void SetStoreScanProgress(std::function<void(size_t parsed, size_t total)> progress);
// Forgets everything read so far (not the object ids), as if the process had just started.
void ResetStoreCacheForTesting();
// How many item files were parsed so far.
uint64_t StoreFilesParsedForTesting();
// How many item files a scan looked at (stated) so far.
uint64_t StoreFilesLookedAtForTesting();
