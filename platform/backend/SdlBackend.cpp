// The SDL backend: one resizable window titled "Pelmora" showing the screen through an XRGB
// streaming texture with vsync. SdlTranslate is the one place SDL events become the window
// system's input events.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <SDL.h>

#include "platform/backend/Backend.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int kMinWidth = 240;
constexpr int kMinHeight = 320;

struct SdlState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool shown = false;  // the window is mapped with its first picture, not blank before it
  // Without a display that waits for vertical blank, presents are spaced one refresh apart
  // here, so that the frames of a slide are seen rather than shown all within a millisecond.
  bool paced = false;
  uint64_t lastPresent = 0;
  int textureWidth = 0;
  int textureHeight = 0;
  Uint32 wakeEvent = 0;
  // Window points to screen pixels (HiDPI).
  float scaleX = 1;
  float scaleY = 1;
};

SdlState sdl;
// Set by wake until the next wait: poll may have taken the wake-up event already, together
// with the display's events, before the loop sleeps.
std::atomic<bool> woken{false};

int VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  switch (key) {
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    default: return 0;
  }
}

int Button(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// SDL counts the composition's caret in code points; the window system counts UTF-16 units.
int UnitsOfCodePoints(const std::u16string& text, int codePoints) {
  size_t i = 0;
  for (int n = 0; n < codePoints && i < text.size(); ++n)
    i += (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
  return static_cast<int>(i);
}

void UpdateScale() {
  int points = 0, pointsH = 0, pixels = 0, pixelsH = 0;
  SDL_GetWindowSize(sdl.window, &points, &pointsH);
  SDL_GetRendererOutputSize(sdl.renderer, &pixels, &pixelsH);
  sdl.scaleX = points > 0 ? static_cast<float>(pixels) / points : 1;
  sdl.scaleY = pointsH > 0 ? static_cast<float>(pixelsH) / pointsH : 1;
}

// Returns false for events the window system does not take.
bool SdlTranslate(const SDL_Event& e, BackendEvent* out) {
  SDL_Keymod mods = SDL_GetModState();
  out->shift = (mods & KMOD_SHIFT) != 0;
  out->control = (mods & KMOD_CTRL) != 0;
  switch (e.type) {
    case SDL_QUIT:
      out->type = BackendEvent::Type::Close;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        out->type = BackendEvent::Type::Close;
        return true;
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        // The renderer keeps no picture of an uncovered window: show the last one again.
        if (sdl.texture) {
          SDL_RenderClear(sdl.renderer);
          SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
          SDL_RenderPresent(sdl.renderer);
        }
        return false;
      }
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        UpdateScale();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
        out->type = BackendEvent::Type::Resize;
        out->x = w;
        out->y = h;
        return true;
      }
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out->button = Button(e.button.button);
      if (out->button < 0) return false;
      out->type = e.type == SDL_MOUSEBUTTONDOWN ? BackendEvent::Type::PointerDown : BackendEvent::Type::PointerUp;
      out->x = static_cast<int>(e.button.x * sdl.scaleX);
      out->y = static_cast<int>(e.button.y * sdl.scaleY);
      return true;
    case SDL_MOUSEMOTION:
      out->type = BackendEvent::Type::PointerMove;
      out->x = static_cast<int>(e.motion.x * sdl.scaleX);
      out->y = static_cast<int>(e.motion.y * sdl.scaleY);
      return true;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      out->type = BackendEvent::Type::Wheel;
      out->x = static_cast<int>(x * sdl.scaleX);
      out->y = static_cast<int>(y * sdl.scaleY);
      out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      return out->wheel != 0;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->key = VirtualKey(e.key.keysym.sym);
      if (out->key == 0) return false;
      out->type = e.type == SDL_KEYDOWN ? BackendEvent::Type::KeyDown : BackendEvent::Type::KeyUp;
      out->repeat = e.key.repeat != 0;
      return true;
    case SDL_TEXTINPUT:
      out->type = BackendEvent::Type::Text;
      out->text = Utf8ToWide(e.text.text);
      return !out->text.empty();
    case SDL_TEXTEDITING:
      out->type = BackendEvent::Type::Compose;
      out->text = Utf8ToWide(e.edit.text);
      out->cursor = UnitsOfCodePoints(out->text, e.edit.start);
      return true;
    case SDL_TEXTEDITING_EXT:  // a composition too long for SDL_TEXTEDITING; SDL leaves the text to us
      out->type = BackendEvent::Type::Compose;
      out->text = Utf8ToWide(e.editExt.text ? e.editExt.text : "");
      out->cursor = UnitsOfCodePoints(out->text, e.editExt.start);
      SDL_free(e.editExt.text);
      return true;
    default:
      return false;
  }
}

