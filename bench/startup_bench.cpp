// Process start to the first presented frame of the month, as the user waits for it: the real
// executable on the headless backend (--render) and on a real X server (Xvfb), with an empty
// store and with a store of 10,000 appointments and tasks; on X through the window surface and
// through the accelerated renderer (Mesa's software OpenGL under Xvfb), side by side. Also the
// peak resident memory of the process. The program writes "ready" to the descriptor in $PELMORA_READY_FD once its first
// frame is presented; the time is taken from just before the spawn to that line.
//
//   PELMORA_BUILD_DIR=build PELMORA_SOURCE_DIR=. build/bench/startup_bench

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Removed when the process ends.
fs::path Scratch() {
  static const TempDir scratch;
  static const fs::path root = [] {
    scratch.MakeFolder("runtime");
    fs::permissions(scratch.Root() / "runtime", fs::perms::owner_all);
    return scratch.Root();
  }();
  return root;
}

// A vdir store of `count` items all in March 2008, the month shown: two thirds appointments,
// one third tasks. The worst case for the first paint, which queries the shown month.
fs::path Store(int count) {
  fs::path root = Scratch() / ("store-" + std::to_string(count));
  if (fs::exists(root)) return root;
  fs::create_directories(root / "calendar");
  fs::create_directories(root / "tasks");
  for (int i = 0; i < count; ++i) {
    char uid[64];
    std::snprintf(uid, sizeof uid, "bench-%05d", i);
    int day = 1 + i % 28;
    int hour = 8 + i % 10;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "200803%02dT%02d0000", day, hour);
    bool task = i % 3 == 2;
    std::ofstream out(root / (task ? "tasks" : "calendar") / (std::string(uid) + ".ics"));
    out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//pelmora//bench//EN\r\n";
    if (task) {
      out << "BEGIN:VTODO\r\nUID:" << uid << "\r\nDTSTAMP:20080301T000000Z\r\nDUE:" << stamp << "\r\nSUMMARY:Task " << i
          << "\r\nEND:VTODO\r\n";
    } else {
      out << "BEGIN:VEVENT\r\nUID:" << uid << "\r\nDTSTAMP:20080301T000000Z\r\nDTSTART:" << stamp
          << "\r\nDURATION:PT1H\r\nSUMMARY:Meeting " << i << "\r\nEND:VEVENT\r\n";
    }
    out << "END:VCALENDAR\r\n";
  }
  // A real store's files were not written a moment ago; the store trusts nothing younger than
  // a few seconds, and every start would parse them again.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : fs::recursive_directory_iterator(root)) fs::last_write_time(entry.path(), old);
  fs::last_write_time(root, old);
  return root;
}

std::string Program() {
  const char* build = std::getenv("PELMORA_BUILD_DIR");
  return std::string(build ? build : ".") + "/pelmora";
}

// The shipped settings, when the source tree is known.
std::vector<std::string> Settings() {
  const char* source = std::getenv("PELMORA_SOURCE_DIR");
  if (!source) return {};
  return {"PELMORA_HOME=" + std::string(source) + "/resources/"};
}

struct Run {
  double seconds = -1;  // to "ready"; -1 when it never came
  long maxRssKb = 0;
};

// Spawns the program with `args` and `env` added, times it to its "ready" line, then ends it
// (it ends by itself with --render) and reads its peak resident memory.
Run Start(const std::vector<std::string>& args, const std::vector<std::string>& env, bool terminate) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  for (std::string& s : Settings()) envStrings.push_back(s);
  envStrings.push_back("PELMORA_READY_FD=" + std::to_string(fds[1]));
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{Program()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);

  Run run;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return {};
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  char line[16] = {};
  if (poll(&p, 1, 20000) > 0 && read(fds[0], line, sizeof line - 1) > 0)
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fds[0]);
  if (terminate) kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.maxRssKb = usage.ru_maxrss;
  return run;
}

// The store's disposable index; range(1) == 0 removes it before every start (a cold start).
fs::path Cache() { return Scratch() / "cache"; }

