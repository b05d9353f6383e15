#pragma once
// Internal to the drawing layer: a LOGFONTW resolved through fontconfig to its main face and the
// faces to fall back on for missing characters, with the metrics the text calls report.

#include <cstdint>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "platform/gdi/glyph_cache.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/shaping.h"

namespace gdi {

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

// How a character asks to be shown: emoji (U+1F382, or any character before U+FE0F) prefer a
// colour face over a plain one that has them too.
enum class Presentation { Text, Emoji };

struct FontImpl {
  // The face that draws `codepoint`: the main face when it has it, else the first fallback that
  // does, else the main face (its missing-glyph box). Null when there is no main face.
  SizedFace* FaceFor(uint32_t codepoint, Presentation presentation = Presentation::Text);

  SizedFace* primary = nullptr;
  std::vector<FcPattern*>* fallbackPatterns = nullptr;  // shared, from the resolution cache
  std::vector<SizedFace*> fallbacks;                    // loaded lazily, parallel to the patterns
  FontMetrics metrics;
  bool underline = false;
  ShapedRuns shaped;
};

// The font a DC draws with, made on first use from its LOGFONTW.
FontImpl* ImplOf(Font* font);
const FontMetrics& MetricsOf(FontImpl* font);

}  // namespace gdi
