// The whole program on the SDL backend, as a person sees it: the real main window (settings,
// skin, language, store, key poller) over a store with a busy March 2008. Run it under Xvfb (or
// on a desktop); without a display it reports an error and skips.
//   - the month slide: frames presented and the time of one slide;
//   - the slide-in of the appointment form, the task form and the day view;
//   - resident memory after 100 month slides and 50 forms opened and closed, against the
//     resident memory after a first round of each (growth_kB).
//
//   xvfb-run -a -s '-screen 0 480x800x24' env PELMORA_SOURCE_DIR=. ./build/bench/program_bench

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "bench/FrameCounter.h"
#include "calendar/CalendarCtrl.h"
#include "dayview/DayViewForm.h"
#include "forms/AppointmentForm.h"
#include "forms/MenuForm.h"
#include "forms/TaskForm.h"
#include "platform/wm/Platform.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"

namespace {

// A private store with two appointments and a task on every day of March 2008, and the shipped
// settings; removed at exit.
struct Scene {
  Scene() {
    for (int day = 1; day <= 31; ++day) {
      for (int i = 0; i < 3; ++i) {
        char uid[32], stamp[32];
        std::snprintf(uid, sizeof uid, "bench-%02d-%d", day, i);
        std::snprintf(stamp, sizeof stamp, "200803%02dT%02d0000", day, 9 + 3 * i);
        const bool task = i == 2;
        const std::string summary = "SUMMARY:Item " + std::string(uid);
        dir.WriteFile(
            std::string(task ? "store/tasks/" : "store/calendar/") + uid + ".ics",
            ics::Calendar(
                task ? ics::Component("VTODO", uid, {"DUE:" + std::string(stamp), summary})
                     : ics::Component("VEVENT", uid, {"DTSTART:" + std::string(stamp), "DURATION:PT1H", summary})));
      }
    }
    setenv("PELMORA_STORE", dir.Path("store").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.Path("cache").c_str(), 1);
    if (const char* source = std::getenv("PELMORA_SOURCE_DIR")) {
      setenv("PELMORA_HOME", (std::string(source) + "/resources/").c_str(), 1);
    }
  }
  TempDir dir;
};

// The main window on the SDL backend for one benchmark; `ok` false without a display.
class Program {
 public:
  explicit Program(benchmark::State& state) {
    static Scene scene;
    std::string error;
    if (!PlatformStart(BackendKind::sdl, 480, 800, &error)) {
      state.SkipWithError(("no display: " + error).c_str());
      return;
    }
    main = std::make_unique<CMainWindow>();
    main->SetStartDate({2008, 3, 12});
    if (!main->CreateAndShow()) {
      state.SkipWithError("the main window could not be created");
      return;
    }
    UpdateWindow(main->GetHandle());
    UpdateWindow(main->GetCalendar()->GetHandle());
    RunLoopBriefly();
    ok = true;
  }
  ~Program() {
    main.reset();
    PlatformStop();
  }
  CCalendarCtrl& Calendar() { return *main->GetCalendar(); }
  HWND Handle() { return main->GetHandle(); }

  // The message loop until a short timer fires, as the running program has long done before a
  // person slides a month: the backend spaces presents only once its loop has waited.
  void RunLoopBriefly() {
    constexpr UINT_PTR kBenchTimer = 77;
    SetTimer(main->GetHandle(), kBenchTimer, 20, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == WM_TIMER && msg.wParam == kBenchTimer) break;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    KillTimer(main->GetHandle(), kBenchTimer);
  }