// Times every iteration's start to its first frame and reports the peak resident memory.
void Measure(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& env,
             bool terminate, const std::string& label = "") {
  long rss = 0;
  bool cold = state.range(1) == 0;
  Start(args, env, terminate);  // fills the index for the warm runs
  for (auto _ : state) {
    if (cold) fs::remove_all(Cache());  // outside the measured span, which Start takes itself
    Run r = Start(args, env, terminate);
    if (r.seconds < 0) {
      state.SkipWithError("the program never reported its first frame");
      break;
    }
    state.SetIterationTime(r.seconds);
    rss = std::max(rss, r.maxRssKb);
  }
  state.counters["peak_rss_MB"] = static_cast<double>(rss) / 1024.0;
  state.counters["items"] = static_cast<double>(state.range(0));
  state.SetLabel(std::string(cold ? "cold index" : "warm index") + label);
}

// The environment of every start: the store and private runtime and cache folders.
std::vector<std::string> StoreEnvironment(const fs::path& store) {
  return {"PELMORA_STORE=" + store.string(), "XDG_RUNTIME_DIR=" + (Scratch() / "runtime").string(),
          "XDG_CACHE_HOME=" + Cache().string()};
}

std::vector<std::string> HeadlessArgs() {
  return {"--render", (Scratch() / "render.png").string(), "--date", "2008-03-15"};
}
std::vector<std::string> WindowArgs() { return {"--date", "2008-03-15"}; }

// The X11 window on `display` through the presentation `path` (software or gpu).
std::vector<std::string> WindowEnvironment(const fs::path& store, const std::string& display, const std::string& path) {
  std::vector<std::string> env = StoreEnvironment(store);
  env.insert(env.end(), {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11", "PELMORA_PRESENTATION=" + path});
  return env;
}

void BM_StartupHeadless(benchmark::State& state) {
  Measure(state, HeadlessArgs(), StoreEnvironment(Store(static_cast<int>(state.range(0)))), false);
}
BENCHMARK(BM_StartupHeadless)
    ->Args({0, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// One Xvfb for every run of the X11 benchmark.
class Xvfb {
 public:
  ~Xvfb() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string Display() {
    if (!display.empty() || tried) return display;
    tried = true;
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> args{"Xvfb", "-displayfd", "1", "-screen", "0", "480x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid = 0;
      close(fds[0]);
      return {};
    }
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    std::string number;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
    return display;
  }

 private:
  pid_t pid = 0;
  bool tried = false;
  std::string display;
};
Xvfb xvfb;

void BM_StartupX11(benchmark::State& state) {
  std::string display = xvfb.Display();
  if (display.empty()) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  // range(2): 0 the window surface, 1 the accelerated renderer.
  const std::string path = state.range(2) == 0 ? "software" : "gpu";
  Measure(state, WindowArgs(), WindowEnvironment(Store(static_cast<int>(state.range(0))), display, path), true,
          ", presentation=" + path);
}
BENCHMARK(BM_StartupX11)
    ->ArgsProduct({{0, 10000}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The headless start and the window-surface start one after the other in every iteration
// (10,000 items, warm index), so that a machine whose speed drifts over seconds slows both
// alike; the time is the window's, the counters give both medians and their ratio.
void BM_StartupSideBySide(benchmark::State& state) {
  std::string display = xvfb.Display();
  if (display.empty()) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  const fs::path store = Store(10000);
  const std::vector<std::string> headless = StoreEnvironment(store);
  const std::vector<std::string> window = WindowEnvironment(store, display, "software");
  Start(HeadlessArgs(), headless, false);  // fills the index
  std::vector<double> headlessMs, windowMs;
  for (auto _ : state) {
    const Run h = Start(HeadlessArgs(), headless, false);
    const Run w = Start(WindowArgs(), window, true);
    if (h.seconds < 0 || w.seconds < 0) {
      state.SkipWithError("the program never reported its first frame");
      break;
    }
    headlessMs.push_back(h.seconds * 1000);
    windowMs.push_back(w.seconds * 1000);
    state.SetIterationTime(w.seconds);
  }
  state.counters["headless_median_ms"] = Median(headlessMs);
  state.counters["window_median_ms"] = Median(windowMs);
  state.counters["window_over_headless"] = Median(headlessMs) > 0 ? Median(windowMs) / Median(headlessMs) : 0;
}
BENCHMARK(BM_StartupSideBySide)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
