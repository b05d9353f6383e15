#pragma once
// The program's icon resources: PNG pictures rasterised at build time from resources/icons/*.svg
// at 1x to 4x. Internal to platform/ (LoadIconW decodes them).

#include <cstddef>

struct IconResource {
  int id;
  int scale;  // 1 to 4
  int size;   // pixels on a side
  const unsigned char* png;
  size_t bytes;
};

// Null when there is no such icon at that scale.
const IconResource* FindIconResource(int id, int scale);
