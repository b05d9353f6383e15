// The SDL backend: one resizable, high-density window, titled as the program's identity says. The
// screen picture is shown through the window's own surface (no OpenGL) or through an XRGB
// streaming texture of an accelerated renderer with vsync, as chosen at start (Presentation.h).
// SdlTranslate is the one place SDL events become the window system's input events.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/backend/Backend.h"
#include "platform/backend/Presentation.h"
#include "platform/backend/WindowPlacement.h"
#include "platform/backend/WindowScale.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int kMinWidth = 240;
constexpr int kMinHeight = 320;
// A frame a window manager commonly draws, until it tells the real one.
constexpr FrameExtents kLikelyFrame{4, 4, 32, 4};

struct SdlState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;  // null when presenting through the window surface
  SDL_Texture* texture = nullptr;
  bool shown = false;  // the window is mapped with its first picture, not blank before it
  // Without a display that waits for vertical blank, presents are spaced one refresh apart
  // here, so that the frames of a slide are seen rather than shown all within a millisecond.
  bool paced = false;
  // The loop has waited once: presents before that are the start-up's, which nobody needs to
  // see one by one, and only the last of them is the first frame.
  bool started = false;
  uint64_t lastPresent = 0;
  int textureWidth = 0;
  int textureHeight = 0;
  Uint32 wakeEvent = 0;
  WindowScale scale;
  // Inside the work area: moved once when the window manager has told its frame.
  bool placementSettled = true;
  PlacementInputs placementInputs;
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
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_END:
      return VK_END;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    default:
      return 0;
  }
}

int Button(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

// The drawable's size in pixels: the screen of the window system.
void PixelSize(int* width, int* height) {
  *width = *height = 0;
  if (sdl.renderer)
    SDL_GetRendererOutputSize(sdl.renderer, width, height);
  else if (sdl.window)
    SDL_GetWindowSizeInPixels(sdl.window, width, height);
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
  PixelSize(&pixels, &pixelsH);
  sdl.scale = WindowScale::Of(points, pointsH, pixels, pixelsH);
}

// Shows the picture last copied in: at each present, and again for an uncovered window that
// kept none.
void ShowLastPicture() {
  if (sdl.renderer) {
    if (!sdl.texture) return;
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
  } else if (sdl.shown) {
    SDL_UpdateWindowSurface(sdl.window);
  }
}

// Returns false for events the window system does not take.
bool SdlTranslate(const SDL_Event& e, BackendEvent* out) {
  SDL_Keymod mods = SDL_GetModState();
  out->shift = (mods & KMOD_SHIFT) != 0;
  out->control = (mods & KMOD_CTRL) != 0;
  switch (e.type) {
    case SDL_QUIT:
      out->type = BackendEvent::Type::close;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        out->type = BackendEvent::Type::close;
        return true;
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        ShowLastPicture();
        return false;
      }
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        UpdateScale();
        int w = 0, h = 0;
        PixelSize(&w, &h);
        out->type = BackendEvent::Type::resize;
        out->x = w;
        out->y = h;
        return true;
      }
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out->button = Button(e.button.button);
      if (out->button < 0) return false;
      out->type = e.type == SDL_MOUSEBUTTONDOWN ? BackendEvent::Type::pointerDown : BackendEvent::Type::pointerUp;
      out->x = sdl.scale.PixelX(e.button.x);
      out->y = sdl.scale.PixelY(e.button.y);
      return true;
    case SDL_MOUSEMOTION:
      out->type = BackendEvent::Type::pointerMove;
      out->x = sdl.scale.PixelX(e.motion.x);
      out->y = sdl.scale.PixelY(e.motion.y);
      return true;
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      out->type = BackendEvent::Type::wheel;
      out->x = sdl.scale.PixelX(x);
      out->y = sdl.scale.PixelY(y);
      out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      return out->wheel != 0;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->key = VirtualKey(e.key.keysym.sym);
      if (out->key == 0) return false;
      out->type = e.type == SDL_KEYDOWN ? BackendEvent::Type::keyDown : BackendEvent::Type::keyUp;
      out->repeat = e.key.repeat != 0;
      return true;
    case SDL_TEXTINPUT:
      out->type = BackendEvent::Type::text;
      out->text = Utf8ToWide(e.text.text);
      return !out->text.empty();
    case SDL_TEXTEDITING:
      out->type = BackendEvent::Type::compose;
      out->text = Utf8ToWide(e.edit.text);
      out->cursor = UnitsOfCodePoints(out->text, e.edit.start);
      return true;
    case SDL_TEXTEDITING_EXT:  // a composition too long for SDL_TEXTEDITING; SDL leaves the text to us
      out->type = BackendEvent::Type::compose;
      out->text = Utf8ToWide(e.editExt.text ? e.editExt.text : "");
      out->cursor = UnitsOfCodePoints(out->text, e.editExt.start);
      SDL_free(e.editExt.text);
      return true;
    default:
      return false;
  }
}

