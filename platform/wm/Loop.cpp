// The message queue: posting and sending, retrieval in priority order (translated characters,
// posted messages, WM_QUIT, input, WM_PAINT, WM_TIMER), timers and the default procedure.

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/wm/WmInternal.h"

namespace wm {

// Built on the first call, so it does not depend on the order in which static objects of different
// files are initialised. It has no lock of its own; what other threads need lives in PostQueue or
// in atomics.
State& S() {
  static State state;
  return state;
}

// Guards PostQueue. It is not recursive, so no window procedure may run while it is held: a
// handler that posts would lock it again.
std::mutex& PostMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold PostMutex. Kept apart from State because other threads append here, through
// PostMessageW and the instance listener.
std::deque<MSG>& PostQueue() {
  static std::deque<MSG> queue;
  return queue;
}

namespace {
std::atomic<DWORD> uiThreadId{0};  // 0 while the platform is stopped
}

void SetUiThread(DWORD id) { uiThreadId = id; }
// False on every thread while the id is 0. The id is loaded once, so both tests see the same
// value.
bool OnUiThread() {
  DWORD id = uiThreadId.load();
  return id != 0 && GetCurrentThreadId() == id;
}

// Timers and message times share this clock, so due times can be compared directly with it.
uint64_t Now() {
  const BackendOps* backend = CurrentBackend();
  return backend ? backend->now() : RealClockMs();
}

namespace {

constexpr size_t kMaxPosted = 10000;

// A window filter also lets through messages for its descendants. A range of 0 to 0 means no
// range.
bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter && m.hwnd != filter && !IsDescendant(filter, m.hwnd)) return false;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

// Takes the first match and leaves skipped messages in order. Messages for destroyed windows are
// erased on the way, even when remove is false. For PostQueue the caller holds PostMutex.
bool TakeFrom(std::deque<MSG>& queue, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  for (size_t i = 0; i < queue.size();) {
    const MSG& m = queue[i];
    if (m.hwnd && !Find(m.hwnd)) {  // its window is gone
      queue.erase(queue.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    if (!Matches(m, filter, min, max)) {
      ++i;
      continue;
    }
    *out = m;
    if (remove) queue.erase(queue.begin() + static_cast<ptrdiff_t>(i));
    return true;
  }
  return false;
}

// Fetches the backend's pending events. A move not yet handled is replaced by a newer one, so
// a drag follows the pointer, not the device's sampling rate.
void PullRawInput() {
  State& s = S();
  BackendEvent e;
  while (s.backend && s.backend->poll(&e)) {
    bool move = e.type == BackendEvent::Type::pointerMove;
    // Only the newest entry can be replaced, so a move never passes a press: move, move, down,
    // move becomes move, down, move.
    if (move && !s.rawInput.empty() && s.rawInput.back().type == BackendEvent::Type::pointerMove)
      s.rawInput.back() = e;
    else
      s.rawInput.push_back(e);
  }
}

// The first window (parents before children, bottom to top) with an invalid area.
HWND FindPaint(WindowRec& w, HWND filter) {
  // A hidden window hides its whole subtree from painting.
  if (!(w.style & WS_VISIBLE)) return nullptr;
  // An invalid window outside the filter does not end the search, since the filter window may be
  // further down.
  if (w.invalid && (!filter || IsDescendant(filter, w.handle))) return w.handle;
  for (HWND c : w.children)
    if (WindowRec* cw = Find(c))
      if (HWND h = FindPaint(*cw, filter)) return h;
  return nullptr;
}

// The earliest due time wins, and on a tie the timer that was set first. The pointer leads into
// S().timers and is good only until that list changes.
Timer* DueTimer(HWND filter, uint64_t now) {
  Timer* best = nullptr;
  for (Timer& t : S().timers) {
    if (t.due > now) continue;
    if (filter && t.window != filter && !IsDescendant(filter, t.window)) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.order < best->order)) best = &t;
  }
  return best;
}

// For WM_QUIT, WM_PAINT and WM_TIMER, which are made at retrieval instead of waiting in a queue.
MSG Make(HWND h, UINT m, WPARAM w, LPARAM l) {
  State& s = S();
  return MSG{h, m, w, l, static_cast<DWORD>(Now()), s.pointer};
}

}  // namespace

uint64_t NextTimerDue() {
  uint64_t next = UINT64_MAX;
  for (const Timer& t : S().timers) next = std::min(next, t.due);
  return next;
}

void KillTimersOf(HWND h) {
  std::erase_if(S().timers, [&](const Timer& t) { return t.window == h; });
}

