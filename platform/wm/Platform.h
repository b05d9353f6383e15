#pragma once
// Starting and stopping the window system on one of its backends. The program calls
// PlatformStart once before its first window; tests use the headless driver (Headless.h).

#include <string>

#include "platform/types.h"

enum class BackendKind { sdl, headless };

// Opens the backend with a screen of width x height pixels (0 = the default 480 x 800) and
// makes the calling thread the UI thread. Returns false with a readable reason in *error
// (when given) if the backend cannot start, e.g. when no display can be opened.
bool PlatformStart(BackendKind kind, int width, int height, std::string* error);
// The program's identity; the window system names nothing of the program itself. The program's
// main window is the top-level window of class windowClass (compared without case) and title
// windowTitle: at its creation it claims the single-instance socket
// $XDG_RUNTIME_DIR/<name>/instance, and FindWindowW of that class and title in another process
// reaches it there. windowTitle also titles the backend's window; name prefixes the lines the
// window system writes on stderr.
struct PlatformIdentity {
  std::u16string windowClass;
  std::u16string windowTitle;
  std::string name;  // a file name: letters, digits, '.', '_' and '-', not starting with '.'
};
// Takes the identity for the rest of the process; call before PlatformStart. False, keeping the
// one before, when a field is empty or name is no safe file name. Without an identity there is
// no single-instance behaviour.
bool PlatformSetIdentity(const PlatformIdentity& identity);
// The identity set last; every field empty before the first.
const PlatformIdentity& PlatformGetIdentity();

// Destroys every remaining window, drops queues and timers and closes the backend.
void PlatformStop();
// True between a successful PlatformStart and PlatformStop.
bool PlatformRunning();
// The backend that PlatformStart opened (meaningful only while running).
BackendKind PlatformBackend();