void Close() {
  if (sdl.texture) SDL_DestroyTexture(sdl.texture);
  if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
  if (sdl.window) SDL_DestroyWindow(sdl.window);
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  sdl = SdlState{};
  woken = false;
}

// Whether presenting through `renderer` waits for the display. A software OpenGL (Mesa's
// llvmpipe, softpipe or swrast, as under Xvfb or in a machine without a GPU driver) accepts a
// swap interval without waiting.
bool WaitsForVerticalBlank(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC)) return false;
  if (!SDL_GL_GetCurrentContext()) return true;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!name) return true;
  const std::string glRenderer = reinterpret_cast<const char*>(name);
  for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
    if (glRenderer.find(soft) != std::string::npos) return false;
  return true;
}

// Milliseconds of one refresh of the display the window is on; 60 Hz when unknown.
uint32_t RefreshInterval() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(sdl.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    return static_cast<uint32_t>(1000 / mode.refresh_rate);
  return 16;
}

bool Open(int width, int height, std::string* error) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");  // long compositions whole, not cut at 32 bytes
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    Close();
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("cannot open the display");
  sdl.window = SDL_CreateWindow("Pelmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!sdl.window) return fail("cannot create the window");
  SDL_SetWindowMinimumSize(sdl.window, kMinWidth, kMinHeight);
  sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (!sdl.renderer) return fail("cannot create the renderer");
  sdl.paced = !WaitsForVerticalBlank(sdl.renderer);
  sdl.wakeEvent = SDL_RegisterEvents(1);
  SDL_StopTextInput();
  UpdateScale();
  return true;
}

bool Poll(BackendEvent* event) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    *event = BackendEvent{};
    if (SdlTranslate(e, event)) return true;
  }
  return false;
}

void Wait(uint32_t timeoutMs) {
  if (woken.exchange(false)) return;
  if (timeoutMs == INFINITE_WAIT)
    SDL_WaitEvent(nullptr);
  else
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF)));
}

void Wake() {
  woken = true;
  SDL_Event e{};
  e.type = sdl.wakeEvent;
  SDL_PushEvent(&e);
}

uint64_t Now() { return RealClockMs(); }

void SleepFor(uint32_t ms, bool) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void Present(const PixelPlane& screen) {
  if (!sdl.renderer || screen.width <= 0 || screen.height <= 0) return;
  if (!sdl.texture || sdl.textureWidth != screen.width || sdl.textureHeight != screen.height) {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, screen.width,
                                    screen.height);
    sdl.textureWidth = screen.width;
    sdl.textureHeight = screen.height;
    if (!sdl.texture) return;
  }
  SDL_UpdateTexture(sdl.texture, nullptr, screen.pixels, screen.stride * 4);
  if (!sdl.shown) {
    SDL_ShowWindow(sdl.window);
    sdl.shown = true;
  }
  if (sdl.paced) {
    const uint64_t due = sdl.lastPresent + RefreshInterval();
    const uint64_t now = RealClockMs();
    if (now < due) std::this_thread::sleep_for(std::chrono::milliseconds(due - now));
  }
  SDL_RenderClear(sdl.renderer);
  SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
  SDL_RenderPresent(sdl.renderer);
  sdl.lastPresent = RealClockMs();
}

void SetFullScreen(bool on) {
  if (sdl.window) SDL_SetWindowFullscreen(sdl.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SetTextInput(bool on) {
  if (on)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

// SDL takes the area in window points.
void SetTextInputArea(int x, int y, int width, int height) {
  SDL_Rect area{static_cast<int>(x / sdl.scaleX), static_cast<int>(y / sdl.scaleY),
                static_cast<int>(width / sdl.scaleX), static_cast<int>(height / sdl.scaleY)};
  SDL_SetTextInputRect(&area);
}

void Raise() {
  if (!sdl.window) return;
  SDL_RestoreWindow(sdl.window);
  SDL_RaiseWindow(sdl.window);
}

void SetClipboard(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

std::string GetClipboard() {
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  SDL_free(text);
  return result;
}

void PixelSize(int* width, int* height) {
  *width = *height = 0;
  if (sdl.renderer) SDL_GetRendererOutputSize(sdl.renderer, width, height);
}

const BackendOps kSdl = {"sdl",   Open,          Close,        PixelSize, Poll,         Wait,        Wake, Now,
                         SleepFor, Present,      SetFullScreen, SetTextInput, Raise, SetClipboard, GetClipboard,
                         SetTextInputArea};

}  // namespace

const BackendOps* SdlBackend() { return &kSdl; }
