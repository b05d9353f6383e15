// The store over a generated vdir of 10,000 appointments across ten years (single, all-day,
// multi-day and recurring with exceptions) and 1,000 tasks: the first session with its month
// query (cold, with the index of an earlier run, and the very first run without one), the
// opening of the index alone, a later session (warm), a day query (by start, and covering the
// day), and a session after ten files changed. Then whole processes: `pelmora --list` of a month
// (with the index, and the very first run without), of two centuries (time and peak memory),
// and side by side with `khal list` of the same month over the same files when khal is
// installed.
// PELMORA_BENCH_STORE=DIR keeps the generated store in DIR (for comparing other programs);
// PELMORA_BENCH_ITEMS=N generates N appointments (and N / 10 tasks) over the same ten years.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/store_resident.h"
#include "pim/PimSession.h"
#include "pim/store/FileIo.h"
#include "pim/store/StoreIndex.h"
#include "pim/store/StoreRoot.h"
#include "pim/store/VdirStore.h"
#include "tests/support/ExternalProgram.h"
#include "tests/support/TempDir.h"

namespace {

const char* kZone =
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "TZNAME:CEST\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";

std::string Stamp(int year, int month, int day, int hour = -1, int minute = 0) {
  char text[32];
  if (hour < 0) {
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  } else {
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00", year, month, day, hour, minute);
  }
  return text;
}

std::string Calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Pelmora//bench//EN\r\n" + std::string(kZone) + body +
         "END:VCALENDAR\r\n";
}

std::string Event(const std::string& uid, const std::string& start, const std::string& end, const std::string& more,
                  const std::string& summary) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\n" + start + "\r\n" + end + "\r\n" + more +
         "SUMMARY:" + summary + "\r\nX-BENCH-NOTE:generated\r\nEND:VEVENT\r\n";
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Ten years, 2020-2029: 70 % timed singles, 10 % one-day and 5 % multi-day all-day items,
// 15 % series (weekly with UNTIL, an EXDATE and a moved instance; monthly with COUNT; yearly
// without end; daily with COUNT).
int ItemCount() {
  const char* wanted = std::getenv("PELMORA_BENCH_ITEMS");
  const int n = wanted ? std::atoi(wanted) : 0;
  return n > 0 ? n : 10000;
}

