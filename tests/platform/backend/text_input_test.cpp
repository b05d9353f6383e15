// The sdl backend's translation of text input on SDL's dummy driver: committed text, the input
// method's composition (short and extended) with its caret counted in UTF-16 units, and the
// end of a composition.

#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backend/Backend.h"

namespace {

SDL_Event Editing(const char* text, int start) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
  e.edit.start = start;
  return e;
}

SDL_Event EditingExt(const char* text, int start) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING_EXT;
  e.editExt.text = SDL_strdup(text);  // the receiver frees it
  e.editExt.start = start;
  return e;
}

SDL_Event Input(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

// The next text event the backend hands on, skipping the window's own events. A poll may come
// back empty once at the end of one of SDL's poll cycles with the event still queued.
bool NextTextEvent(const BackendOps* sdl, BackendEvent* out) {
  for (int i = 0; i < 100; ++i) {
    if (!sdl->poll(out)) continue;
    if (out->type == BackendEvent::Type::text || out->type == BackendEvent::Type::compose) return true;
  }
  return false;
}

TEST(SdlTextInput, CommitsAndCompositionsBecomeTextAndComposeEvents) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const BackendOps* sdl = SdlBackend();
  std::string error;
  ASSERT_TRUE(sdl->open(240, 320, "", &error)) << error;
  sdl->setTextInput(true);
  ASSERT_NE(sdl->setTextInputArea, nullptr);
  sdl->setTextInputArea(2, 5, 236, 32);

  const std::string longText = "Donaudampfschifffahrtsgesellschaftskapit\xC3\xA4n";  // over 32 bytes
  struct Case {
    const char* name;
    SDL_Event event;
    BackendEvent::Type type;
    std::u16string text;
    int cursor;
  } cases[] = {
      {"a commit", Input("Z\xC3\xBCrich"), BackendEvent::Type::text, u"Z\u00FCrich", 0},
      {"a dead key's accent", Editing("\xC2\xA8", 1), BackendEvent::Type::compose, u"\u00A8", 1},
      // SDL counts the caret in code points: after "a" and the emoji is 3 UTF-16 units.
      {"the caret after a pair", Editing("a\xF0\x9F\x98\x80\xC3\xBC", 2), BackendEvent::Type::compose,
       u"a\U0001F600\u00FC", 3},
      {"the caret past the end is the end", Editing("ab", 9), BackendEvent::Type::compose, u"ab", 2},
      {"an extended composition", EditingExt(longText.c_str(), 41), BackendEvent::Type::compose,
       u"Donaudampfschifffahrtsgesellschaftskapit\u00E4n", 41},
      {"the end of a composition", Editing("", 0), BackendEvent::Type::compose, u"", 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SDL_PushEvent(&c.event), 1) << SDL_GetError();
    BackendEvent e;
    ASSERT_TRUE(NextTextEvent(sdl, &e));
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.text, c.text);
    if (c.type == BackendEvent::Type::compose) {
      EXPECT_EQ(e.cursor, c.cursor);
    }
  }
  sdl->setTextInput(false);
  sdl->close();
}

}  // namespace
