#pragma once
// Internal to the drawing layer: fonts resolved to FreeType faces, text laid out with HarfBuzz,
// glyphs rasterised once per face, size and glyph and blended in the text colour.

#include <cstdint>
#include <vector>

#include "platform/gdi/objects.h"

namespace gdi {

struct SizedFace;

struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int height = 0;           // ascent + descent: the cell height
  int internalLeading = 0;  // cell height less the em
  int averageWidth = 0;
  int maxWidth = 0;
  int underlineOffset = 0;  // below the baseline
  int underlineThickness = 1;
};

struct PlacedGlyph {
  SizedFace* face;
  uint32_t glyph;
  int x;  // pen position in pixels from the start of the run
  int y;  // offset from the baseline, down positive
};

struct TextRun {
  std::vector<PlacedGlyph> glyphs;
  int width = 0;
  // carets[i] is the extent of the first i units (carets.size() = units + 1).
  std::vector<int> carets;
};

// The font a DC draws with, made on first use from its LOGFONTW.
FontImpl* ImplOf(Font* font);
const FontMetrics& MetricsOf(FontImpl* font);
// Shapes `count` units of `text`; control characters take no room.
void Shape(FontImpl* font, const char16_t* text, int count, TextRun* run);
// Blends the run with its baseline at (x, y + ascent), canvas coordinates, inside `clip`.
void Paint(const Canvas& canvas, const IRect& clip, FontImpl* font, const TextRun& run, int x, int y, uint32_t rgb);

}  // namespace gdi