void CloseRenderer() {
  if (sdl.texture) SDL_DestroyTexture(sdl.texture);
  if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
  sdl.texture = nullptr;
  sdl.renderer = nullptr;
  sdl.textureWidth = sdl.textureHeight = 0;
}

void Close() {
  CloseRenderer();
  if (sdl.window) SDL_DestroyWindow(sdl.window);
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  sdl = SdlState{};
  woken = false;
}

// Whether a GPU render node can be opened; without one, OpenGL can only be a software one.
bool HasRenderNode() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
    const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

// GL_RENDERER of the renderer's context; empty when the renderer is not OpenGL.
std::string GlRendererName() {
  SDL_RendererInfo info{};
  if (!sdl.renderer || SDL_GetRendererInfo(sdl.renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0 ||
      !SDL_GL_GetCurrentContext())
    return {};
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// Whether presenting through the renderer waits for the display. A software OpenGL accepts a
// swap interval without waiting.
bool WaitsForVerticalBlank() {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(sdl.renderer, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC)) return false;
  return !IsSoftwareOpenGl(GlRendererName());
}

// Milliseconds of one refresh of the display the window is on; 60 Hz when unknown.
uint32_t RefreshInterval() {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(sdl.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    return static_cast<uint32_t>(1000 / mode.refresh_rate);
  return 16;
}

bool OpenRenderer() {
  sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  return sdl.renderer != nullptr;
}

// SDL's last error in brackets, or nothing when it gave none.
std::string SdlReason() {
  const std::string error = SDL_GetError();
  return error.empty() ? "" : " (" + error + ")";
}

// Settles the presentation path on the open window: the renderer is made when the choice needs
// the OpenGL driver's name or falls on it, and kept only if it is used.
PresentationChoice OpenPresentation() {
  PresentationInputs inputs;
  inputs.request = CurrentPresentationRequest();
  inputs.requestedBy = PresentationRequestedBy();
  inputs.renderNode = HasRenderNode();
  PresentationChoice choice =
      ChoosePresentation(inputs, [] { return OpenRenderer() ? GlRendererName() : std::string(); });
  if (choice.path == PresentationPath::renderer && !sdl.renderer && !OpenRenderer()) {
    choice.reason += "; no renderer can be made" + SdlReason() + ", so the window surface";
    choice.path = PresentationPath::windowSurface;
  }
  if (choice.path == PresentationPath::windowSurface) {
    CloseRenderer();
    // Wayland and KMS/DRM have no window surface of their own in SDL 2.
    if (!SDL_GetWindowSurface(sdl.window)) {
      choice.reason += "; the video driver has no window surface" + SdlReason() + ", so the renderer";
      choice.path = PresentationPath::renderer;
      OpenRenderer();
    }
  }
  return choice;
}

// EWMH: a window manager names its check window on the root, and the check window names itself.
bool X11WindowManagerRuns() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  auto checkWindowOf = [&](Window w) -> Window {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = None;
    if (check != None &&
        XGetWindowProperty(display, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
      found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return found;
  };
  // A check window left behind by a window manager that ended names nothing, or is gone.
  auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window child = checkWindowOf(DefaultRootWindow(display));
  const bool runs = child != None && checkWindowOf(child) == child;
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return runs;
}

WindowManagerPresence WindowManagerOfDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return WindowManagerPresence::absent;
  if (std::strcmp(driver, "x11") == 0)
    return X11WindowManagerRuns() ? WindowManagerPresence::present : WindowManagerPresence::absent;
  // A Wayland compositor always manages its windows; KMS/DRM has no manager.
  if (std::strcmp(driver, "wayland") == 0) return WindowManagerPresence::present;
  return WindowManagerPresence::absent;
}

PlacementRect FromSdl(const SDL_Rect& r) { return PlacementRect{r.x, r.y, r.w, r.h}; }

// Where the window of `width` x `height` opens on the first display.
PlacementInputs PlacementOnDisplay(int width, int height) {
  PlacementInputs in;
  SDL_Rect bounds{0, 0, width, height};
  // Drivers without a screen (dummy, offscreen) make one of the size asked for.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool realScreen = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0 ||
                                     std::strcmp(driver, "kmsdrm") == 0);
  if (realScreen) SDL_GetDisplayBounds(0, &bounds);
  SDL_Rect usable = bounds;
  // _NET_WORKAREA on X; the whole output on Wayland.
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = bounds;
  in.screen = FromSdl(bounds);
  in.workArea = FromSdl(usable);
  in.windowManager = WindowManagerOfDriver();
  // A Wayland window cannot place itself; it only has to fit the compositor's output.
  in.frame = driver && std::strcmp(driver, "wayland") == 0 ? FrameExtents{} : kLikelyFrame;
  in.defaultWidth = width;
  in.defaultHeight = height;
  in.minimumWidth = kMinWidth;
  in.minimumHeight = kMinHeight;
  return in;
}

// Once the window manager has told the frame it drew, a window whose frame reaches out of the
// work area is placed again with that frame.
void SettlePlacement() {
  if (sdl.placementSettled || !sdl.shown) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(sdl.window, &top, &left, &bottom, &right) != 0) {
    sdl.placementSettled = true;  // the driver cannot say
    return;
  }
  if (top <= 0) return;  // not told yet
  sdl.placementSettled = true;
  PlacementInputs in = sdl.placementInputs;
  in.frame = FrameExtents{left, right, top, bottom};
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(sdl.window, &x, &y);
  SDL_GetWindowSize(sdl.window, &w, &h);
  if (FrameInside(PlacementRect{x, y, w, h}, in.frame, in.workArea)) return;
  const WindowPlacement place = PlaceWindow(in);
  if (place.kind != PlacementKind::inWorkArea) return;
  if (w != place.window.width || h != place.window.height)
    SDL_SetWindowSize(sdl.window, place.window.width, place.window.height);
  SDL_SetWindowPosition(sdl.window, place.window.x, place.window.y);
}

