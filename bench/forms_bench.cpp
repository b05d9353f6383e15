// The forms' slides on the SDL backend, as a person sees them: run it under Xvfb (or on a
// desktop). Per slide of a five-choice menu, and per full slide-in of a form from the bottom
// edge to the top: the steps (window moves), the frames presented and the time from the
// slide's start to its end. Without a display it reports an error and skips. Without a window
// manager the window is the X screen, so each size wants a screen of its own:
//
//   xvfb-run -a -s '-screen 0 480x800x24' ./build/bench/forms_bench --benchmark_filter=/480/800
//   xvfb-run -a -s '-screen 0 720x1440x24' ./build/bench/forms_bench --benchmark_filter=/720/1440

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/FrameCounter.h"
#include "forms/MenuForm.h"
#include "forms/SlideForm.h"
#include "platform/wm/Platform.h"
#include "ui/Window.h"

namespace {

class BenchParent : public CWindow {};

// Times its own slide (the form's SlideIn) and ends as soon as it is on its line.
template <class Form>
class Timed : public Form {
 public:
  using Form::Form;
  LRESULT OnWindowPosChanged(LPARAM lParam) override {
    ++steps;
    return Form::OnWindowPosChanged(lParam);
  }
  void SlideIn() override {
    steps = 0;
    const int framesBefore = PresentedFrames();
    const auto start = std::chrono::steady_clock::now();
    Form::SlideIn();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames = PresentedFrames() - framesBefore;
    this->EndModal(IDOK);
  }

  int steps = 0;
  int frames = 0;
  double seconds = 0;
};

// A form as tall as the screen, rising from below the bottom edge to the top.
class FullForm : public CSlideForm {
 public:
  using CSlideForm::CSlideForm;
  LRESULT OnInitDialog(HWND dialog) override {
    PlaceBelowScreen();
    return CSlideForm::OnInitDialog(dialog);
  }
  void OnPaint(HDC dc) override {
    RECT r{};
    GetClientRect(GetHandle(), &r);
    HBRUSH brush = CreateSolidBrush(0x806040);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  void SlideIn() override { Slide(); }
};

// Runs the slide of a form that `prepare` sets up, once per iteration, on a screen of the
// benchmark's two arguments, and reports its steps, frames and time.
template <class Form>
void RunSlides(benchmark::State& state, void (*prepare)(Form&)) {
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
    FormContext context;
    context.scale = LayoutScale::ForScreen(width, height);
    context.mainWindow = parent.GetHandle();
    int steps = 0, frames = 0;
    double seconds = 0;
    for (auto _ : state) {
      Timed<Form> form(context);
      prepare(form);
      form.RunModal(kFormDialog, parent.GetHandle());
      state.SetIterationTime(form.seconds);
      steps += form.steps;
      frames += form.frames;
      seconds += form.seconds;
    }
    const double slides = static_cast<double>(state.iterations());
    state.counters["steps"] = steps / slides;
    state.counters["frames"] = frames / slides;
    state.counters["ms_per_frame"] = frames > 0 ? seconds * 1000 / frames : 0;
  }
  PlatformStop();
}

void BM_MenuSlideOnSdl(benchmark::State& state) {
  RunSlides<CMenuForm>(state, [](CMenuForm& menu) {
    CItemList choices;
    for (const WCHAR* text : {u"Today", u"New appointment", u"New task", u"About", u"Exit"}) choices.Add(text, 0);
    menu.SetChoices(choices);
  });
}
BENCHMARK(BM_MenuSlideOnSdl)
    ->Args({240, 320})
    ->Args({480, 800})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_FullSlideInOnSdl(benchmark::State& state) {
  RunSlides<FullForm>(state, [](FullForm&) {});
}
BENCHMARK(BM_FullSlideInOnSdl)
    ->Args({480, 800})
    ->Args({720, 1440})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
