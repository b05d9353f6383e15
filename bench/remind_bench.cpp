// The reminder service over a generated store of 10,000 items (9,000 appointments, 1,000
// tasks, over 2020-2029, two in three with a reminder, one in seven a series): planning at a
// fresh start (without and with the store's index), planning again after one file changed,
// and the service process itself idle: its resident memory and the CPU it uses while waiting.
// PELMORA_BENCH_ITEMS=N generates N items instead; PELMORA_BENCH_STORE=DIR keeps the store in
// DIR (generated there when DIR has no calendar/) for timing the programs on it.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "pim/store/StoreRoot.h"
#include "pim/store/VdirStore.h"
#include "remind/ReminderPlanner.h"
#include "tests/platform/device/private_bus.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

int ItemCount() {
  const char* wanted = std::getenv("PELMORA_BENCH_ITEMS");
  const int n = wanted ? std::atoi(wanted) : 0;
  return n > 0 ? n : 10000;
}
const int kItems = ItemCount();

std::string Stamp(int year, int month, int day, int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00", year, month, day, hour, minute);
  return text;
}

// One item file: an appointment (single, all-day or series) or a task, with its alarms.
std::string ItemText(int i, std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int year = 2020 + pick(10), month = 1 + pick(12), day = 1 + pick(28), hour = 7 + pick(12);
  const bool task = i % 10 == 9;
  std::string c = task ? "BEGIN:VTODO\r\n" : "BEGIN:VEVENT\r\n";
  c += "UID:r-" + std::to_string(i) + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Item " + std::to_string(i) + "\r\n";
  if (task) {
    c += "DUE;TZID=Europe/Berlin:" + Stamp(year, month, day, hour, 0) + "\r\n";
  } else if (pick(10) == 0) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
    c += std::string("DTSTART;VALUE=DATE:") + date + "\r\n";
  } else {
    c += "DTSTART;TZID=Europe/Berlin:" + Stamp(year, month, day, hour, 0) +
         "\r\nDTEND;TZID=Europe/Berlin:" + Stamp(year, month, day, hour, 45) + "\r\nLOCATION:Room " +
         std::to_string(pick(40)) + "\r\n";
    switch (pick(7)) {
      case 0:
        c += "RRULE:FREQ=WEEKLY;COUNT=" + std::to_string(5 + pick(50)) + "\r\n";
        break;
      case 1:
        if (pick(3) == 0) c += "RRULE:FREQ=YEARLY\r\n";
        break;
      default:
        break;
    }
  }
  if (pick(3) != 0) {
    const char* triggers[] = {"-PT15M", "-PT5M", "-P1D", ";RELATED=END:-PT10M"};
    const std::string t = triggers[pick(4)];
    c += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER" + (t[0] == ';' ? t : ":" + t) +
         "\r\nEND:VALARM\r\n";
  }
  c += task ? "END:VTODO\r\n" : "END:VEVENT\r\n";
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Pelmora//remind bench//EN\r\n" + c + "END:VCALENDAR\r\n";
}

struct RemindStore {
  TempDir dir;
  std::string base = dir.Root().string();
  std::string root;
  RemindStore() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const char* kept = std::getenv("PELMORA_BENCH_STORE");
    root = kept ? std::string(kept) : base + "/store";
    if (!std::filesystem::exists(root + "/calendar")) {
      std::filesystem::create_directories(root + "/calendar");
      std::mt19937 random(7);
      for (int i = 0; i < kItems; ++i) {
        std::ofstream(root + "/calendar/r-" + std::to_string(i) + ".ics", std::ios::binary) << ItemText(i, random);
      }
      const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::filesystem::last_write_time(entry.path(), past);
      }
    }
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
    SetStoreRootSetting(root);
  }
};

RemindStore& Store() {
  static RemindStore store;
  return store;
}

int64_t Moment(int year, int month, int day) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t));
}

// A start: log on, take what is due (looking back 12 hours) and find the next moment.
void PlanAtStart(const int64_t now) {
  std::unique_ptr<IItemStore> store = CreateItemStore();
  store->Logon();
  CShownReminders shown("");
  CReminderPlanner planner(*store, shown, 12, 5);
  benchmark::DoNotOptimize(planner.TakeDue(now, PlanReason::start).size());
  benchmark::DoNotOptimize(planner.NextDue(now));
}

