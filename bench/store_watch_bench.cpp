// The reminder service's answer to one file changed, over the store named by
// $PELMORA_BENCH_STORE (one that store_bench generated, e.g. at 100,000 items): from another
// program's write in place to the new plan, as the service's loop does it (the watch's event,
// a logon, what is due and the next moment), with the watch vouching for the index and, as
// before it did, with a full check of every file. Then a long-running process's later logon
// after one such write (what a window does at each new session), the same two ways. The index
// lives in a scratch cache.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/store_resident.h"
#include "pim/store/StoreRoot.h"
#include "pim/store/StoreWatch.h"
#include "pim/store/StoreWatchClient.h"
#include "pim/store/VdirStore.h"
#include "remind/ReminderPlanner.h"
#include "tests/support/TempDir.h"

namespace {

enum class Vouching { fullCheck, watched };

// The store of $PELMORA_BENCH_STORE with its index in a scratch cache, and the one file the
// rounds write in place (the same size, a letter of its subject toggled), put back at the end.
class ChangedFile {
 public:
  explicit ChangedFile(benchmark::State& state) {
    const char* kept = std::getenv("PELMORA_BENCH_STORE");
    if (!kept) {
      state.SkipWithError("PELMORA_BENCH_STORE names no store");
      return;
    }
    path = std::string(kept) + "/calendar/bench-0.ics";
    std::ifstream in(path, std::ios::binary);
    std::stringstream original;
    original << in.rdbuf();
    text = original.str();
    summary = text.find("SUMMARY:");
    if (summary == std::string::npos) {
      state.SkipWithError("no calendar/bench-0.ics with a SUMMARY in the store");
      return;
    }
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    setenv("XDG_CACHE_HOME", scratch.Path("cache").c_str(), 1);
    SetStoreRootSetting(kept);
    ResetStoreCacheForTesting();
    usable = true;
  }
  ~ChangedFile() {
    if (usable) {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    SetStoreWatchAnswerer(nullptr);
    SetStoreRootSetting("");
  }
  bool Usable() const { return usable; }
  void Write() {
    std::string changed = text;
    changed[summary + 8] = round++ % 2 ? 'X' : 'Y';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;
  }
  // Makes this process's store readings ask the watch, as the service does.
  static void AskWatch(CStoreWatch& watch) {
    watch.Start();
    SetStoreWatchAnswerer([&watch](const std::string& r, const WatchToken& since, WatchAnswer& answer) {
      answer = watch.Answer(r, since);
      return true;
    });
  }

 private:
  TempDir scratch;
  std::string path;
  std::string text;
  size_t summary = 0;
  int round = 0;
  bool usable = false;
};

void ReplanOneChange(benchmark::State& state, Vouching vouching) {
  ChangedFile file(state);
  if (!file.Usable()) {
    return;
  }
  std::unique_ptr<IItemStore> store = CreateItemStore();
  store->Logon();  // the service's first, before its watch starts
  CStoreWatch watch;
  if (vouching == Vouching::watched) {
    ChangedFile::AskWatch(watch);
    store->Logon();
  }
  CShownReminders shown("");
  CReminderPlanner planner(*store, shown, 12, 5);
  struct tm t {};
  t.tm_year = 125;
  t.tm_mon = 5;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  int64_t now = static_cast<int64_t>(mktime(&t));
  planner.TakeDue(now, PlanReason::start);
  planner.NextDue(now);
  store->Logoff();
  ReleaseStoreCache();
  malloc_trim(0);
  watch.Settle();
  state.counters["idle_rss_MB"] = ResidentMegabytes();
  for (auto _ : state) {
    file.Write();
    if (vouching == Vouching::watched) {
      pollfd p{watch.Fd(), POLLIN, 0};
      poll(&p, 1, 1000);
      watch.TakeChanges();
    }
    store->Logon();
    now += 60;
    benchmark::DoNotOptimize(planner.TakeDue(now, PlanReason::storeChanged).size());
    benchmark::DoNotOptimize(planner.NextDue(now));
    state.PauseTiming();  // the loop's going back to sleep
    store->Logoff();
    ReleaseStoreCache();
    malloc_trim(0);
    watch.Settle();
    state.ResumeTiming();
  }
}

// A process that keeps what it read: each logon checks the files again.
void LaterLogon(benchmark::State& state, Vouching vouching) {
  ChangedFile file(state);
  if (!file.Usable()) {
    return;
  }
  CStoreWatch watch;
  if (vouching == Vouching::watched) {
    ChangedFile::AskWatch(watch);
  }
  std::unique_ptr<IItemStore> store = CreateItemStore();
  store->Logon();
  store->Logon();
  for (auto _ : state) {
    file.Write();
    store->Logon();
  }
}

void BM_LaterLogonFullCheck(benchmark::State& state) { LaterLogon(state, Vouching::fullCheck); }
BENCHMARK(BM_LaterLogonFullCheck)->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_LaterLogonWatched(benchmark::State& state) { LaterLogon(state, Vouching::watched); }
BENCHMARK(BM_LaterLogonWatched)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReplanOneChangeFullCheck(benchmark::State& state) { ReplanOneChange(state, Vouching::fullCheck); }
BENCHMARK(BM_ReplanOneChangeFullCheck)->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_ReplanOneChangeWatched(benchmark::State& state) { ReplanOneChange(state, Vouching::watched); }
BENCHMARK(BM_ReplanOneChangeWatched)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
