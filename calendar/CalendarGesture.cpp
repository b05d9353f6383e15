/*
 * Decides whether a drag asks for a slide, and places the two month pictures for each frame of it.
 */
#include "calendar/CalendarGesture.h"

#include <cstdlib>

int SwipeDirection(int startX, int startY, int x, int y, int threshold) {
  const int dx = std::abs(x - startX);
  const int dy = std::abs(y - startY);
  if (dx > dy && dx >= threshold) return x < startX ? kSlideNextMonth : kSlidePreviousMonth;
  if (dy > dx && dy >= threshold) return y < startY ? kSlideNextYear : kSlidePreviousYear;
  return 0;
}

SlideFrame SlideFrameAt(int direction, int frame, int frames, int width, int height) {
  // Needs frames of at least 1, which SlideFrameCount ensures. Truncation can stop short: width
  // 240 in 7 frames moves 34 each, 238 in all.
  const int sx = width / frames;
  const int sy = height / frames;
  switch (direction) {
    case kSlideNextMonth:
      return {{-frame * sx, 0}, {-frame * sx + width, 0}};
    case kSlidePreviousMonth:
      return {{frame * sx, 0}, {frame * sx - width, 0}};
    case kSlideNextYear:
      return {{0, -frame * sy}, {0, -frame * sy + height}};
    case kSlidePreviousYear:
      return {{0, frame * sy}, {0, frame * sy - height}};
    default:
      return {{0, 0}, {0, 0}};
  }
}
