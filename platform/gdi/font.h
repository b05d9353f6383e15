#pragma once
// Internal to the drawing layer: what the text calls use of fonts. Sections, one file pair each:
//   font_choice  LOGFONTW -> fontconfig's main and fallback faces, metrics
//   shaping      text -> glyphs of the faces that hold them (HarfBuzz), carets
//   glyph_cache  FreeType faces and sizes, glyphs rasterised once per face, size and glyph
//   text_paint   a shaped run blended onto a canvas in the text colour

#include "platform/gdi/font_choice.h"
#include "platform/gdi/glyph_cache.h"
#include "platform/gdi/shaping.h"
#include "platform/gdi/text_paint.h"
