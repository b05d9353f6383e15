#include "bench/FrameCounter.h"

#include <dlfcn.h>

namespace {

int framesPresented = 0;

}  // namespace

int PresentedFrames() { return framesPresented; }

// These definitions in the executable stand before the SDL library's, which they call: the
// renderer's present (OpenGL) and the window surface's (no GPU).
extern "C" void SDL_RenderPresent(void* renderer) {
  using Present = void (*)(void*);
  static const Present present = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  ++framesPresented;
  if (present) present(renderer);
}

extern "C" int SDL_UpdateWindowSurface(void* window) {
  using Update = int (*)(void*);
  static const Update update = reinterpret_cast<Update>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
  ++framesPresented;
  return update ? update(window) : -1;
}
