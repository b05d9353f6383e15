// Input: backend events become pointer, key and character messages; focus, activation, capture
// and the asynchronous key state.

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/kernel/kernel.h"
#include "platform/wm/WmInternal.h"

namespace wm {
namespace {

// Held now / pressed since the previous GetAsyncKeyState, per virtual key; any thread.
std::array<std::atomic<bool>, 256> held{};
// Stays set after the key is released, so a press and release between two polls is still reported.
std::array<std::atomic<bool>, 256> pressedSince{};

// A copy of State::active for GetForegroundWindow on other threads, which read this atomic instead
// of State.
std::atomic<HWND> publishedActive{nullptr};

constexpr uint64_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 8;  // pixels, wide enough for a finger

// Indexed by button number: left, right, middle.
constexpr int kButtonKeys[3] = {VK_LBUTTON, 0x02, 0x04};

WPARAM KeyFlags() {
  State& s = S();
  WPARAM flags = 0;
  if (s.buttons & 1) flags |= MK_LBUTTON;
  if (s.buttons & 2) flags |= MK_RBUTTON;
  if (s.buttons & 4) flags |= MK_MBUTTON;
  if (s.shift) flags |= MK_SHIFT;
  if (s.control) flags |= MK_CONTROL;
  return flags;
}

void Queue(HWND h, UINT m, WPARAM w, LPARAM l) {
  State& s = S();
  // The time and pointer position are those of the moment of queueing, not of delivery.
  s.input.push_back(MSG{h, m, w, l, static_cast<DWORD>(Now()), s.pointer});
}

HWND KeyTarget() {
  State& s = S();
  // A handle whose window is gone counts as no focus, and the keys fall back to the active window.
  if (Find(s.focus)) return s.focus;
  if (Find(s.active)) return s.active;
  return nullptr;
}

// The main window: the lowest top-level window that nothing owns.
HWND MainWindow() {
  for (HWND h : S().topLevels)
    if (WindowRec* w = Find(h); w && !w->owner && !w->isDialog) return h;
  return nullptr;
}

// The window a pointer event goes to, or null: an explicit capture first, then the window that
// took the press in progress (even when a modal dialog has disabled it since, so that it learns
// the press ended), else the window under the pointer. A press starts the implicit capture with
// the window it reached; the last button up ends it after its own delivery.
HWND PointerTarget(bool down) {
  State& s = S();
  if (Find(s.capture)) return s.capture;
  // A press that began over no window, or whose window has since been destroyed, sends its
  // remaining events nowhere instead of to the window now under the pointer.
  if (s.pressHeld) return Find(s.pressWindow) ? s.pressWindow : nullptr;
  HWND target = HitTest(s.pointer);
  if (!target) return nullptr;
  WindowRec* top = FindTop(target);
  if (!top || (top->style & WS_DISABLED)) return nullptr;  // behind a modal dialog: the press goes nowhere
  if (down && top->handle != s.active && !(top->exStyle & WS_EX_NOACTIVATE)) {
    ActivateWindow(top->handle, WA_CLICKACTIVE);
    // Activation sends messages, and a handler may have destroyed the target.
    if (!Find(target)) return nullptr;
  }
  return target;
}

void Pointer(const BackendEvent& e) {
  State& s = S();
  // Set before PointerTarget, which hit-tests this position, and before Queue, which stamps it on
  // the message.
  s.pointer = POINT{e.x, e.y};
  s.shift = e.shift;
  s.control = e.control;
  bool down = e.type == BackendEvent::Type::pointerDown;
  bool up = e.type == BackendEvent::Type::pointerUp;
  int button = e.button < 0 || e.button > 2 ? 0 : e.button;
  if (down) {
    s.buttons |= 1 << button;
    SetKeyState(kButtonKeys[button], true);
  } else if (up) {
    s.buttons &= ~(1 << button);
    SetKeyState(kButtonKeys[button], false);
  }
  // Must come before pressHeld is cleared below, or the last button up would go to the window
  // under the pointer instead of the one that took the press.
  HWND target = PointerTarget(down);
  // Only the first button starts a press; a second button pressed meanwhile keeps the same window.
  if (down && !s.pressHeld) {
    s.pressHeld = true;
    s.pressWindow = target;
  } else if (s.buttons == 0) {
    s.pressHeld = false;
    s.pressWindow = nullptr;
  }
  if (!target) return;
  WindowRec* w = Find(target);
  POINT o = ClientOriginOnScreen(*w);
  // Under capture the pointer may lie left of or above the client area. With the origin at x 100
  // and the pointer at 90, the offset -10 is stored as 0xFFF6, which the receiver must read as a
  // signed 16-bit value.
  LPARAM l = MAKELPARAM(static_cast<WORD>(e.x - o.x), static_cast<WORD>(e.y - o.y));
  UINT message = WM_MOUSEMOVE;
  if (down) {
    // The down, up and double-click messages of each button form a group of three, so button 1
    // gives WM_LBUTTONDOWN + 3, which is WM_RBUTTONDOWN.
    message = WM_LBUTTONDOWN + 3 * button;
    uint64_t now = Now();
    auto& last = s.lastClick;
    if ((w->classStyle & CS_DBLCLKS) && last.window == target && last.button == button &&
        now - last.time <= kDoubleClickMs && std::abs(last.pt.x - e.x) <= kDoubleClickSlop &&
        std::abs(last.pt.y - e.y) <= kDoubleClickSlop) {
      message = WM_LBUTTONDBLCLK + 3 * button;
      // Forgetting the click makes a quick third press an ordinary button down that can start a
      // new pair.
      last.window = nullptr;
    } else {
      last = State::Click{target, button, now, s.pointer};
    }
  } else if (up) {
    message = WM_LBUTTONUP + 3 * button;
  }
  // The flags already reflect this event: a left button down carries MK_LBUTTON, its button up
  // does not.
  Queue(target, message, KeyFlags(), l);
}

void Key(const BackendEvent& e) {
  State& s = S();
  bool down = e.type == BackendEvent::Type::keyDown;
  // Read before SetKeyState overwrites it, since it decides the previous-state bit of a key down.
  bool wasHeld = e.key >= 0 && e.key < 256 && held[e.key].load();
  SetKeyState(e.key, down);
  if (e.key == VK_SHIFT) s.shift = down;
  if (e.key == VK_CONTROL) s.control = down;
  HWND target = KeyTarget();
  if (!target) return;
  LPARAM l = 1;
  if (down && (wasHeld || e.repeat)) l |= LPARAM(1) << 30;
  // Bit 30 says the key was down before and bit 31 that it is being released; with the repeat
  // count of 1, a key up carries 0xC0000001.
  if (!down) l |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
  Queue(target, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(e.key),
        static_cast<LPARAM>(static_cast<uint32_t>(l)));
}

}  // namespace

void PublishActive(HWND h) { publishedActive = h; }

void SetKeyState(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  if (down) {
    // exchange returns the earlier state, so a repeated down of a held key does not count as a new
    // press.
    if (!held[vk].exchange(true)) pressedSince[vk] = true;
  } else {
    held[vk] = false;
  }
}

void ResetKeyState() {
  for (auto& k : held) k = false;
  for (auto& k : pressedSince) k = false;
}

void ProcessBackendEvent(const BackendEvent& e) {
  State& s = S();
  switch (e.type) {
    case BackendEvent::Type::pointerDown:
    case BackendEvent::Type::pointerUp:
    case BackendEvent::Type::pointerMove:
      Pointer(e);
      break;
    case BackendEvent::Type::wheel: {
      // The modifiers held while the wheel turns, as for a pointer event.
      s.shift = e.shift;
      s.control = e.control;
      // The wheel goes to the focus window, as keys do, not to the window under the pointer.
      HWND target = KeyTarget();
      if (!target) break;
      // One notch is 120 units; -1 notch gives -120, stored in the high word as 0xFF88.
      WPARAM w = MAKEWPARAM(static_cast<WORD>(KeyFlags()), static_cast<WORD>(static_cast<SHORT>(e.wheel * 120)));
      // Unlike the button messages, the wheel carries screen coordinates.
      Queue(target, WM_MOUSEWHEEL, w, MAKELPARAM(static_cast<WORD>(e.x), static_cast<WORD>(e.y)));
      break;
    }
    case BackendEvent::Type::keyDown:
    case BackendEvent::Type::keyUp:
      Key(e);
      break;
    case BackendEvent::Type::text: {
      // A commit ends the composition it came from.
      s.composition.clear();
      s.compositionCursor = 0;
      HWND target = KeyTarget();
      if (!target) break;
      // Each unit but the last is marked with kCharCommitContinues, so for "abc" the a and b are
      // marked and c ends the commit.
      for (size_t i = 0; i < e.text.size(); ++i)
        Queue(target, WM_CHAR, e.text[i], i + 1 < e.text.size() ? 1 | kCharCommitContinues : 1);
      break;
    }
    case BackendEvent::Type::compose: {
      // Taken before the text is replaced: an empty text sends WM_IME_ENDCOMPOSITION only if a
      // composition was open.
      bool had = !s.composition.empty();
      s.composition = e.text;
      s.compositionCursor = std::clamp(e.cursor, 0, static_cast<int>(e.text.size()));
      HWND target = KeyTarget();
      if (!target) break;
      if (!e.text.empty())
        Queue(target, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
      else if (had)
        Queue(target, WM_IME_ENDCOMPOSITION, 0, 0);
      break;
    }
    case BackendEvent::Type::resize: {
      if (e.x == s.screen.width && e.y == s.screen.height) break;
      ResizeScreen(e.x, e.y);
      // The handheld's screen-rotation notice, to every top-level window.
      std::vector<HWND> tops = s.topLevels;
      // The loop runs over a copy and checks each handle again, because a handler may create or
      // destroy top-level windows.
      for (HWND h : tops)
        if (Find(h)) SendMessageW(h, WM_SETTINGCHANGE, 0x3002, 0);
      break;
    }
    case BackendEvent::Type::close:
      if (HWND main = MainWindow())
        SendMessageW(main, WM_CLOSE, 0, 0);
      else
        PostQuitMessage(0);
      break;
  }
}

void SetFocusInternal(HWND h) {
  State& s = S();
  HWND old = s.focus;
  if (old == h) return;
  // Set before either message is sent, so a handler calling GetFocus already gets the new window.
  s.focus = h;
  if (Find(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  // The WM_KILLFOCUS handler may have moved the focus again or destroyed h; then h must not be
  // told that it has the focus.
  if (h && s.focus == h && Find(h))
    SendMessageW(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(Find(old) ? old : nullptr), 0);
}

void ActivateWindow(HWND top, WORD how) {
  State& s = S();
  WindowRec* w = Find(top);
  // Only top-level windows can be active; a child is ignored.
  if (!w || w->parent) return;
  if (s.active == top) {
    RaiseInZOrder(top);
    return;
  }
  HWND old = Find(s.active) ? s.active : nullptr;
  // Remembered so that the focus returns to the same control when the old window is activated
  // again.
  if (old && s.focus && IsDescendant(old, s.focus)) Find(old)->lastFocus = s.focus;
  s.active = top;
  PublishActive(top);
  RaiseInZOrder(top);
  if (old) SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
  // The old window's handler may have activated another window or destroyed this one. The same
  // check follows the next message, for the same reason.
  if (s.active != top || !Find(top)) return;
  SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(Find(old) ? old : nullptr));
  w = Find(top);
  if (s.active != top || !w) return;
  // A focus that the WM_ACTIVATE handler placed inside the window is kept; otherwise the
  // remembered control gets it, or the window itself.
  if (!s.focus || !IsDescendant(top, s.focus)) {
    HWND f = w->lastFocus && IsDescendant(top, w->lastFocus) ? w->lastFocus : top;
    SetFocusInternal(f);
  }
}

void ActivateNextAfter(HWND leaving) {
  State& s = S();
  WindowRec* w = Find(leaving);
  HWND next = nullptr;
  // A window owned by the leaving one is no candidate, nor is one that is hidden, disabled, being
  // destroyed or marked not to be activated.
  auto usable = [&](HWND h) {
    WindowRec* c = Find(h);
    return c && h != leaving && !c->parent && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) && !c->destroying &&
           !(c->exStyle & WS_EX_NOACTIVATE) && c->owner != leaving;
  };
  // The owner comes first, so closing a dialog returns to the window that opened it; after that
  // the search runs from the top of the z-order down.
  if (w && w->owner && usable(w->owner)) next = w->owner;
  for (auto it = s.topLevels.rbegin(); !next && it != s.topLevels.rend(); ++it)
    if (usable(*it)) next = *it;
  if (next) {
    ActivateWindow(next, WA_ACTIVE);
    return;
  }
  s.active = nullptr;
  PublishActive(nullptr);
  if (s.focus && IsDescendant(leaving, s.focus)) SetFocusInternal(nullptr);
  // Needed only here: when a successor exists, ActivateWindow tells the previously active window
  // itself.
  if (Find(leaving)) SendMessageW(leaving, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
}

}  // namespace wm

using namespace wm;

HWND SetCapture(HWND h) {
  State& s = S();
  HWND old = Find(s.capture) ? s.capture : nullptr;
  // A null or dead handle leaves the capture as it is; ReleaseCapture is the call that ends it.
  if (!Find(h)) return old;
  s.capture = h;
  if (old && old != h) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
  return old;
}

BOOL ReleaseCapture() {
  State& s = S();
  HWND old = s.capture;
  // Cleared before the notice, so a handler calling GetCapture gets null.
  s.capture = nullptr;
  if (Find(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return Find(S().capture) ? S().capture : nullptr; }

HWND SetFocus(HWND h) {
  State& s = S();
  HWND old = Find(s.focus) ? s.focus : nullptr;
  // Null takes the focus away but leaves the active window unchanged.
  if (!h) {
    SetFocusInternal(nullptr);
    return old;
  }
  WindowRec* top = FindTop(h);
  if (!top) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Activation comes first, as it may restore the focus to another control of that window; the
  // next step then moves it to h, if h survived the handlers.
  if (top->handle != s.active) ActivateWindow(top->handle, WA_ACTIVE);
  if (Find(h)) SetFocusInternal(h);
  return old;
}

HWND GetFocus() { return Find(S().focus) ? S().focus : nullptr; }
HWND GetActiveWindow() { return Find(S().active) ? S().active : nullptr; }

HWND SetActiveWindow(HWND h) {
  HWND old = GetActiveWindow();
  WindowRec* top = FindTop(h);
  if (!top) return nullptr;
  ActivateWindow(top->handle, WA_ACTIVE);
  return old;
}

// Any thread: the key poller asks which window is in front.
HWND GetForegroundWindow() {
  if (!OnUiThread()) {
    HWND h = publishedActive.load();
    return SlotAlive(h) ? h : nullptr;
  }
  return GetActiveWindow();
}

BOOL SetForegroundWindow(HWND h) {
  // A handle standing for another process's window turns into a raise request to that process.
  if (IsRemote(h)) return RaiseRemoteOnce(h);
  WindowRec* top = FindTop(h);
  if (!top) return FALSE;
  ActivateWindow(top->handle, WA_ACTIVE);
  return TRUE;
}

BOOL BringWindowToTop(HWND h) {
  if (IsRemote(h)) return RaiseRemoteOnce(h);
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A child is only raised among the windows; so is a hidden or disabled top-level window, which
  // must not become active.
  if (w->parent)
    RaiseInZOrder(h);
  else if (!(w->style & WS_DISABLED) && (w->style & WS_VISIBLE))
    ActivateWindow(h, WA_ACTIVE);
  else
    RaiseInZOrder(h);
  return TRUE;
}

SHORT GetAsyncKeyState(int vk) {
  if (vk <= 0 || vk > 255) return 0;
  // Bit 15 means held now, bit 0 pressed since the previous call. A tap between two polls gives 1,
  // then 0; the mark is shared, so a call from one thread uses it up for the others.
  int result = held[vk].load() ? 0x8000 : 0;
  if (pressedSince[vk].exchange(false)) result |= 1;
  return static_cast<SHORT>(result);
}
