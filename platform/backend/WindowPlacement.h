#pragma once
// Where the program's window opens. A kiosk without a window manager, and a screen too small
// for the default window, give the window the whole screen; under a window manager the
// default window and its frame lie inside the work area (the part panels leave free), so the
// title bar can be reached.

struct PlacementRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The frame a window manager draws around the window (title bar on top).
struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

enum class WindowManagerPresence { absent, present };

// How the window is to be opened.
enum class PlacementKind {
  takeScreen,   // the window is the screen, at its origin; no frame
  fillWorkArea, // maximised: the screen is too small for the default window
  inWorkArea,   // the default window, shrunk where needed, centred in the work area
};

struct WindowPlacement {
  PlacementKind kind = PlacementKind::takeScreen;
  PlacementRect window;  // the client area, in the display's units
};

struct PlacementInputs {
  PlacementRect screen;
  PlacementRect workArea;  // empty: the whole screen
  WindowManagerPresence windowManager = WindowManagerPresence::absent;
  FrameExtents frame;     // as the window manager reports it, or an estimate before it did
  int defaultWidth = 0;
  int defaultHeight = 0;
  int minimumWidth = 0;   // smaller than this the default window is not worth keeping
  int minimumHeight = 0;
};

WindowPlacement PlaceWindow(const PlacementInputs& in);

// Whether the frame around `window` lies inside `area`.
bool FrameInside(const PlacementRect& window, const FrameExtents& frame, const PlacementRect& area);
