#pragma once
// Internal to the drawing layer: the first frame of a GIF file as straight-alpha ARGB pixels.
// Written here because SDL2_image 2.6's GIF reader writes out of bounds on crafted files.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi {

struct ArgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top-down
};

// False for anything that is not a complete first frame; `maxPixels` bounds the picture.
bool DecodeGif(const uint8_t* data, size_t size, int64_t maxPixels, ArgbPicture* out);

}  // namespace gdi