bool Open(int width, int height, const std::string& title, std::string* error) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A window surface must not be a texture of an OpenGL renderer that SDL makes behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");  // long compositions whole, not cut at 32 bytes
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    Close();
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail("cannot open the display");
  // The size is in the desktop's units; on a high-density desktop the drawable has more pixels.
  sdl.placementInputs = PlacementOnDisplay(width, height);
  const WindowPlacement place = PlaceWindow(sdl.placementInputs);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (place.kind == PlacementKind::takeScreen) flags |= SDL_WINDOW_BORDERLESS;
  if (place.kind == PlacementKind::fillWorkArea) flags |= SDL_WINDOW_MAXIMIZED;
  sdl.window = SDL_CreateWindow(title.c_str(), place.window.x, place.window.y, place.window.width,
                                place.window.height, flags);
  if (!sdl.window) return fail("cannot create the window");
  sdl.placementSettled = place.kind != PlacementKind::inWorkArea;
  // A screen smaller than the least size the layout is made for still gets the whole screen.
  SDL_SetWindowMinimumSize(sdl.window, std::min(kMinWidth, place.window.width),
                           std::min(kMinHeight, place.window.height));
  const PresentationChoice choice = OpenPresentation();
  if (choice.path == PresentationPath::renderer && !sdl.renderer) return fail("cannot create the renderer");
  SetCurrentPresentation(choice);
  sdl.paced = !sdl.renderer || !WaitsForVerticalBlank();
  sdl.wakeEvent = SDL_RegisterEvents(1);
  SDL_StopTextInput();
  UpdateScale();
  return true;
}

bool Poll(BackendEvent* event) {
  SDL_Event e;
  SettlePlacement();
  while (SDL_PollEvent(&e)) {
    *event = BackendEvent{};
    if (SdlTranslate(e, event)) return true;
  }
  return false;
}

void Wait(uint32_t timeoutMs) {
  sdl.started = true;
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

// Puts the picture into the renderer's texture, made again when the size changed.
bool CopyToTexture(const PixelPlane& screen) {
  if (!sdl.texture || sdl.textureWidth != screen.width || sdl.textureHeight != screen.height) {
    if (sdl.texture) SDL_DestroyTexture(sdl.texture);
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, screen.width,
                                    screen.height);
    sdl.textureWidth = screen.width;
    sdl.textureHeight = screen.height;
    if (!sdl.texture) return false;
  }
  return SDL_UpdateTexture(sdl.texture, nullptr, screen.pixels, screen.stride * 4) == 0;
}

// Puts the picture into the window surface; during a resize the two may differ for a moment,
// and the part they share is copied.
bool CopyToWindowSurface(const PixelPlane& screen) {
  SDL_Surface* target = SDL_GetWindowSurface(sdl.window);  // made again after a resize
  if (!target) return false;
  const int width = std::min(screen.width, target->w);
  const int height = std::min(screen.height, target->h);
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
  const int converted = SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, screen.pixels, screen.stride * 4,
                                          target->format->format, target->pixels, target->pitch);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  return converted == 0;
}

void Present(const PixelPlane& screen) {
  if (!sdl.window || screen.width <= 0 || screen.height <= 0) return;
  if (!(sdl.renderer ? CopyToTexture(screen) : CopyToWindowSurface(screen))) return;
  if (!sdl.shown) {
    SDL_ShowWindow(sdl.window);
    sdl.shown = true;
  }
  if (sdl.paced && sdl.started) {
    const uint64_t due = sdl.lastPresent + RefreshInterval();
    const uint64_t now = RealClockMs();
    if (now < due) std::this_thread::sleep_for(std::chrono::milliseconds(due - now));
  }
  ShowLastPicture();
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
  SDL_Rect area{sdl.scale.PointX(x), sdl.scale.PointY(y), sdl.scale.PointX(width), sdl.scale.PointY(height)};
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

const BackendOps kSdl = BACKEND_OPS("sdl");

}  // namespace

const BackendOps* SdlBackend() { return &kSdl; }
