#pragma once
// A headless window system for tests of windows and forms: the screen size, locale, time zone
// and "today" pinned, a watchdog, the context a form reads, and a parent window
// that stands in for the main window and records what its children report.
//
//   pelmora::test::UiHarness ui({.width = 240, .height = 320, .taskBarHeight = 26});
//   CMenuForm menu(pelmora::test::HarnessFormContext());
//   const INT_PTR result = ui.RunModal(menu, {
//       [&] { /* before the slide */ },
//       [&] { ui.ForwardKey(VK_RETURN); },
//   });

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/FormContext.h"
#include "platform/win32.h"
#include "platform/wm/Headless.h"
#include "ui/Window.h"

namespace pelmora::test {

struct UiOptions {
  int width = 240;
  int height = 320;
  const char* locale = "en_GB.UTF-8";
  const char* zone = "UTC";
  SYSTEMTIME today{2008, 3, 3, 12, 9, 30, 0, 0};  // Wednesday 12 March 2008, 09:30
  // The settings the main window would have put in the forms' context; the layout scale follows
  // from the size.
  int taskBarHeight = 0;
  bool ownStatusBar = false;
  double formSlideSpeed = 0.9;
  unsigned watchdogSeconds = 60;
  // The forms' texts (it outlives the harness); null: none, every key is its own text.
  const CLanguage* language = nullptr;
};

// What the parent window received from its children, in order.
struct Report {
  UINT message;  // WM_NOTIFY or WM_COMMAND
  UINT code;     // the notification code, or the command's notification code
  UINT id;       // the command id (0 for notifications)
  HWND from;
};

// Stands in for the main window: fills itself with one colour, counts its paints, records
// notifications and commands, and hands forwarded keys to the foreground form as the main
// window's key poller does.
class RecordingParent : public CWindow {
 public:
  static constexpr UINT kForwardKey = WM_APP + 0x12C;

  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  LRESULT OnNotify(WPARAM wParam, NMHDR* header) override;
  void OnCommand(WORD id, WORD code, LPARAM lParam) override;
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // The notification codes received, in order.
  std::vector<UINT> NotificationCodes() const;

  std::vector<Report> reports;
  int paints = 0;
  COLORREF color = 0x808080;
};

// The context the forms of a test get, as the main window's would be: the harness fills it from
// its options and puts it back to the defaults when it ends.
FormContext& HarnessFormContext();

class UiHarness {
 public:
  // A dialog still running when its script ran out ends with this result.
  static constexpr INT_PTR kScriptRanOut = -77;

  explicit UiHarness(const UiOptions& options = {});
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  RecordingParent& Parent() { return *parent; }
  HWND ParentHandle() const { return parent->GetHandle(); }
  const UiOptions& Options() const { return options; }

  // Runs `form` on DIALOG 101 over `owner` (the parent when null); a step may run a further form the same way (its
  // own script runs until it ends, then this one goes on). Step i runs the i-th time the dialog's loop has
  // nothing to do; a step that neither queues input, posts, ends the dialog nor moves the clock
  // lets the clock jump to the next timer (so the step after the first runs once the slide
  // timer has fired). When the steps are used up and the dialog still runs, the test fails and
  // the dialog ends with kScriptRanOut.
  INT_PTR RunModal(CWindow& form, std::vector<std::function<void()>> steps, HWND owner = nullptr);
  // What the key poller does for an arrow key or Return: the foreground form's OnKeyDown, on
  // the UI thread, through a message posted to the main window.
  void ForwardKey(int virtualKey);
  // The screen as 0x00RRGGBB pixels.
  std::vector<uint32_t> Screen() const;

 private:
  struct Script {
    CWindow* form;
    std::vector<std::function<void()>> steps;
    size_t next;
  };
  void OnIdle();

  UiOptions options;
  std::string previousZone;
  std::unique_ptr<RecordingParent> parent;
  std::vector<Script> scripts;
};

// A form that notes, for every move of its window, the new top edge and how many frames the
// screen had presented by then.
template <class Form>
class PositionRecording : public Form {
 public:
  using Form::Form;
  LRESULT OnWindowPosChanged(LPARAM lParam) override {
    tops.push_back(reinterpret_cast<const WINDOWPOS*>(lParam)->y);
    presentsBefore.push_back(HeadlessPresentCount());
    return Form::OnWindowPosChanged(lParam);
  }

  std::vector<int> tops;
  std::vector<int> presentsBefore;
};

// A window's rectangle on the screen.
inline RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

inline bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A tap on the middle of a window, as a finger gives it.
inline void TapCentre(HWND window) {
  const RECT r = RectOf(window);
  HeadlessTap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace pelmora::test