void Start(benchmark::State& state, bool withIndex) {
  RemindStore& s = Store();
  const int64_t now = Moment(2025, 6, 1);
  if (withIndex) {
    ResetStoreCacheForTesting();
    PlanAtStart(now);  // writes the index, so that every timed start finds it
  }
  for (auto _ : state) {
    state.PauseTiming();
    ResetStoreCacheForTesting();
    if (!withIndex) std::filesystem::remove_all(s.base + "/cache");
    state.ResumeTiming();
    PlanAtStart(now);
  }
}
void BM_PlanAtFirstStart(benchmark::State& state) { Start(state, false); }
BENCHMARK(BM_PlanAtFirstStart)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_PlanAtStartWithIndex(benchmark::State& state) { Start(state, true); }
BENCHMARK(BM_PlanAtStartWithIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

// The planning alone at a start with the index, the store logged on before the clock runs:
// what is due (looking back 12 hours) and the next moment.
void BM_PlanAfterLogon(benchmark::State& state) {
  Store();
  const int64_t now = Moment(2025, 6, 1);
  ResetStoreCacheForTesting();
  PlanAtStart(now);  // writes the index
  for (auto _ : state) {
    state.PauseTiming();
    ResetStoreCacheForTesting();
    std::unique_ptr<IItemStore> store = CreateItemStore();
    store->Logon();
    CShownReminders shown("");
    CReminderPlanner planner(*store, shown, 12, 5);
    state.ResumeTiming();
    benchmark::DoNotOptimize(planner.TakeDue(now, PlanReason::start).size());
    benchmark::DoNotOptimize(planner.NextDue(now));
  }
}
BENCHMARK(BM_PlanAfterLogon)->Unit(benchmark::kMillisecond)->Iterations(5);

// What the change feed leads to: a full check of the folders, the changed file parsed again,
// then what is due and the next moment.
void BM_PlanAfterOneFileChanged(benchmark::State& state) {
  RemindStore& s = Store();
  ResetStoreCacheForTesting();
  std::unique_ptr<IItemStore> store = CreateItemStore();
  store->Logon();
  CShownReminders shown("");
  CReminderPlanner planner(*store, shown, 12, 5);
  int64_t now = Moment(2025, 6, 1);
  planner.TakeDue(now, PlanReason::start);
  std::mt19937 random(11);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(s.root + "/calendar/r-" + std::to_string(round % kItems) + ".ics", std::ios::binary)
        << ItemText(round % kItems, random);
    ++round;
    now += 60;
    state.ResumeTiming();
    store->Logon();
    benchmark::DoNotOptimize(planner.TakeDue(now, PlanReason::storeChanged).size());
    benchmark::DoNotOptimize(planner.NextDue(now));
  }
}
BENCHMARK(BM_PlanAfterOneFileChanged)->Unit(benchmark::kMillisecond)->Iterations(20);

long Field(pid_t pid, const char* file, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + name.size());
  }
  return -1;
}

// CPU ticks (user + system) of a process so far.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// The real service on the generated store, connected to a private bus: resident memory once it
// sleeps, and the CPU ticks it takes over ten idle seconds (no polling: expected 0).
void BM_ServiceIdle(benchmark::State& state) {
  RemindStore& s = Store();
  pelmora_test::PrivateBus bus;
  if (!bus.Start({"none:0"})) {
    state.SkipWithError("no dbus-daemon");
    return;
  }
  const std::string runtime = s.base + "/run";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // build/bench/remind_bench beside build/pelmora-remind
  const std::string program =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string() + "/pelmora-remind";
  for (auto _ : state) {
    std::string a0 = program, a1 = "--store", a2 = s.root;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("pelmora-remind cannot be started");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // started and asleep
    const long before = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    state.counters["idle_cpu_ticks_10s"] = static_cast<double>(CpuTicks(pid) - before);
    state.counters["rss_MB"] = Field(pid, "status", "VmRSS:") / 1024.0;
    state.counters["peak_rss_MB"] = Field(pid, "status", "VmHWM:") / 1024.0;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}
BENCHMARK(BM_ServiceIdle)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
