#pragma once
// Internal to the drawing layer: a shaped run's cached glyphs blended onto a canvas.

#include <cstdint>

#include "platform/gdi/font_choice.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/shaping.h"

namespace gdi {

// Blends the run with its baseline at (x, y + ascent), canvas coordinates, inside `clip`.
void Paint(const Canvas& canvas, const IRect& clip, FontImpl* font, const TextRun& run, int x, int y, uint32_t rgb);

}  // namespace gdi
