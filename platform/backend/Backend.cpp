// The current backend, the real clock and PNG output.

#include <atomic>
#include <chrono>
#include <memory>

#include <SDL.h>
#include <SDL_image.h>

#include "platform/backend/Backend.h"

namespace {
// Holds a borrowed pointer, so the table must outlive its use by any thread.
std::atomic<const BackendOps*> current{nullptr};
}  // namespace

const BackendOps* CurrentBackend() { return current.load(); }
void SetCurrentBackend(const BackendOps* ops) { current = ops; }

uint64_t RealClockMs() {
  using namespace std::chrono;
  // The steady clock's epoch is unspecified, so only differences between readings mean anything.
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride, std::string* error) {
  // The surface borrows the caller's pixels, and freeing it leaves them alone. The stride counts
  // pixels of four bytes: 640 makes a pitch of 2560.
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32, stride * 4,
                                         SDL_PIXELFORMAT_RGB888),
      SDL_FreeSurface);
  if (!surface) {
    if (error) *error = SDL_GetError();
    return false;
  }
  if (IMG_SavePNG(surface.get(), path.c_str()) != 0) {
    if (error) *error = IMG_GetError();
    return false;
  }
  return true;
}
