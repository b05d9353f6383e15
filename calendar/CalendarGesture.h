#pragma once
// Touch rules of the calendar: timings, the swipe decision and the slide's frame table. Pure
// functions of their arguments; the control feeds them its touch state and the tick count.

#include "platform/types.h"
#include "ui/Messages.h"

constexpr UINT_PTR kLongPressTimerId = 111;
constexpr UINT kLongPressDelay = 350;    // ms from press to hold
constexpr DWORD kQuietAfterSlide = 200;  // ms after a slide starts in which taps and holds are ignored
constexpr DWORD kLongestTap = 500;       // a release this long or longer after the press is no tap
constexpr COLORREF kSlideTransparentKey = 0x808000;

// Slide directions: months or years forwards and back.
constexpr int kSlideNextMonth = 1;
constexpr int kSlidePreviousMonth = -1;
constexpr int kSlideNextYear = 12;
constexpr int kSlidePreviousYear = -12;

// Direction of the slide a move from (startX, startY) to (x, y) asks for, or 0. The move must
// reach `threshold` along its longer axis; equal distances never slide. Left and up go forwards.
int SwipeDirection(int startX, int startY, int x, int y, int threshold);

// Tick counts wrap at 2^32; differences are taken in unsigned arithmetic.
inline bool QuietTimeOver(DWORD now, DWORD lastSlideTick) { return now - lastSlideTick > kQuietAfterSlide; }

// A release counts as a tap when nothing slid during the touch, the quiet time is over and the
// finger was down for less than the longest tap.
inline bool IsTap(bool slid, DWORD now, DWORD lastSlideTick, DWORD pressTick) {
  return !slid && QuietTimeOver(now, lastSlideTick) && now - pressTick < kLongestTap;
}

struct SlideFrame {
  POINT oldAt;  // where the month being left is drawn
  POINT newAt;  // where the month coming in is drawn
};

// Frames a slide draws: `animationSteps`, but at least one.
inline int SlideFrameCount(int animationSteps) { return animationSteps < 1 ? 1 : animationSteps; }

// Positions in frame `frame` (1..frames) of a slide in `direction` over a width × height
// control. Each frame moves by width / frames (height / frames for years), truncated.
SlideFrame SlideFrameAt(int direction, int frame, int frames, int width, int height);
