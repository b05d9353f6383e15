// The menu form's slide on the SDL backend, as a person sees it: run it under Xvfb (or on a
// desktop). Per slide of a five-choice menu: the steps (window moves), the frames presented and
// the time from the slide's start to its end. Without a display it reports an error and skips.
//
//   xvfb-run -a ./build/bench/forms_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/AppSettings.h"
#include "bench/FrameCounter.h"
#include "forms/MenuForm.h"
#include "platform/wm/Platform.h"
#include "ui/Window.h"

namespace {

constexpr UINT kFormDialog = 101;

class BenchParent : public CWindow {};

// Times its own slide and ends as soon as it is on its line.
class TimedMenu : public CMenuForm {
 public:
  LRESULT OnWindowPosChanged(LPARAM lParam) override {
    ++steps;
    return CMenuForm::OnWindowPosChanged(lParam);
  }
  void SlideIn() override {
    steps = 0;
    const int framesBefore = PresentedFrames();
    const auto start = std::chrono::steady_clock::now();
    CMenuForm::SlideIn();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames = PresentedFrames() - framesBefore;
    EndModal(IDOK);
  }

  int steps = 0;
  int frames = 0;
  double seconds = 0;
};

void BM_MenuSlideOnSdl(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::string error;
  if (!PlatformStart(BackendKind::sdl, width, height, &error)) {
    state.SkipWithError(("no display: " + error).c_str());
    return;
  }
  {
    BenchParent parent;
    parent.Create(nullptr, u"FORMSBENCHPARENT", WS_POPUP | WS_VISIBLE, u"Pelmora", 0, 0, width, height, nullptr, 0);
    UpdateWindow(parent.GetHandle());
    AppSettings = AppSettingsRecord{};
    SetScreenLayout(width, height);
    AppSettings.mainWindowHandle = parent.GetHandle();
    CItemList choices;
    for (const WCHAR* text : {u"Today", u"New appointment", u"New task", u"About", u"Exit"}) choices.Add(text, 0);
    int steps = 0, frames = 0;
    double seconds = 0;
    for (auto _ : state) {
      TimedMenu menu;
      menu.SetChoices(choices);
      menu.RunModal(kFormDialog, parent.GetHandle());
      state.SetIterationTime(menu.seconds);
      steps += menu.steps;
      frames += menu.frames;
      seconds += menu.seconds;
    }
    const double slides = static_cast<double>(state.iterations());
    state.counters["steps"] = steps / slides;
    state.counters["frames"] = frames / slides;
    state.counters["ms_per_frame"] = frames > 0 ? seconds * 1000 / frames : 0;
    AppSettings = AppSettingsRecord{};
  }
  PlatformStop();
}
BENCHMARK(BM_MenuSlideOnSdl)
    ->Args({240, 320})
    ->Args({480, 800})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
