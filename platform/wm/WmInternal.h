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

#include "platform/HandleTable.h"
#include "platform/backend/Backend.h"
#include "platform/gdi/window_target.h"
#include "platform/wm/Platform.h"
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
  HWND parent = nullptr;       // children only
  HWND owner = nullptr;        // top-level windows only
  std::vector<HWND> children;  // bottom to top
  RECT rect{};                 // window rectangle: screen for top-level windows, parent client for children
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
  BackendKind kind = BackendKind::headless;
  const BackendOps* backend = nullptr;
  DWORD uiThread = 0;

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
bool OnUiThread();                 // any thread
void SetUiThread(DWORD threadId);  // 0 when stopped

// ---- handles ----
// Every window record, by its handle.
HandleTable<WindowRec>& WindowTable();
WindowRec* Find(HWND window);     // null for stale, foreign or null handles
WindowRec* FindTop(HWND window);  // the top-level window of `window`
bool IsRemote(HWND window);
HWND RemoteHandle();
bool SlotAlive(HWND window);  // any thread
// The active window as other threads see it (GetForegroundWindow of the key poller).
void PublishActive(HWND window);

// ---- geometry ----
int BorderWidth(const WindowRec& w);
RECT ClientRectOf(const WindowRec& w);  // client coordinates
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
enum class Fetch { message, quit, none };
// Whether NextMessage takes the message it returns off its queue, and whether it sleeps until
// there is one.
enum class MessageRemoval { remove, keep };
enum class MessageWait { sleep, noSleep };
// Retrieves the next message; with MessageWait::sleep it sleeps until there is one. quit is
// returned (and, with MessageRemoval::remove, taken) once WM_QUIT is due; none only without
// sleeping.
Fetch NextMessage(MSG* msg, HWND filter, UINT min, UINT max, MessageRemoval removal, MessageWait waiting);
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
// Whether a top-level window of this class and title is the program's main window, by the
// identity the program registered.
bool IsInstanceWindow(const std::u16string& className, const std::u16string& title);
void AnnounceInstance(WindowRec& w);
void WithdrawInstance();
bool ProbeInstance();
bool SendRaiseRequest();
// Posts a message of the application range to the other instance's main window.
bool SendPostRequest(UINT message, WPARAM wParam, LPARAM lParam);
void HandleRaise();

bool RaiseRemoteOnce(HWND remote);

// ---- creation (Windows.cpp) ----
// Everything a window record is made from: CreateWindowExW's arguments with its class resolved,
// and for a dialog its dialog procedure.
struct WindowRecordParams {
  DWORD exStyle = 0;
  std::u16string className;
  UINT classStyle = 0;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
  LPCWSTR windowName = nullptr;
  DWORD style = 0;
  int x = 0, y = 0, width = 0, height = 0;  // CW_USEDEFAULT allowed as CreateWindowExW allows it
  HWND parent = nullptr;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LPVOID param = nullptr;  // lpCreateParams
  bool isDialog = false;
  LONG_PTR dialogProc = 0;
};
// Creates the record and sends the creation messages; used for dialogs too.
HWND CreateWindowRecord(WindowRecordParams params);
// Moves and sizes the window; whether a new size repaints it all.
enum class Repaint { yes, no };
BOOL PlaceWindow(HWND window, int x, int y, int width, int height, Repaint repaint);
LRESULT DefaultText(WindowRec& w, UINT message, WPARAM wParam, LPARAM lParam);

// ---- start and stop ----
void DestroyAllWindows();

}  // namespace wm
