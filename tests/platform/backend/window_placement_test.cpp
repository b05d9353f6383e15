// Where the window opens: the whole screen without a window manager, else inside the work area
// with its frame, shrunk to fit; a screen too small for the default window is filled.

#include <gtest/gtest.h>

#include "platform/backend/WindowPlacement.h"

namespace {

struct PlacementCase {
  const char* name;
  PlacementRect screen;
  PlacementRect workArea;
  WindowManagerPresence manager;
  FrameExtents frame;
  PlacementKind kind;
  PlacementRect window;
};

TEST(WindowPlacement, FollowsTheScreenTheWorkAreaAndTheFrame) {
  constexpr auto absent = WindowManagerPresence::absent;
  constexpr auto present = WindowManagerPresence::present;
  const FrameExtents openbox{1, 1, 20, 5};
  const PlacementCase cases[] = {
      {"kiosk 240 x 320", {0, 0, 240, 320}, {0, 0, 240, 320}, absent, {}, PlacementKind::takeScreen, {0, 0, 240, 320}},
      {"kiosk 320 x 240", {0, 0, 320, 240}, {}, absent, {}, PlacementKind::takeScreen, {0, 0, 320, 240}},
      // A large screen without a manager: nobody could move or frame a smaller window.
      {"bare 1366 x 768", {0, 0, 1366, 768}, {}, absent, openbox, PlacementKind::takeScreen, {0, 0, 1366, 768}},
      // 768 - 25 = 743 tall, centred: x (1366 - 2 - 480) / 2 + 1, y 20.
      {"desktop 1366 x 768", {0, 0, 1366, 768}, {0, 0, 1366, 768}, present, openbox, PlacementKind::inWorkArea,
       {443, 20, 480, 743}},
      // A 30-pixel panel on top: the frame starts below it.
      {"panel on top", {0, 0, 1366, 768}, {0, 30, 1366, 738}, present, openbox, PlacementKind::inWorkArea,
       {443, 50, 480, 713}},
      // Room for the whole default window: (1080 - 25 - 800) / 2 = 127 above and below.
      {"desktop 1920 x 1080", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, present, openbox, PlacementKind::inWorkArea,
       {720, 147, 480, 800}},
      // A second screen's origin carries over.
      {"offset screen", {1920, 0, 1920, 1080}, {}, present, openbox, PlacementKind::inWorkArea, {2640, 147, 480, 800}},
      {"narrower than the default", {0, 0, 320, 480}, {0, 0, 320, 480}, present, openbox, PlacementKind::fillWorkArea,
       {1, 20, 318, 455}},
      {"too low for the least height", {0, 0, 800, 320}, {0, 0, 800, 320}, present, openbox,
       PlacementKind::fillWorkArea, {1, 20, 798, 295}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlacementInputs in;
    in.screen = c.screen;
    in.workArea = c.workArea;
    in.windowManager = c.manager;
    in.frame = c.frame;
    in.defaultWidth = 480;
    in.defaultHeight = 800;
    in.minimumWidth = 240;
    in.minimumHeight = 320;
    const WindowPlacement place = PlaceWindow(in);
    EXPECT_EQ(place.kind, c.kind);
    EXPECT_EQ(place.window.x, c.window.x);
    EXPECT_EQ(place.window.y, c.window.y);
    EXPECT_EQ(place.window.width, c.window.width);
    EXPECT_EQ(place.window.height, c.window.height);
    const PlacementRect area = c.workArea.width ? c.workArea : c.screen;
    if (c.kind != PlacementKind::takeScreen) {
      EXPECT_TRUE(FrameInside(place.window, c.frame, area));
    }
  }
}

TEST(WindowPlacement, AFrameReachingOutOfTheAreaIsNotInside) {
  const PlacementRect area{0, 0, 1366, 768};
  const FrameExtents frame{1, 1, 20, 5};
  EXPECT_TRUE(FrameInside({1, 20, 480, 743}, frame, area));
  EXPECT_FALSE(FrameInside({1, 19, 480, 743}, frame, area));   // title bar above the screen
  EXPECT_FALSE(FrameInside({1, 20, 480, 744}, frame, area));   // bottom edge below
  EXPECT_FALSE(FrameInside({0, 20, 480, 743}, frame, area));   // left edge out
  EXPECT_FALSE(FrameInside({886, 20, 480, 743}, frame, area)); // right edge out
}

}  // namespace
