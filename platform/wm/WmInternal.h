#pragma once
// Window-system internals shared by the files of platform/wm. Everything here runs on the UI
// thread except where a comment says otherwise.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/Platform.h"
#include "platform/gdi/window_target.h"
#include "platform/wm/wm.h"

namespace wm {

// Private messages the loop handles itself (below WM_USER, unused by the platform).
constexpr UINT kMsgRaise = 0x03F1;  // another instance asked to be raised

// WM_CHAR lParam bit (reserved by the platform's documentation): more units of the same
// committed text follow, so an edit can insert the whole commit as one change.
constexpr LPARAM kCharCommitContinues = LPARAM(1) << 25;

struct ClassRec {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  std::vector<HWND> modalStack;  // running modal dialogs, innermost last

  HCURSOR cursor = nullptr;
  ATOM atom = 0;
};

struct Backing {
  std::vector<uint32_t> pixels;
  PixelPlane plane;
};

struct WindowRec {
  HWND handle = nullptr;
  std::u16string className;
  UINT classStyle = 0;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::u16string text;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // bottom to top
  RECT rect{};  // window rectangle: screen for top-level windows, parent client for children
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  // Dialog words (DWL_*), used when isDialog.
  bool isDialog = false;
  LONG_PTR msgResult = 0;
  LONG_PTR dialogProc = 0;
  LONG_PTR dialogUser = 0;
  bool dialogEnded = false;
  INT_PTR dialogResult = 0;
  // Painting.
  bool invalid = false;
  bool erase = false;
  RECT invalidRect{};  // client coordinates
  std::shared_ptr<Backing> backing;
  HWND lastFocus = nullptr;  // top-level windows: focus to give back on reactivation
  bool destroying = false;
  bool announced = false;  // owns the single-instance socket
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  uint64_t due;
  uint64_t order;
  TIMERPROC proc;
};

struct State {
  bool running = false;
  BackendKind kind = BackendKind::Headless;
  const BackendOps* backend = nullptr;
  DWORD uiThread = 0;

  std::vector<std::unique_ptr<WindowRec>> slots;
  std::map<std::u16string, ClassRec> classes;  // key: lower-case name
  ATOM nextAtom = 0xC000;
  std::vector<HWND> topLevels;  // bottom to top

  std::deque<MSG> translated;  // WM_CHAR from TranslateMessage
  std::deque<MSG> input;       // translated backend input
  std::deque<BackendEvent> rawInput;
  std::vector<Timer> timers;
  uint64_t timerOrder = 0;
  UINT_PTR nextTimerId = 0x7F00;
  bool quitPending = false;
  int quitCode = 0;

  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;

  // Pointer.
  int buttons = 0;  // bit per button
  // Implicit capture: from the first button down to the last button up, the pointer belongs to
  // the window that took the press (null: the press went to no window).
  bool pressHeld = false;
  HWND pressWindow = nullptr;
  POINT pointer{};
  struct Click {
    HWND window = nullptr;
    int button = -1;
    uint64_t time = 0;
    POINT pt{};
  } lastClick;
  bool shift = false;
  bool control = false;
  // The input method's text not yet committed, and its caret (UTF-16 units).
  std::u16string composition;
  int compositionCursor = 0;

  // Screen.
  std::shared_ptr<Backing> screenBacking;
  PixelPlane screen;  // a copy of screenBacking->plane
  bool screenDirty = true;
  int paintDepth = 0;
  struct DcRec {
    HWND window;
    std::shared_ptr<Backing> backing;
    bool fromGetDC;
  };
  std::map<HDC, DcRec> dcs;

  std::vector<HWND> modalStack;  // running modal dialogs, innermost last

  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  bool hasLocalTime = false;
  int64_t localTimeBase = 0;  // seconds*1000 of the set local time as a naive epoch
  uint64_t localTimeSetAt = 0;
};

State& S();

// Posted messages: any thread.
std::mutex& PostMutex();
std::deque<MSG>& PostQueue();
bool OnUiThread();  // any thread
void SetUiThread(DWORD threadId);  // 0 when stopped

// ---- handles ----
HWND MakeHandle(size_t slot);
WindowRec* Find(HWND window);  // null for stale, foreign or null handles
WindowRec* FindTop(HWND window);  // the top-level window of `window`
bool IsRemote(HWND window);
HWND RemoteHandle();
bool SlotAlive(HWND window);  // any thread
// The active window as other threads see it (GetForegroundWindow of the key poller).
void PublishActive(HWND window);

// ---- geometry ----
int BorderWidth(const WindowRec& w);
RECT ClientRectOf(const WindowRec& w);   // client coordinates
POINT ClientOriginOnScreen(const WindowRec& w);
POINT WindowOriginOnScreen(const WindowRec& w);
bool IsShownOnScreen(const WindowRec& w);  // it and every ancestor visible
HWND HitTest(POINT screenPoint);
bool IsDescendant(HWND ancestor, HWND window);  // or equal

// ---- painting and screen (Compositor.cpp) ----
void EnsureBacking(WindowRec& w);
void DrawFrame(WindowRec& w);
void Invalidate(WindowRec& w, const RECT* clientRect, bool erase);
void MarkScreenDirty();
void ResizeScreen(int width, int height);
void ComposeScreen();
void PresentIfDirty();

// ---- z-order, activation, focus (Windows.cpp / Input.cpp) ----
void RaiseInZOrder(HWND window);
void ActivateWindow(HWND top, WORD how);
void ActivateNextAfter(HWND leaving);
void SetFocusInternal(HWND window);

// ---- the loop (Loop.cpp) ----
// Retrieves the next message; with `wait` it sleeps until there is one. Returns false for WM_QUIT
// (left pending) or, without wait, when there is nothing.
enum class Fetch { Message, Quit, None };
// Retrieves the next message; with `wait` it sleeps until there is one. Quit is returned (and,
// with `remove`, taken) once WM_QUIT is due; None only without `wait`.
Fetch NextMessage(MSG* msg, HWND filter, UINT min, UINT max, bool remove, bool wait);
void PumpUntilIdle();
uint64_t NextTimerDue();
void KillTimersOf(HWND window);
void ResetKeyState();
void SetKeyState(int virtualKey, bool down);
uint64_t Now();
void ProcessBackendEvent(const BackendEvent& event);

// ---- dialogs (Dialogs.cpp) ----
bool DialogConsumesKey(HWND dialog, const MSG& msg);
// True when the innermost running modal dialog has ended or is gone.
bool ModalEnded();

// ---- single instance (Instance.cpp) ----
void AnnounceInstance(WindowRec& w);
void WithdrawInstance();
bool ProbeInstance();
bool SendRaiseRequest();
void HandleRaise();

bool RaiseRemoteOnce(HWND remote);

// ---- creation (Windows.cpp) ----
HWND CreateWindowRecord(DWORD exStyle, const std::u16string& className, UINT classStyle, WNDPROC proc,
                        HBRUSH background, LPCWSTR windowName, DWORD style, int x, int y, int width, int height,
                        HWND parent, HMENU menu, HINSTANCE instance, LPVOID param, bool isDialog,
                        LONG_PTR dialogProc);
BOOL PlaceWindow(HWND window, int x, int y, int width, int height, bool move, bool size, bool repaint);
LRESULT DefaultText(WindowRec& w, UINT message, WPARAM wParam, LPARAM lParam);

// ---- start and stop ----
void DestroyAllWindows();

}  // namespace wm