  std::unique_ptr<CMainWindow> main;
  bool ok = false;
};

// A form that times its own SlideIn (the slide and what the form does after it) and ends
// as soon as it has run.
template <class Form>
class TimedForm : public Form {
 public:
  using Form::Form;
  void SlideIn() override {
    const int before = PresentedFrames();
    const auto start = std::chrono::steady_clock::now();
    Form::SlideIn();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames = PresentedFrames() - before;
    this->EndModal(IDCANCEL);
  }
  double seconds = 0;
  int frames = 0;
};

// One slide, alternating forward and back so that both months stay March and April.
double TimedSlide(CCalendarCtrl& calendar, int direction, int* frames) {
  const int before = PresentedFrames();
  const auto start = std::chrono::steady_clock::now();
  calendar.Slide(direction);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *frames += PresentedFrames() - before;
  return seconds;
}

void BM_MonthSlide(benchmark::State& state) {
  Program program(state);
  if (!program.ok) return;
  int frames = 0;
  int direction = 1;
  for (auto _ : state) {
    state.SetIterationTime(TimedSlide(program.Calendar(), direction, &frames));
    direction = -direction;
  }
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MonthSlide)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Runs a timed form of the selected day over the main window.
template <class Form>
void RunTimed(Program& program, TimedForm<Form>& form) {
  form.RunModal(kFormDialog, program.Handle());
}

template <class Form>
void BM_FormSlideIn(benchmark::State& state) {
  Program program(state);
  if (!program.ok) return;
  int frames = 0;
  for (auto _ : state) {
    TimedForm<Form> form(program.main->GetFormContext());
    if constexpr (std::is_same_v<Form, CDayViewForm>) {
      form.date = {2008, 3, 12};
    } else {
      form.SetDate({2008, 3, 12});
    }
    RunTimed(program, form);
    state.SetIterationTime(form.seconds);
    frames += form.frames;
  }
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FormSlideIn<CAppointmentForm>)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormSlideIn<CTaskForm>)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormSlideIn<CDayViewForm>)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Resident memory in kB (/proc/self/statm counts pages).
long ResidentKb() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The five forms a user opens from the main window, in turn.
void OpenAndClose(Program& program, int i) {
  switch (i % 5) {
    case 0: {
      TimedForm<CAppointmentForm> form(program.main->GetFormContext());
      form.SetDate({2008, 3, 12});
      RunTimed(program, form);
      break;
    }
    case 1: {
      TimedForm<CTaskForm> form(program.main->GetFormContext());
      form.SetDate({2008, 3, 12});
      RunTimed(program, form);
      break;
    }
    case 2: {
      TimedForm<CDayViewForm> form(program.main->GetFormContext());
      form.date = {2008, 3, 12};
      RunTimed(program, form);
      break;
    }
    case 3: {
      TimedForm<CMenuForm> form(program.main->GetFormContext());
      CItemList choices;
      for (const WCHAR* text : {u"Today", u"New appointment", u"New task", u"Details", u"Cancel"}) choices.Add(text, 0);
      form.SetChoices(choices);
      RunTimed(program, form);
      break;
    }
    default: {
      TimedForm<CAboutBox> form(program.main->GetFormContext());
      RunTimed(program, form);
      break;
    }
  }
}

void BM_MemoryAfterUse(benchmark::State& state) {
  Program program(state);
  if (!program.ok) return;
  int frames = 0;
  // A first round of everything: fonts, glyph caches, pictures and the store's tables exist.
  for (int i = 0; i < 2; ++i) TimedSlide(program.Calendar(), i == 0 ? 1 : -1, &frames);
  for (int i = 0; i < 5; ++i) OpenAndClose(program, i);
  const long warm = ResidentKb();
  const size_t heapWarm = mallinfo2().uordblks;
  long after = warm;
  size_t heapAfter = heapWarm;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) TimedSlide(program.Calendar(), i % 2 == 0 ? 1 : -1, &frames);
    for (int i = 0; i < 50; ++i) OpenAndClose(program, i);
    after = ResidentKb();
    heapAfter = mallinfo2().uordblks;
  }
  state.counters["rss_warm_MB"] = static_cast<double>(warm) / 1024.0;
  state.counters["rss_after_MB"] = static_cast<double>(after) / 1024.0;
  state.counters["growth_kB"] = static_cast<double>(after - warm);
  // The same once the allocator has handed its free pages back: what stays is in use.
  malloc_trim(0);
  state.counters["growth_after_trim_kB"] = static_cast<double>(ResidentKb() - warm);
  // Bytes the allocator hands out: a leak shows here even while freed pages keep RSS flat.
  state.counters["heap_growth_kB"] = (static_cast<double>(heapAfter) - static_cast<double>(heapWarm)) / 1024.0;
}
BENCHMARK(BM_MemoryAfterUse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
