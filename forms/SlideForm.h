#pragma once
// CSlideForm: the base of every form. A form is a modal dialog that its own OnInitDialog places
// just below the screen; 50 ms later (timer kSlideTimer, killed at its first firing) SlideIn
// runs, and every SlideIn begins with the slide, which raises the form step by step, painting
// each position, until its top edge meets the bottom of the task bar. Whenever a form becomes
// active the main window beneath it is repainted and the shell's full-screen state is applied.

#include "forms/FormContext.h"
#include "platform/win32.h"
#include "ui/Window.h"

constexpr UINT_PTR kSlideTimer = 555;
constexpr UINT kSlideDelayMs = 50;
// The longest a slide takes, and the refresh it is planned for.
constexpr double kLongestSlideMs = 300.0;
constexpr double kNominalRefreshMs = 1000.0 / 60.0;

// The lParam of a key the main window's key poller hands to a form's OnKeyDown, when Control
// was down with it.
constexpr LPARAM kKeyWithControl = LPARAM(1) << 29;

// How a form reaches its line: step by step, or in one move.
enum class SlideMotion { animated, immediate };

class CSlideForm : public CWindow {
 public:
  // The context outlives the form; the forms this one opens get it too.
  explicit CSlideForm(const FormContext& formContext);
  ~CSlideForm() override;

  // ---- handlers (slots of CWindow) ----
  // Starts the slide timer; derived forms lay out first, then call this.
  LRESULT OnInitDialog(HWND window) override;
  void OnTimer(UINT_PTR id) override;
  LRESULT OnActivate(WORD state, WORD minimized, LPARAM lParam) override;
  // Routes WM_ACTIVATE to OnActivate, which the dialog dispatch of CWindow does not.
  INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Escape leaves the form as its Cancel does.
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;

  // ---- slot 33 ----
  // Nothing here; every derived form runs Slide (or SlideTo) and then its own set-up.
  virtual void SlideIn();
  // What the form's Cancel does; ends it with IDCANCEL unless the form does more.
  virtual void Cancel();

 protected:
  // As wide as the screen, as tall as the screen below the task bar, just below the bottom edge.
  void PlaceBelowScreen();
  // The slide to the task bar's line (context.taskBarHeight).
  void Slide();
  // The slide to the line `target` through the positions of the slide law, at the display's
  // rate: a full slide takes at most kLongestSlideMs at 60 Hz, and positions falling within one
  // refresh are not shown. Each shown one is one MoveWindow and one UpdateWindow. A form at or
  // above the line stays.
  void SlideTo(int target, SlideMotion motion);

  const FormContext& context;
};
