// A touch on the sdl backend, as SDL delivers it with its touch-to-mouse hint: a finger event
// and the mouse event SDL makes of it (device SDL_TOUCH_MOUSEID). The window system must get
// one left-button press and one release, never a second click from the finger events.

#include <cstdlib>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backend/Backend.h"

namespace {

SDL_Event Finger(Uint32 type, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = 1;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.pressure = type == SDL_FINGERUP ? 0.0f : 1.0f;
  return e;
}

SDL_Event TouchMouseButton(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.which = SDL_TOUCH_MOUSEID;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}

TEST(SdlTouch, ATouchIsOnePressAndOneReleaseOfTheLeftButton) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const BackendOps* sdl = SdlBackend();
  std::string error;
  ASSERT_TRUE(sdl->open(240, 320, "", &error)) << error;
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own events

  // In the order SDL queues them for a tap at (120, 160).
  SDL_Event touch[] = {Finger(SDL_FINGERDOWN, 0.5f, 0.5f), TouchMouseButton(SDL_MOUSEBUTTONDOWN, 120, 160),
                       Finger(SDL_FINGERUP, 0.5f, 0.5f), TouchMouseButton(SDL_MOUSEBUTTONUP, 120, 160)};
  for (SDL_Event& e : touch) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();

  std::vector<BackendEvent> buttons;
  BackendEvent e;
  // A poll may come back empty once at the end of one of SDL's poll cycles.
  for (int i = 0; i < 20; ++i) {
    if (!sdl->poll(&e)) continue;
    if (e.type == BackendEvent::Type::pointerDown || e.type == BackendEvent::Type::pointerUp) buttons.push_back(e);
  }
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].type, BackendEvent::Type::pointerDown);
  EXPECT_EQ(buttons[1].type, BackendEvent::Type::pointerUp);
  for (const BackendEvent& b : buttons) {
    EXPECT_EQ(b.button, 0);
    EXPECT_EQ(b.x, 120);
    EXPECT_EQ(b.y, 160);
  }
  sdl->close();
}

}  // namespace
