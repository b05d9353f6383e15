#pragma once
// Starting and stopping the window system on one of its backends. The program calls
// PlatformStart once before its first window; tests use the headless driver (Headless.h).

#include <string>

#include "platform/types.h"

enum class BackendKind { Sdl, Headless };

// Opens the backend with a screen of width x height pixels (0 = the default 480 x 800) and
// makes the calling thread the UI thread. Returns false with a readable reason in *error
// (when given) if the backend cannot start, e.g. when no display can be opened.
bool PlatformStart(BackendKind kind, int width, int height, std::string* error);
// Destroys every remaining window, drops queues and timers and closes the backend.
void PlatformStop();
// True between a successful PlatformStart and PlatformStop.
bool PlatformRunning();
// The backend that PlatformStart opened (meaningful only while running).
BackendKind PlatformBackend();
