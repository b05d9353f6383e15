// LoadIconW of the program's own icon resources, decoded once per picture and scale.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/gdi/objects.h"
#include "platform/res/icons.h"

using namespace gdi;

namespace {

constexpr int kProgramIcon = 104;
constexpr int kLargestIconScale = 4;  // the largest platform/res rasterises

struct Decoded {
  int size = 0;
  std::vector<uint32_t> argb;
};

const Decoded* DecodedIcon(int id, int scale) {
  static auto* cache = new std::map<std::pair<int, int>, Decoded>;  // lives as long as the process
  auto key = std::make_pair(id, scale);
  auto it = cache->find(key);
  if (it != cache->end()) return it->second.argb.empty() ? nullptr : &it->second;
  // The entry goes in before anything can fail, so a failed lookup or decode leaves an empty one
  // and later calls return null without trying again.
  Decoded& d = (*cache)[key];
  const IconResource* res = FindIconResource(id, scale);
  if (!res) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(res->png, static_cast<int>(res->bytes));
  SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
  SDL_Surface* argb = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  if (loaded) SDL_FreeSurface(loaded);
  if (!argb) return nullptr;
  d.size = argb->w;
  d.argb.resize(static_cast<size_t>(argb->w) * argb->h);
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(&d.argb[static_cast<size_t>(y) * argb->w], static_cast<uint8_t*>(argb->pixels) + y * argb->pitch,
                static_cast<size_t>(argb->w) * 4);
  SDL_FreeSurface(argb);
  return &d;
}

}  // namespace

// The pictures grow with the screen's upright size as the program's layout does (240 pixels: 1x,
// 480: 2x, 720: 3x), in whole steps: a picture drawn between two sizes would blur.
HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  int id = kProgramIcon;
  if (name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
  }
  const SIZE screen = ScreenSize();
  const int scale = std::clamp(std::min(screen.cx, screen.cy) / 240, 1, kLargestIconScale);
  const Decoded* d = DecodedIcon(id, scale);
  if (!d) return nullptr;
  return CreateIconFromArgb(d->size, static_cast<int>(d->argb.size()) / d->size, d->argb.data());
}
