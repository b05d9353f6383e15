// The reminder service's answer to one file changed, over the store named by
// $PELMORA_BENCH_STORE (one that store_bench generated, e.g. at 100,000 items): from another
// program's write in place to the new plan, as the service's loop does it (the watch's event,
// a logon, what is due and the next moment), with the watch vouching for the index and, as
// before it did, with a full check of every file. The index lives in a scratch cache.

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

void ReplanOneChange(benchmark::State& state, Vouching vouching) {
  const char* kept = std::getenv("PELMORA_BENCH_STORE");
  if (!kept) {
    state.SkipWithError("PELMORA_BENCH_STORE names no store");
    return;
  }
  const std::string root = kept;
  const std::string file = root + "/calendar/bench-0.ics";
  std::ifstream in(file, std::ios::binary);
  std::stringstream original;
  original << in.rdbuf();
  const std::string text = original.str();
  const size_t summary = text.find("SUMMARY:");
  if (summary == std::string::npos) {
    state.SkipWithError("no calendar/bench-0.ics with a SUMMARY in the store");
    return;
  }
  TempDir scratch;
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  setenv("XDG_CACHE_HOME", scratch.Path("cache").c_str(), 1);
  SetStoreRootSetting(root);
  ResetStoreCacheForTesting();

  std::unique_ptr<IItemStore> store = CreateItemStore();
  store->Logon();  // the service's first, before its watch starts
  CStoreWatch watch;
  if (vouching == Vouching::watched) {
    watch.Start();
    SetStoreWatchAnswerer([&watch](const std::string& r, const WatchToken& since, WatchAnswer& answer) {
      answer = watch.Answer(r, since);
      return true;
    });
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
  int round = 0;
  for (auto _ : state) {
    std::string changed = text;
    changed[summary + 8] = round++ % 2 ? 'X' : 'Y';  // the same size, in place
    std::ofstream(file, std::ios::binary | std::ios::trunc) << changed;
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
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  SetStoreWatchAnswerer(nullptr);
  SetStoreRootSetting("");
}

void BM_ReplanOneChangeFullCheck(benchmark::State& state) { ReplanOneChange(state, Vouching::fullCheck); }
BENCHMARK(BM_ReplanOneChangeFullCheck)->Unit(benchmark::kMillisecond)->Iterations(10);
void BM_ReplanOneChangeWatched(benchmark::State& state) { ReplanOneChange(state, Vouching::watched); }
BENCHMARK(BM_ReplanOneChangeWatched)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
