// The calendar control on the headless backend at 480 x 760 with a busy month: one full paint,
// one slide frame, and a whole 8-frame slide (the headless screen has no vsync, so this is the
// drawing cost alone).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "calendar/CalendarCtrl.h"
#include "gfx/DrawHelpers.h"
#include "gfx/Surface.h"
#include "platform/locale/locale_control.h"
#include "platform/wm/Headless.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"
#include "ui/Window.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 760;

class BenchParent : public CWindow {};

// March 2008 with an appointment or two on every day, a dozen multi-day ones and 40 tasks.
void MakeBusyStore(const TempDir& store) {
  auto write = [&](const std::string& folder, int n, const std::string& component) {
    store.WriteFile(folder + "/item" + std::to_string(n) + ".ics", ics::Calendar(component));
  };
  auto stamp = [](int day, int hour) {
    char text[32];
    std::snprintf(text, sizeof text, "200803%02dT%02d0000", day, hour);
    return std::string(text);
  };
  int n = 0;
  for (int day = 1; day <= 31; ++day) {
    for (int k = 0; k < 1 + day % 2; ++k, ++n) {
      write("calendar", n, ics::Event("a" + std::to_string(n), stamp(day, 9 + k), stamp(day, 10 + k), "Meeting"));
    }
  }
  for (int day = 1; day <= 28; day += 2, ++n) {
    write("calendar", n, ics::Event("m" + std::to_string(n), stamp(day, 14), stamp(day + 3, 11), "Trip"));
  }
  for (int k = 0; k < 40; ++k, ++n) {
    char date[16];
    std::snprintf(date, sizeof date, "200803%02d", 1 + (k * 7) % 31);
    write("tasks", n, ics::Task("t" + std::to_string(n), date, "Task"));
  }
}

struct Fixture {
  Fixture() {
    MakeBusyStore(store);
    setenv("PELMORA_STORE", root.c_str(), 1);
    setenv("TZ", "UTC", 1);
    SetUserLocaleName("en_GB.UTF-8");
    HeadlessStart(kWidth, kHeight);
    HeadlessSetLocalTime(SYSTEMTIME{2008, 3, 3, 12, 9, 30, 0, 0});
    parent = std::make_unique<BenchParent>();
    parent->Create(nullptr, u"CALBENCHPARENT", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, kWidth, kHeight, nullptr, 0);
    calendar = std::make_unique<CCalendarCtrl>();
    calendar->SetShowWeekNumbers(true);
    calendar->Create(parent->GetHandle(), 0, 0, kWidth, kHeight);
    calendar->SetDate({2008, 3, 20});
    HeadlessPump();
  }
  ~Fixture() {
    calendar.reset();
    parent.reset();
    HeadlessStop();
  }
  TempDir store;
  const std::filesystem::path root = store.Root();
  std::unique_ptr<BenchParent> parent;
  std::unique_ptr<CCalendarCtrl> calendar;
};

void BM_CalendarFullPaint(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.calendar->Redraw();  // invalidate and paint now: compose, blit, present
  }
}
BENCHMARK(BM_CalendarFullPaint)->Unit(benchmark::kMicrosecond);

void BM_CalendarSlideFrame(benchmark::State& state) {
  Fixture f;
  CSurface frame;
  frame.BindToWindow(f.calendar->GetHandle(), 0x000000);
  HBITMAP oldPicture = nullptr;
  HBITMAP newPicture = nullptr;
  {
    CSurface s;
    s.BindToWindow(f.calendar->GetHandle(), 0xFFFFFF);
    s.BeginOffscreen(SurfaceStart::cleared);
    s.Fill(0x3060C0);
    s.EndOffscreen(SurfaceEnd::keep);
    oldPicture = CopyBitmap(s.GetBitmap());
    newPicture = CopyBitmap(s.GetBitmap());
  }
  int i = 0;
  for (auto _ : state) {
    f.calendar->DrawSlideFrame(frame, oldPicture, newPicture, 1, 1 + i++ % 8, 8);
  }
  DeleteObject(oldPicture);
  DeleteObject(newPicture);
}
BENCHMARK(BM_CalendarSlideFrame)->Unit(benchmark::kMicrosecond);

// Every second slide goes back, so both months stay the busy March and its neighbour.
void BM_CalendarWholeSlide(benchmark::State& state) {
  Fixture f;
  f.calendar->SetAnimationSteps(8);
  int direction = 1;
  for (auto _ : state) {
    f.calendar->Slide(direction);
    direction = -direction;
  }
}
BENCHMARK(BM_CalendarWholeSlide)->Unit(benchmark::kMicrosecond);

// The month's two store queries, which every slide runs before its first frame.
void BM_CalendarReloadItems(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    f.calendar->ReloadItems();
  }
}
BENCHMARK(BM_CalendarReloadItems)->Unit(benchmark::kMicrosecond);

}  // namespace
