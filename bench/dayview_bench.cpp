// The day view's refill (two store queries, the entry texts, the rows, one paint) on the headless
// backend at 240 x 320, for a day of 10 and of 60 items in a store of about 1,700.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dayview/DayViewForm.h"
#include "platform/locale/locale_control.h"
#include "platform/wm/Headless.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// 2008: `busy` appointments and as many tasks on 12 March, five of the appointments daily
// series, and three appointments and two tasks on days 1-28 of every month.
void MakeStore(const TempDir& store, int busy) {
  int n = 0;
  const auto write = [&](const std::string& folder, const std::string& component) {
    store.WriteFile(folder + "/item" + std::to_string(n++) + ".ics", ics::Calendar(component));
  };
  const auto event = [&](const char* date, int hour, bool daily) {
    char text[64];
    std::snprintf(text, sizeof text, "%sT%02d%02d00", date, 8 + hour % 12, hour % 60);
    const std::string uid = "e" + std::to_string(n);
    const std::string summary = "SUMMARY:Meeting " + std::to_string(n);
    write("calendar",
          daily ? ics::Component("VEVENT", uid,
                                 {std::string("DTSTART:") + text, "DURATION:PT45M", "RRULE:FREQ=DAILY", summary})
                : ics::Component("VEVENT", uid, {std::string("DTSTART:") + text, "DURATION:PT45M", summary}));
  };
  const auto task = [&](const char* date) {
    write("tasks", ics::Component("VTODO", "t" + std::to_string(n),
                                  {"DUE;VALUE=DATE:" + std::string(date), "SUMMARY:Task " + std::to_string(n)}));
  };
  for (int i = 0; i < busy; ++i) {
    event("20080312", i, i < 5);
    task("20080312");
  }
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= 28; ++day) {
      char date[16];
      std::snprintf(date, sizeof date, "2008%02d%02d", month, day);
      for (int k = 0; k < 3; ++k) event(date, k, false);
      task(date);
      task(date);
    }
  }
}

void BM_DayViewRefill(benchmark::State& state) {
  const int busy = static_cast<int>(state.range(0));
  const TempDir store;
  MakeStore(store, busy / 2);
  const fs::path& root = store.Root();
  setenv("PELMORA_STORE", root.c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("TZ", "UTC", 1);
  SetUserLocaleName("en_GB.UTF-8");
  HeadlessStart(240, 320);
  {
    const FormContext context;
    CDayViewForm form(context);
    form.date = {2008, 3, 12};
    bool measured = false;
    HeadlessSetIdleHook([&] {
      // The first idle comes before the slide timer; measure once the form has slid in.
      if (form.GetList().GetCount() == 0 || measured) return;
      measured = true;
      for (auto _ : state) form.Refill();
      state.counters["rows"] = form.GetList().GetCount();
      form.EndModal(IDCANCEL);
    });
    form.RunModal(101, nullptr);
  }
  HeadlessSetIdleHook({});
  HeadlessStop();
}
BENCHMARK(BM_DayViewRefill)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

// The refill's two store queries alone, for comparison.
void BM_DayQueries(benchmark::State& state) {
  const TempDir store;
  MakeStore(store, static_cast<int>(state.range(0)) / 2);
  const fs::path& root = store.Root();
  setenv("PELMORA_STORE", root.c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("TZ", "UTC", 1);
  {
    CPimSession session;
    AppointmentList appointments;
    TaskList tasks;
    for (auto _ : state) {
      session.QueryAppointments({2008, 3, 12}, {2008, 3, 12}, appointments, RecordText::withSubjects);
      session.QueryTasks({2008, 3, 12}, {2008, 3, 12}, tasks, RecordText::withSubjects);
    }
  }
}
BENCHMARK(BM_DayQueries)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
