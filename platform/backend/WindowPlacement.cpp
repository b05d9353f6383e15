/*
 * Picks the window's client rectangle by trying three cases in order: no window manager, too
 * little room, then the default size centred. Sizes are worked out inside the frame, so its left
 * and top are added back to the position.
 */
#include "platform/backend/WindowPlacement.h"

#include <algorithm>

WindowPlacement PlaceWindow(const PlacementInputs& in) {
  WindowPlacement result;
  if (in.windowManager == WindowManagerPresence::absent) {
    result.kind = PlacementKind::takeScreen;
    result.window = in.screen;
    return result;
  }
  const PlacementRect area = in.workArea.width > 0 && in.workArea.height > 0 ? in.workArea : in.screen;
  // The room inside the frame.
  const int roomWidth = area.width - in.frame.left - in.frame.right;
  const int roomHeight = area.height - in.frame.top - in.frame.bottom;
  // Height is not compared with the default: a low screen only shrinks the window, down to
  // minimumHeight.
  if (in.screen.width < in.defaultWidth || roomWidth < in.minimumWidth || roomHeight < in.minimumHeight) {
    // A frame around a window as big as the screen would put the title bar off it.
    result.kind = PlacementKind::fillWorkArea;
    // Keeps the size positive even when the frame is larger than the area.
    result.window = PlacementRect{area.x + in.frame.left, area.y + in.frame.top, std::max(1, roomWidth),
                                  std::max(1, roomHeight)};
    return result;
  }
  result.kind = PlacementKind::inWorkArea;
  const int width = std::min(in.defaultWidth, roomWidth);
  const int height = std::min(in.defaultHeight, roomHeight);
  // With area.x 0, width 1000, side frames of 5 and default width 800, x is 5 + (990 - 800) / 2 =
  // 100.
  result.window = PlacementRect{area.x + in.frame.left + (roomWidth - width) / 2,
                                area.y + in.frame.top + (roomHeight - height) / 2, width, height};
  return result;
}

bool FrameInside(const PlacementRect& window, const FrameExtents& frame, const PlacementRect& area) {
  // A frame that just touches the area's edges counts as inside.
  return window.x - frame.left >= area.x && window.y - frame.top >= area.y &&
         window.x + window.width + frame.right <= area.x + area.width &&
         window.y + window.height + frame.bottom <= area.y + area.height;
}
