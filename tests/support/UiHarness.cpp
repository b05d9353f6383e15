/*
 * Drives forms through scripted steps on a headless screen, with a recording window as their
 * owner. The constructor pins the time zone, locale, screen and clock, then creates the parent and
 * fills the one shared form context; the destructor undoes this. RunModal pushes a script and
 * blocks in the dialog's loop, while the idle hook calls OnIdle to run that script step by step.
 * Nested dialogs stack their scripts.
 */
#include "tests/support/UiHarness.h"

#include <stdlib.h>

#include <string>

#include "gfx/OwnedObject.h"
#include "platform/locale/locale_control.h"
#include "platform/wm/Headless.h"

namespace pelmora::test {

namespace {

constexpr LPCWSTR kParentClass = u"UIHARNESSPARENT";
// The form object behind a dialog that CWindow runs, or null.
CWindow* FormOf(HWND window) { return window ? reinterpret_cast<CWindow*>(GetWindowLongW(window, DWL_USER)) : nullptr; }

}  // namespace

// ---- RecordingParent ----

void RecordingParent::OnPaint(HDC dc) {
  RECT r{};
  GetClientRect(GetHandle(), &r);
  FillRect(dc, &r, MakeBrush(color));
  ++paints;
}

// Reports the background as erased, since OnPaint fills the whole client area itself.
LRESULT RecordingParent::OnEraseBkgnd(HDC) { return 1; }

LRESULT RecordingParent::OnNotify(WPARAM, NMHDR* header) {
  reports.push_back(Report{WM_NOTIFY, header->code, 0, header->hwndFrom});
  return 0;
}

void RecordingParent::OnCommand(WORD id, WORD code, LPARAM lParam) {
  reports.push_back(Report{WM_COMMAND, code, id, reinterpret_cast<HWND>(lParam)});
}

LRESULT RecordingParent::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The foreground form is looked up when the message is handled, not when it was posted; with no
  // form there, the key is dropped.
  if (message == kForwardKey) {
    if (CWindow* form = FormOf(GetForegroundWindow())) form->OnKeyDown(wParam, lParam);
    return 0;
  }
  return CWindow::WindowProc(window, message, wParam, lParam);
}

std::vector<UINT> RecordingParent::NotificationCodes() const {
  std::vector<UINT> codes;
  for (const Report& r : reports)
    if (r.message == WM_NOTIFY) codes.push_back(r.code);
  return codes;
}

// ---- UiHarness ----

FormContext& HarnessFormContext() {
  static FormContext context;
  return context;
}

UiHarness::UiHarness(const UiOptions& chosen) : options(chosen) {
  HeadlessSetWatchdog(options.watchdogSeconds);
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  if (const char* zone = getenv("TZ")) previousZone = zone;
  setenv("TZ", options.zone, 1);
  tzset();
  SetUserLocaleName(options.locale);
  EXPECT_TRUE(HeadlessStart(options.width, options.height)) << "the platform already runs";
  HeadlessSetLocalTime(options.today);
  HeadlessSetIdleHook([this] { OnIdle(); });

  parent = std::make_unique<RecordingParent>();
  parent->Create(nullptr, kParentClass, WS_POPUP | WS_VISIBLE, u"", 0, 0, options.width, options.height, nullptr, 0);
  HeadlessPump();

  FormContext& context = HarnessFormContext();
  // Assigned in place, so references to the context stay valid, and reset first so that nothing
  // from an earlier harness remains, such as its language when this one has none.
  context = FormContext{};
  context.scale = LayoutScale::ForScreen(options.width, options.height);
  if (options.language) context.language = options.language;
  context.taskBarHeight = options.taskBarHeight;
  context.ownStatusBar = options.ownStatusBar;
  context.formSlideSpeed = options.formSlideSpeed;
  context.mainWindow = parent->GetHandle();
}

UiHarness::~UiHarness() {
  HarnessFormContext() = FormContext{};
  // The parent goes while the platform still runs; the idle hook captures `this`, so it is cleared
  // before the harness is gone.
  parent.reset();
  HeadlessSetIdleHook({});
  HeadlessStop();
  SetUserLocaleName(nullptr);
  if (previousZone.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", previousZone.c_str(), 1);
  }
  tzset();
  HeadlessSetWatchdog(0);
}

INT_PTR UiHarness::RunModal(CWindow& form, std::vector<std::function<void()>> steps, HWND owner) {
  scripts.push_back(Script{&form, std::move(steps), 0});
  const INT_PTR result = form.RunModal(kFormDialog, owner ? owner : parent->GetHandle());
  scripts.pop_back();
  return result;
}

void UiHarness::OnIdle() {
  if (scripts.empty()) return;
  // Only the innermost dialog's loop runs; its script goes on.
  Script& script = scripts.back();
  // With three steps, idle calls one to three take `next` from 0 to 3 and the fourth falls through
  // to the failure. `script` isn't used after step(), as a nested push may reallocate the vector.
  if (script.next < script.steps.size()) {
    // The step may run a dialog of its own, which pushes onto `scripts`: copy it out first.
    const std::function<void()> step = script.steps[script.next++];
    step();
    return;
  }
  ADD_FAILURE() << "the dialog still runs after its " << script.steps.size() << " steps";
  EndDialog(script.form->GetHandle(), kScriptRanOut);
}

void UiHarness::ForwardKey(int virtualKey) {
  PostMessageW(parent->GetHandle(), RecordingParent::kForwardKey, static_cast<WPARAM>(virtualKey), 0);
}

std::vector<uint32_t> UiHarness::Screen() const {
  int width = 0;
  int height = 0;
  const uint32_t* pixels = HeadlessScreenPixels(&width, &height);
  // A copy that later painting can't change; pixel (x, y) is at y * width + x, so (10, 2) on a
  // 240-wide screen is element 490.
  return std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(width) * height);
}

}  // namespace pelmora::test
