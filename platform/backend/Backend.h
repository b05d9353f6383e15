#pragma once
// The operations table every backend fills, and the input events it hands to the window
// system. Only platform/ includes this header; the headless backend's own hooks for the test
// driver are in HeadlessBackend.h.

#include <cstdint>
#include <string>

#include "platform/gdi/window_target.h"
#include "platform/types.h"

struct BackendEvent {
  enum class Type { pointerDown, pointerUp, pointerMove, wheel, keyDown, keyUp, text, compose, resize, close };
  Type type = Type::pointerMove;
  int x = 0;  // screen pixels (pointer, wheel); new size (resize: x = width, y = height)
  int y = 0;
  int button = 0;       // 0 left (and touch), 1 right, 2 middle
  int key = 0;          // virtual-key code
  bool repeat = false;  // key auto-repeat
  bool shift = false;
  bool control = false;
  int wheel = 0;  // notches, positive away from the user
  // Text: committed text (UTF-16). Compose: the input method's text not yet committed, empty
  // when the composition ends without a commit.
  std::u16string text;
  int cursor = 0;  // compose: the input method's caret in text, UTF-16 units
};

struct BackendOps {
  const char* name;
  // Opens the screen (width x height pixels) under a window title (UTF-8, may be empty); false
  // with a reason when it cannot.
  bool (*open)(int width, int height, const std::string& title, std::string* error);
  void (*close)();
  // The screen's size in pixels as opened or last resized.
  void (*pixelSize)(int* width, int* height);
  // Takes the next pending event; false when none is pending.
  bool (*poll)(BackendEvent* event);
  // Blocks the UI thread until an event arrives, wake is called, or timeoutMs passes
  // (INFINITE_WAIT for no limit).
  void (*wait)(uint32_t timeoutMs);
  // Ends a wait early. Any thread.
  void (*wake)();
  // Milliseconds of the backend's clock (64-bit, never wraps). Any thread.
  uint64_t (*now)();
  // Suspends the calling thread for ms on the backend's clock. Any thread.
  void (*sleep)(uint32_t ms, bool uiThread);
  // Shows the screen picture (vsync on sdl).
  void (*present)(const PixelPlane& screen);
  void (*setFullScreen)(bool on);
  void (*setTextInput)(bool on);
  // Restores and raises the program's window above other programs.
  void (*raise)();
  // Clipboard text (UTF-8); empty when there is none.
  void (*setClipboard)(const std::string& text);
  std::string (*getClipboard)();
  // Where text is being entered, in screen pixels, so that an on-screen keyboard or the input
  // method's candidate window leaves it uncovered.
  void (*setTextInputArea)(int x, int y, int width, int height);
};

// A backend's table from the functions its file defines beside the use, each named after its
// field (Open for open, PixelSize for pixelSize, SleepFor for sleep): the one place that says
// which function fills which field, for every backend.
#define BACKEND_OPS(backendName)                                                                              \
  BackendOps {                                                                                                \
    .name = backendName, .open = Open, .close = Close, .pixelSize = PixelSize, .poll = Poll, .wait = Wait,    \
    .wake = Wake, .now = Now, .sleep = SleepFor, .present = Present, .setFullScreen = SetFullScreen,          \
    .setTextInput = SetTextInput, .raise = Raise, .setClipboard = SetClipboard, .getClipboard = GetClipboard, \
    .setTextInputArea = SetTextInputArea,                                                                     \
  }

constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFF;

const BackendOps* SdlBackend();
const BackendOps* HeadlessBackend();

// The backend the window system runs on, or null before start. Any thread.
const BackendOps* CurrentBackend();
void SetCurrentBackend(const BackendOps* ops);
// Real monotonic milliseconds, used when no backend runs.
uint64_t RealClockMs();

// Writes 0x00RRGGBB pixels as a PNG file (SDL2_image); false with a reason in *error.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride, std::string* error);