void Generate(const std::string& root) {
  std::filesystem::create_directories(root + "/calendar");
  std::filesystem::create_directories(root + "/tasks");
  std::mt19937 random(42);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int items = ItemCount();
  for (int i = 0; i < items; ++i) {
    const int year = 2020 + pick(10);
    const int month = 1 + pick(12);
    const int day = 1 + pick(28);
    const int hour = 7 + pick(12);
    const std::string uid = "bench-" + std::to_string(i);
    const std::string tz = "DTSTART;TZID=Europe/Berlin:";
    const std::string tzEnd = "DTEND;TZID=Europe/Berlin:";
    const int kind = pick(100);
    std::string body;
    if (kind < 70) {
      body = Event(uid, tz + Stamp(year, month, day, hour), tzEnd + Stamp(year, month, day, hour + 1, 30), "",
                   "Meeting " + std::to_string(i));
    } else if (kind < 80) {
      body = Event(uid, "DTSTART;VALUE=DATE:" + Stamp(year, month, day),
                   "DTEND;VALUE=DATE:" + Stamp(year, month, day + 1), "", "Holiday " + std::to_string(i));
    } else if (kind < 85) {
      body = Event(uid, "DTSTART;VALUE=DATE:" + Stamp(year, month, day),
                   "DTEND;VALUE=DATE:" + Stamp(year, month, day + 1 + pick(3)), "", "Trip " + std::to_string(i));
    } else if (kind < 91) {
      const int untilMonth = month + 3 + pick(6);
      const std::string until = Stamp(year + (untilMonth - 1) / 12, (untilMonth - 1) % 12 + 1, day) + "T235959Z";
      body = Event(uid, tz + Stamp(year, month, day, hour), tzEnd + Stamp(year, month, day, hour, 45),
                   "RRULE:FREQ=WEEKLY;UNTIL=" + until +
                       "\r\nEXDATE;TZID=Europe/Berlin:" + Stamp(year, month, day, hour) + "\r\n",
                   "Weekly " + std::to_string(i));
      const int moved = day + 7 <= 28 ? day + 7 : day;
      body += "BEGIN:VEVENT\r\nUID:" + uid +
              "\r\nDTSTAMP:20240101T000000Z\r\nRECURRENCE-ID;TZID=Europe/Berlin:" + Stamp(year, month, moved, hour) +
              "\r\n" + tz + Stamp(year, month, moved, hour + 1) + "\r\n" + tzEnd + Stamp(year, month, moved, hour + 2) +
              "\r\nSUMMARY:Weekly moved\r\nEND:VEVENT\r\n";
    } else if (kind < 95) {
      body = Event(uid, tz + Stamp(year, month, day, hour), tzEnd + Stamp(year, month, day, hour + 1),
                   "RRULE:FREQ=MONTHLY;COUNT=12\r\n", "Monthly " + std::to_string(i));
    } else if (kind < 98) {
      body =
          Event(uid, "DTSTART;VALUE=DATE:" + Stamp(year, month, day), "DTEND;VALUE=DATE:" + Stamp(year, month, day + 1),
                "RRULE:FREQ=YEARLY\r\n", "Birthday " + std::to_string(i));
    } else {
      body = Event(uid, tz + Stamp(year, month, day, hour), tzEnd + Stamp(year, month, day, hour, 30),
                   "RRULE:FREQ=DAILY;COUNT=10\r\n", "Course " + std::to_string(i));
    }
    Write(root + "/calendar/" + uid + ".ics", Calendar(body));
  }
  for (int i = 0; i < items / 10; ++i) {
    const int year = 2020 + pick(10);
    const int month = 1 + pick(12);
    const int day = 1 + pick(28);
    std::string todo = "BEGIN:VTODO\r\nUID:task-" + std::to_string(i) + "\r\nDTSTAMP:20240101T000000Z\r\n";
    if (pick(2)) {
      todo += "DTSTART;VALUE=DATE:" + Stamp(year, month, day) + "\r\n";
    }
    todo += "DUE;VALUE=DATE:" + Stamp(year, month, day) + "\r\nSUMMARY:Task " + std::to_string(i) + "\r\n" +
            (pick(3) == 0 ? "STATUS:COMPLETED\r\n" : "STATUS:NEEDS-ACTION\r\n") + "END:VTODO\r\n";
    Write(root + "/tasks/task-" + std::to_string(i) + ".ics", Calendar(todo));
  }
}

struct BenchStore {
  TempDir scratch;  // the generated store unless $PELMORA_BENCH_STORE names one, and the index
  std::string root;
  std::string cache;  // the store's index lives here, not in the user's cache
  BenchStore() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const char* kept = std::getenv("PELMORA_BENCH_STORE");
    root = kept ? std::string(kept) : scratch.MakeFolder("store");
    if (!std::filesystem::exists(root + "/calendar")) {
      Generate(root);
      // A store that has been there a while: no file younger than the file clock's tick.
      const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::filesystem::last_write_time(entry.path(), past);
      }
    }
    cache = scratch.Path("cache");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    SetStoreRootSetting(root);
  }
};

BenchStore& Store() {
  static BenchStore store;
  return store;
}

void MonthQueries(CPimSession& session, int year, int month) {
  AppointmentList appointments;
  TaskList tasks;
  session.QueryAppointments({year, month, 1}, {year, month, 30}, appointments, RecordText::datesOnly);
  session.QueryTasks({year, month, 1}, {year, month, 30}, tasks, RecordText::datesOnly);
  benchmark::DoNotOptimize(appointments.GetCount() + tasks.GetCount());
}

// A fresh process's start and first month; without the index, every file is parsed.
void StartAndMonth(benchmark::State& state, bool withoutIndex) {
  BenchStore& store = Store();
  {
    ResetStoreCacheForTesting();
    CPimSession first;  // an index as an earlier run leaves it
  }
  for (auto _ : state) {
    state.PauseTiming();  // freeing the last round's state is no part of a start
    ResetStoreCacheForTesting();
    if (withoutIndex) {
      std::filesystem::remove_all(store.cache);
    }
    state.ResumeTiming();
    CPimSession session;
    MonthQueries(session, 2025, 6);
  }
  state.counters["rss_MB"] = ResidentMegabytes();
}

