#pragma once
// Test driver of the headless backend: an in-memory screen, scripted pointer and key input, a
// virtual clock, and the screen as pixels or PNG. Every call is made on the UI thread (the thread
// that called HeadlessStart) unless it says otherwise.
//
// Time: GetTickCount reads the virtual clock. It moves only through HeadlessAdvance, through
// Sleep on the UI thread, or when a message loop on the UI thread (a modal dialog's, or the
// program's GetMessageW loop) has nothing at all to do: then the idle hook runs first, and if it
// neither queued input, posted a message, ended a dialog nor moved the clock, the clock jumps to the next due timer or
// the next Sleep deadline of another thread. With nothing due the loop waits for another thread's post, calling the
// hook again every millisecond of real time (without a hook it just waits). Sleep on any other thread waits until the
// virtual clock has passed its deadline.

#include <functional>
#include <string>

#include "platform/types.h"
#include "platform/wm/Platform.h"

// ---- start and stop ----
// Starts the window system on the headless backend with a screen of width x height and the
// virtual clock at startTick; false if the platform already runs.
bool HeadlessStart(int width, int height, DWORD startTick = 100000);
// Destroys every window, drops queued input, messages, timers, key state, the idle hook, the set
// local time and recorded shell state, and stops the platform. Safe to call when not started.
// The watchdog keeps running.
void HeadlessStop();
// Stop followed by a start with the same screen size and start tick as before.
void HeadlessReset();
// A high-density desktop for the starts that follow (until set again): the window is width x
// height points of `factor` pixels each, so the screen has factor times the pixels on each side,
// and pointer positions and resizes are given in points. 1 (the default) makes points pixels.
void HeadlessSetWindowScale(int factor);

// ---- input (queued in order; delivered by the next pump, advance or message loop) ----
// Button 0 is the left button, which is also how touch arrives; 1 right, 2 middle.
// Coordinates are window points: screen pixels unless a window scale is set.
void HeadlessPointerDown(int x, int y, int button = 0);
void HeadlessPointerMove(int x, int y);
void HeadlessPointerUp(int x, int y, int button = 0);
// HeadlessPointerDown then HeadlessPointerUp at one point with the left button.
void HeadlessTap(int x, int y);
// The wheel turned by `notches` (positive away from the user) with the pointer at (x, y).
enum class WheelModifier { none, shift };
void HeadlessWheel(int x, int y, int notches, WheelModifier modifier = WheelModifier::none);
// Key events with virtual-key codes (VK_* or 'A'..'Z', '0'..'9'); they also set the state
// GetAsyncKeyState reads, at the moment they are delivered.
void HeadlessKeyDown(int virtualKey);
void HeadlessKeyUp(int virtualKey);
// HeadlessKeyDown then HeadlessKeyUp.
void HeadlessKeyPress(int virtualKey);
// Typed or committed text: one WM_CHAR per UTF-16 unit to the focus window, as text input
// delivers it (no key messages). The text of one call is one commit: an edit inserts it as one
// change.
void HeadlessType(const char16_t* text);
// The input method's text not yet committed (dead keys, compose sequences, a phone keyboard's
// word in progress), with its caret in UTF-16 units (-1: at its end). An empty text ends the
// composition without a commit; a commit is HeadlessType.
void HeadlessCompose(const char16_t* text, int cursor = -1);
// The user resizing the program's window to width x height points: the screen gets the new size
// and every top-level window receives WM_SETTINGCHANGE with wParam 0x3002.
void HeadlessResizeScreen(int width, int height);

// ---- loop and clock ----
// Delivers queued input, posted messages, paints and timers due now, until nothing is left;
// the clock does not move. Returns early when WM_QUIT is pending.
void HeadlessPump();
// Moves the virtual clock forward by ms: at each timer due time or Sleep deadline on the way
// (in time order) the clock stops there, the timer fires or the sleeping thread runs until it
// sleeps again, and the queue is pumped; the clock ends exactly ms later (timers stop firing
// once WM_QUIT is pending).
void HeadlessAdvance(DWORD ms);
// The virtual clock (what GetTickCount returns). Any thread.
DWORD HeadlessNow();
// How many threads other than the UI thread are waiting in Sleep on the virtual clock. Any
// thread; lets a test start moving time once a worker thread has gone to sleep.
int HeadlessSleepingThreads();
// GetLocalTime returns `now` from this moment on, moving with the virtual clock; until it is set,
// GetLocalTime reads the real local time.
void HeadlessSetLocalTime(const SYSTEMTIME& now);
// Called whenever a message loop on the UI thread would wait (see above); an empty function
// removes it. The hook may queue input, advance the clock or end a dialog.
void HeadlessSetIdleHook(std::function<void()> hook);
// True when WM_QUIT is pending (PostQuitMessage was called); *exitCode gets its code.
bool HeadlessQuitPending(int* exitCode = nullptr);
// Aborts the process with a message on stderr if it is still running after `seconds` of real
// time; 0 cancels. A hung event loop then fails its test instead of blocking. Any thread.
void HeadlessSetWatchdog(unsigned seconds);

// ---- screen ----
// Composes the windows (if anything changed) and returns the screen pixel as COLORREF.
COLORREF HeadlessScreenPixel(int x, int y);
// Composes and writes the screen as a PNG file; false (with a reason on stderr) on failure.
bool HeadlessSaveScreen(const std::string& path);
// Composes and returns the screen pixels, 0x00RRGGBB, rows top-down, width pixels apart.
const uint32_t* HeadlessScreenPixels(int* width, int* height);
// How many times the screen has been presented since the start.
int HeadlessPresentCount();

// ---- recorded shell and window-system requests ----
// The state SHSipPreference last asked for (SIP_UP, SIP_DOWN, SIP_FORCEDOWN), -1 if never since
// the last start. The shell service records it on every backend: the window system keeps it
// so that the shell needs nothing of the driver but this call.
int HeadlessSipState();
void HeadlessRecordSipState(int state);
// Whether text input is on (raised by SIP_UP, lowered by SIP_DOWN/SIP_FORCEDOWN).
bool HeadlessTextInputActive();
// The field where text is being entered, last reported by the focused edit (screen pixels);
// empty if none was.
RECT HeadlessTextInputArea();
// Whether SHFullScreen last asked to hide the task bar (the program's window full screen).
bool HeadlessFullScreen();
// How many raise requests the program's window has received (another instance asking). Any
// thread.
int HeadlessRaiseCount();
