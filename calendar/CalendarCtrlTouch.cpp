// CCalendarCtrl: press, move, release and hold, the hit test, the month slide and the
// notifications to the parent.
//
// Per touch: idle -> pressed (timer 111 running) -> moving (each width/4 of travel from the
// first move point slides once) -> released (a tap if short, nothing slid and no slide started
// within 200 ms) or held (timer fired: select and report; the touch can no longer slide or tap).

#include "calendar/CalendarCtrl.h"
#include "calendar/CalendarGesture.h"
#include "gfx/DrawHelpers.h"
#include "gfx/OwnedObject.h"
#include "gfx/Surface.h"

LRESULT CCalendarCtrl::OnButtonDown(int button, int x, int y, WPARAM keyFlags) {
  buttonDown = 1;
  slid = 0;
  swipeStartX = swipeStartY = -1;
  pressTick = GetTickCount();
  pressX = x;
  pressY = y;
  SetTimer(GetHandle(), kLongPressTimerId, kLongPressDelay, nullptr);
  return CWindow::OnButtonDown(button, x, y, keyFlags);
}

void CCalendarCtrl::OnMouseMove(int x, int y, WPARAM) {
  if (swipeStartX == -1 || swipeStartY == -1 || !buttonDown) {
    swipeStartX = x;
    swipeStartY = y;
    return;
  }
  const int direction = SwipeDirection(swipeStartX, swipeStartY, x, y, GetWidth() / 4);
  if (direction == 0) return;
  Slide(direction);
  // The next move starts a new measurement, so one long drag can slide several times.
  swipeStartX = swipeStartY = -1;
  KillTimer(GetHandle(), kLongPressTimerId);
}

LRESULT CCalendarCtrl::OnButtonUp(int, int x, int y, WPARAM) {
  // A touch that a hold already ended (or that began outside the control) is no tap.
  const bool touching = buttonDown != 0;
  buttonDown = 0;
  KillTimer(GetHandle(), kLongPressTimerId);
  if (!touching || !IsTap(slid != 0, GetTickCount(), lastSlideTick, pressTick)) return 1;
  const int day = HitTest(x, y);
  if (day != 0) {
    selectedDay = day;
    Redraw();
    Notify(kTapNotification);
  }
  return 1;
}

void CCalendarCtrl::OnTimer(UINT_PTR id) {
  if (id != kLongPressTimerId) return;
  buttonDown = 0;
  KillTimer(GetHandle(), kLongPressTimerId);
  if (!slid && pressX != -1 && pressY != -1 && QuietTimeOver(GetTickCount(), lastSlideTick)) {
    const int day = HitTest(pressX, pressY);
    if (day != 0) {
      selectedDay = day;
      Redraw();
      Notify(kHoldNotification);
    }
  }
  pressX = pressY = -1;
}

int CCalendarCtrl::HitTest(int x, int y) { return Geometry().HitTest(x, y); }

void CCalendarCtrl::Slide(int direction) {
  switch (direction) {
    case kSlideNextMonth:
      NextMonth(Repaint::deferred);
      break;
    case kSlidePreviousMonth:
      PreviousMonth(Repaint::deferred);
      break;
    case kSlideNextYear:
      for (int i = 0; i < 12; ++i) NextMonth(Repaint::deferred);
      break;
    case kSlidePreviousYear:
      for (int i = 0; i < 12; ++i) PreviousMonth(Repaint::deferred);
      break;
    default:
      return;
  }
  slid = 1;
  lastSlideTick = GetTickCount();
  if (!surface) return;

  // The surface still holds the month being left; compose the new one beside it.
  COwnedBitmap oldPicture(surface->GetBitmap() ? CopyBitmap(surface->GetBitmap()) : nullptr);
  Paint(MonthPicture::keptOnly);
  COwnedBitmap newPicture(surface->GetBitmap() ? CopyBitmap(surface->GetBitmap()) : nullptr);

  if (oldPicture && newPicture) {
    CSurface frame;
    frame.BindToWindow(GetHandle(), 0x000000);
    const int frames = SlideFrameCount(animationSteps);
    // No pause between frames: each one is shown when its window DC is released, at the
    // display's rate.
    for (int i = 1; i <= frames; ++i) {
      if (!DrawSlideFrame(frame, oldPicture, newPicture, direction, i, frames)) break;
    }
  }
  Redraw();
}

bool CCalendarCtrl::DrawSlideFrame(CSurface& frame, HBITMAP oldPicture, HBITMAP newPicture, int direction, int i,
                                   int frames) {
  if (!frame.BeginDraw(SurfaceStart::cleared)) {
    frame.EndDraw(SurfaceEnd::keep);
    return false;
  }
  const SlideFrame at = SlideFrameAt(direction, i, frames, GetWidth(), GetHeight());
  frame.DrawBitmap(oldPicture, at.oldAt.x, at.oldAt.y, -1, -1, kSlideTransparentKey);
  frame.DrawBitmap(newPicture, at.newAt.x, at.newAt.y, -1, -1, kSlideTransparentKey);
  frame.Present();
  return true;
}

void CCalendarCtrl::Notify(UINT code) {
  notifyHeader.hwndFrom = GetHandle();
  notifyHeader.idFrom = 0;
  notifyHeader.code = code;
  PostMessageW(GetParent(GetHandle()), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notifyHeader));
}