void BM_ColdSessionAndMonth(benchmark::State& state) { StartAndMonth(state, false); }
BENCHMARK(BM_ColdSessionAndMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

// The very first start: no index yet.
void BM_FirstEverSessionAndMonth(benchmark::State& state) { StartAndMonth(state, true); }
BENCHMARK(BM_FirstEverSessionAndMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a start pays for the index before its first query: mapping it, checking its checksum
// over every byte, reading its zones and checking its table.
void BM_OpenIndex(benchmark::State& state) {
  const std::string root = RealPath(Store().root);
  {
    ResetStoreCacheForTesting();
    CPimSession first;  // an index as an earlier run leaves it
  }
  size_t files = 0;
  for (auto _ : state) {
    const StoreIndexView index = LoadStoreIndex(root);
    files = index.Count();
  }
  if (files == 0) {
    state.SkipWithError("no index was written");
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_OpenIndex)->Unit(benchmark::kMillisecond);

void BM_WarmSessionAndMonth(benchmark::State& state) {
  Store();
  {
    CPimSession first;
    MonthQueries(first, 2025, 6);
  }
  for (auto _ : state) {
    CPimSession session;
    MonthQueries(session, 2025, 6);
  }
  state.counters["rss_MB"] = ResidentMegabytes();
}
BENCHMARK(BM_WarmSessionAndMonth)->Unit(benchmark::kMillisecond);

// The calendar's repaint: its long-lived session asks for the shown month again.
void BM_WarmMonthQuery(benchmark::State& state) {
  Store();
  CPimSession session;
  MonthQueries(session, 2025, 6);
  for (auto _ : state) {
    MonthQueries(session, 2025, 6);
  }
}
BENCHMARK(BM_WarmMonthQuery)->Unit(benchmark::kMicrosecond);

// Argument 0: the appointments starting on the day; 1: those covering it, begun on earlier days
// included (the day view's query).
void BM_DayQuery(benchmark::State& state) {
  Store();
  CPimSession session;
  const bool covering = state.range(0) != 0;
  for (auto _ : state) {
    AppointmentList appointments;
    TaskList tasks;
    if (covering) {
      session.QueryAppointmentsCovering({2025, 6, 12}, {2025, 6, 12}, appointments, RecordText::withSubjects);
    } else {
      session.QueryAppointments({2025, 6, 12}, {2025, 6, 12}, appointments, RecordText::withSubjects);
    }
    session.QueryTasks({2025, 6, 12}, {2025, 6, 12}, tasks, RecordText::withSubjects);
    benchmark::DoNotOptimize(appointments.GetCount() + tasks.GetCount());
  }
}
BENCHMARK(BM_DayQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Rewrites ten item files (a new property each) the way sync programs do: a new file renamed
// over the old one.
void ChangeTenFiles(BenchStore& store, int round) {
  for (int i = 0; i < 10; ++i) {
    const std::string path = store.root + "/calendar/bench-" + std::to_string((round * 10 + i) % ItemCount()) + ".ics";
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const auto at = text.find("X-BENCH-NOTE:");
    if (at != std::string::npos) {
      text.insert(at, "X-BENCH-ROUND:" + std::to_string(round) + "\r\n");
    }
    const std::string temp = path + ".new";
    Write(temp, text);
    std::filesystem::rename(temp, path);
  }
}

// A session's month after ten files changed, the changes made `ageUs` before it looks; rounds
// are numbered from firstRound so that every round changes the files again.
void SessionAfterTenFilesChanged(benchmark::State& state, int firstRound, useconds_t ageUs) {
  BenchStore& store = Store();
  {
    CPimSession first;
    MonthQueries(first, 2025, 6);
  }
  int round = firstRound;
  for (auto _ : state) {
    state.PauseTiming();
    ChangeTenFiles(store, round++);
    if (ageUs > 0) usleep(ageUs);
    state.ResumeTiming();
    CPimSession session;
    MonthQueries(session, 2025, 6);
  }
}

void BM_SessionAfterTenFilesChanged(benchmark::State& state) { SessionAfterTenFilesChanged(state, 0, 0); }
BENCHMARK(BM_SessionAfterTenFilesChanged)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same when the changes are older than the file clock's tick allowance (2 s), as when a
// sync ran a while before the program looks.
void BM_SessionAfterTenFilesChangedEarlier(benchmark::State& state) {
  SessionAfterTenFilesChanged(state, 1000, 2'100'000);
}
BENCHMARK(BM_SessionAfterTenFilesChangedEarlier)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------------------------------------
// Whole processes

extern "C" char** environ;

struct ProcessRun {
  double seconds = -1;       // -1 when it could not be started or failed
  double peakMegabytes = 0;  // only when measured through /usr/bin/time
};

// Runs a program with stdout and stderr sent to /dev/null. A child started from this process
// counts this process's memory in its peak, so the peak is measured, when asked for, by
// /usr/bin/time, whose own child starts small.
ProcessRun RunProcess(std::vector<std::string> args, bool measurePeak = false) {
  const std::string peakFile = Store().cache + "-peak.txt";
  if (measurePeak) {
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile});
  }
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProcessRun run;
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return run;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (measurePeak) {
    std::ifstream peak(peakFile);
    double kilobytes = 0;
    peak >> kilobytes;
    run.peakMegabytes = kilobytes / 1024.0;
    std::filesystem::remove(peakFile);
  }
  return run;
}

std::string Pelmora() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "pelmora").string();
}