// Each pass tries the sources in priority order and returns the first match. Whatever may have
// filled an earlier source restarts the pass, so the order holds. Fetch::none comes back only when
// the caller does not wait or a modal loop has ended.
Fetch NextMessage(MSG* msg, HWND filter, UINT min, UINT max, MessageRemoval removal, MessageWait waiting) {
  const bool remove = removal == MessageRemoval::remove;
  const bool wait = waiting == MessageWait::sleep;
  State& s = S();
  for (;;) {
    if (!s.running) return Fetch::quit;
    // Characters come first so that a WM_CHAR directly follows the WM_KEYDOWN it was made from.
    if (TakeFrom(s.translated, msg, filter, min, max, remove)) return Fetch::message;
    bool posted = false;
    size_t raises = 0;
    {
      std::lock_guard lock(PostMutex());
      // Raise requests ignore the caller's filter, and several collapse into one HandleRaise. That
      // call runs after the lock is released because it can send messages.
      raises = std::erase_if(PostQueue(), [](const MSG& m) { return m.hwnd == nullptr && m.message == kMsgRaise; });
    }
    if (raises) {
      HandleRaise();
      continue;
    }
    {
      std::lock_guard lock(PostMutex());
      posted = TakeFrom(PostQueue(), msg, filter, min, max, remove);
    }
    if (posted) return Fetch::message;
    // Reported once no posted message matches, whatever the filter. When only peeking, the flag
    // stays set and the quit is seen again.
    if (s.quitPending) {
      *msg = Make(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
      if (remove) s.quitPending = false;
      return Fetch::quit;
    }
    if (s.input.empty()) {
      PullRawInput();
      // Stops at the first event that yields a message. Later events wait in rawInput, so pointer
      // and key state do not run ahead of what the program has handled, and waiting moves can
      // still be merged.
      while (s.input.empty() && !s.rawInput.empty()) {
        BackendEvent e = std::move(s.rawInput.front());
        // Removed before processing, as a handler called from there may fetch messages itself.
        s.rawInput.pop_front();
        ProcessBackendEvent(e);
      }
    }
    if (TakeFrom(s.input, msg, filter, min, max, remove)) return Fetch::message;
    // Processing an event can run handlers that translate keys or quit, and both rank above
    // painting and timers.
    if (!s.translated.empty() || s.quitPending) continue;
    for (HWND top : s.topLevels) {
      WindowRec* w = Find(top);
      if (!w) continue;
      // Nothing is removed for WM_PAINT: it is offered again on later fetches for as long as the
      // window stays invalid.
      if (HWND h = FindPaint(*w, filter)) {
        if (min == 0 && max == 0 ? true : (WM_PAINT >= min && WM_PAINT <= max)) {
          *msg = Make(h, WM_PAINT, 0, 0);
          return Fetch::message;
        }
      }
    }
    uint64_t now = Now();
    if (min == 0 && max == 0 ? true : (WM_TIMER >= min && WM_TIMER <= max)) {
      if (Timer* t = DueTimer(filter, now)) {
        *msg = Make(t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
        // Counted from now, not from the missed due time, so a late timer does not fire in a
        // burst: period 100, due at 1000, fetched at 1250, next at 1350.
        if (remove) t->due = now + t->period;
        return Fetch::message;
      }
    }
    // Reached only when no message is left to return, so drawing done so far gets on screen before
    // the wait.
    PresentIfDirty();
    if (!wait || ModalEnded()) return Fetch::none;
    uint64_t due = NextTimerDue();
    uint32_t timeout = INFINITE_WAIT;
    // With the next timer due at 1500 and now 1200, the wait is at most 300. The cap keeps a
    // distant due time within 32 bits.
    if (due != UINT64_MAX) timeout = due > now ? static_cast<uint32_t>(std::min<uint64_t>(due - now, 0x7FFFFFFF)) : 0;
    // A post from another thread after the checks above has woken this wait already.
    s.backend->wait(timeout);
  }
}

// Runs messages without sleeping until none is left.
void PumpUntilIdle() {
  State& s = S();
  MSG m;
  while (s.running && !s.quitPending &&
         NextMessage(&m, nullptr, 0, 0, MessageRemoval::remove, MessageWait::noSleep) == Fetch::message) {
    // The innermost modal dialog sees each message first. A key it consumes is neither translated
    // nor dispatched.
    HWND dialog = s.modalStack.empty() ? nullptr : s.modalStack.back();
    if (dialog && DialogConsumesKey(dialog, m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (s.running) PresentIfDirty();
}

}  // namespace wm

using namespace wm;

// Callable from any thread, so it uses SlotAlive and CurrentBackend rather than State. A null
// window is accepted and makes a message without a target. For a remote handle, only messages of
// the application range get through.
BOOL PostMessageW(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsRemote(h)) return SendPostRequest(message, wParam, lParam) ? TRUE : FALSE;
  const BackendOps* backend = CurrentBackend();
  if (!backend || (h && !SlotAlive(h))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lock(PostMutex());
    // The platform's bound on one thread's posted messages.
    if (PostQueue().size() >= kMaxPosted) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    PostQueue().push_back(MSG{h, message, wParam, lParam, static_cast<DWORD>(backend->now()), POINT{}});
  }
  // Woken after the message is in the queue and the lock is free, so the loop finds it at once.
  backend->wake();
  return TRUE;
}

// Calls the procedure directly on the caller's stack, past all queues. The window may be gone on
// return, so callers look it up again. A missing window gives 0, the same as a procedure that
// returns 0.
LRESULT SendMessageW(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRec* w = Find(h);
  if (!w || !w->proc) return 0;
  return w->proc(h, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  State& s = S();
  // A flag, not a queue entry: messages already posted are still delivered first, and a second
  // call replaces the exit code.
  s.quitPending = true;
  s.quitCode = exitCode;
  if (s.backend) s.backend->wake();
}

BOOL GetMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  Fetch f;
  while ((f = NextMessage(msg, window, filterMin, filterMax, MessageRemoval::remove, MessageWait::sleep)) ==
         Fetch::none) {
  }
  // On quit the message is written here again, because NextMessage leaves it unfilled when the
  // platform has stopped.
  if (f == Fetch::message) return TRUE;
  *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(S().quitCode), 0, static_cast<DWORD>(Now()), S().pointer};
  return FALSE;
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  Fetch f =
      NextMessage(msg, window, filterMin, filterMax,
                  (removeFlags & PM_REMOVE) ? MessageRemoval::remove : MessageRemoval::keep, MessageWait::noSleep);
  if (f == Fetch::none) return FALSE;
  // A pending WM_QUIT counts as a message, but a stopped platform does not, since nothing was
  // written to msg.
  if (f == Fetch::quit && !S().running) return FALSE;
  return TRUE;
}

// Only these four keys become characters here, and their key codes equal the character codes
// (Return is 13 in both). Other text arrives as text events from the backend.
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  switch (static_cast<int>(msg->wParam)) {
    case VK_BACK:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
      S().translated.push_back(MSG{msg->hwnd, WM_CHAR, msg->wParam, msg->lParam, msg->time, msg->pt});
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // The window may have been destroyed between retrieval and dispatch.
    if (msg->hwnd && !Find(msg->hwnd)) return 0;
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  State& s = S();
  if (!s.running || (h && !Find(h))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Without a window the caller's id is ignored and a fresh one is returned, which KillTimer
  // needs.
  if (!h) id = s.nextTimerId++;
  UINT period = std::max<UINT>(elapse, 10);  // the platform's minimum interval
  uint64_t due = Now() + period;
  // Setting an existing timer again restarts it in place, with a new due time and a new rank among
  // ties.
  for (Timer& t : s.timers) {
    if (t.window == h && t.id == id) {
      t.period = period;
      t.due = due;
      t.proc = proc;
      t.order = s.timerOrder++;
      return id ? id : 1;
    }
  }
  s.timers.push_back(Timer{h, id, period, due, s.timerOrder++, proc});
  // Zero would mean failure, so a timer with id 0 reports 1.
  return id ? id : 1;
}

// NextMessage makes ticks from the timer list itself, so none stays behind in a queue after the
// removal.
BOOL KillTimer(HWND h, UINT_PTR id) {
  auto& timers = S().timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == h && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

LRESULT DefWindowProcW(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRec* w = Find(h);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(h);
      return 0;
    // Draws nothing, but BeginPaint validates the area. Otherwise NextMessage would offer WM_PAINT
    // for this window without end.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Returning 0 tells the sender that the background was not erased.
      if (!w->background || !wParam) return 0;
      RECT r = ClientRectOf(*w);
      FillRect(reinterpret_cast<HDC>(wParam), &r, w->background);
      return 1;
    }
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return DefaultText(*w, message, wParam, lParam);
    case WM_MOUSEWHEEL:
      // Climbs from parent to parent until a procedure handles the wheel, and ends at the
      // top-level window.
      if (w->parent) return SendMessageW(w->parent, message, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off, so 0xF063 also matches. WM_CLOSE goes through the
      // window's own procedure, which can decline to close.
      if ((wParam & 0xFFF0) == 0xF060) SendMessageW(h, WM_CLOSE, 0, 0);  // SC_CLOSE
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC proc, HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(h, message, wParam, lParam) : 0;
}