std::vector<std::string> ListMonth() {
  return {Pelmora(), "--list", "2025-06-01", "2025-06-30", "--store", Store().root};
}

// Times whole processes as the benchmark's own time, with the median as a counter.
void TimeProcesses(benchmark::State& state, const std::vector<std::string>& args, bool withoutIndex,
                   bool measurePeak = false) {
  std::vector<double> seconds;
  double peak = 0;
  for (auto _ : state) {
    if (withoutIndex) {
      std::filesystem::remove_all(Store().cache);
    }
    const ProcessRun run = RunProcess(args, measurePeak);
    if (run.seconds < 0) {
      state.SkipWithError("the process failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    seconds.push_back(run.seconds);
    peak = std::max(peak, run.peakMegabytes);
  }
  std::sort(seconds.begin(), seconds.end());
  state.counters["median_ms"] = seconds[seconds.size() / 2] * 1000;
  if (measurePeak) {
    state.counters["peak_MB"] = peak;
  }
}

void BM_VersionProcess(benchmark::State& state) { TimeProcesses(state, {Pelmora(), "--version"}, false); }
BENCHMARK(BM_VersionProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ListMonthProcess(benchmark::State& state) {
  RunProcess(ListMonth());  // the index as an earlier run leaves it
  TimeProcesses(state, ListMonth(), false);
}
BENCHMARK(BM_ListMonthProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ListMonthProcessFirstEver(benchmark::State& state) { TimeProcesses(state, ListMonth(), true); }
BENCHMARK(BM_ListMonthProcessFirstEver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ListTwoCenturiesProcess(benchmark::State& state) {
  RunProcess(ListMonth());
  TimeProcesses(state, {Pelmora(), "--list", "1900-01-01", "2100-12-31", "--store", Store().root}, false, true);
}
BENCHMARK(BM_ListTwoCenturiesProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

using pelmora::test::OnPath;

// The same month through khal over the same files (its events; khal reads no tasks), after
// one untimed run that fills khal's own cache; each round runs both, one after the other.
void BM_ListMonthAgainstKhal(benchmark::State& state) {
  if (!OnPath("khal")) {
    state.SkipWithError("khal is not installed");
    return;
  }
  BenchStore& store = Store();
  const std::string config = store.cache + "/khal.conf";
  std::filesystem::create_directories(store.cache);
  std::ofstream(config) << "[calendars]\n[[bench]]\npath = " << store.root << "/calendar\n"
                        << "[sqlite]\npath = " << store.cache << "/khal.db\n"
                        << "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                        << "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                        << "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n";
  const std::vector<std::string> khal = {"khal", "-c", config, "list", "2025-06-01", "2025-06-30"};
  RunProcess(ListMonth());
  RunProcess(khal);
  std::vector<double> ours;
  std::vector<double> theirs;
  for (auto _ : state) {
    const ProcessRun a = RunProcess(ListMonth());
    const ProcessRun b = RunProcess(khal);
    if (a.seconds < 0 || b.seconds < 0) {
      state.SkipWithError("a process failed");
      return;
    }
    state.SetIterationTime(a.seconds);
    ours.push_back(a.seconds);
    theirs.push_back(b.seconds);
  }
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  const double pelmora = ours[ours.size() / 2];
  const double other = theirs[theirs.size() / 2];
  state.counters["pelmora_ms"] = pelmora * 1000;
  state.counters["khal_ms"] = other * 1000;
  state.counters["khal_over_pelmora"] = other / pelmora;
}
BENCHMARK(BM_ListMonthAgainstKhal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
