#pragma once
// Internal to the drawing layer: text laid out with HarfBuzz into glyphs of the faces that hold
// them, with the caret positions of each UTF-16 unit.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace gdi {

struct FontImpl;
struct SizedFace;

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

// Runs shaped lately with one font: a paint draws the same short texts again and again.
struct ShapedRuns {
  std::unordered_map<std::u16string, TextRun> runs;
};

// map[i] = the visual position of unit i, by the bidi algorithm with the paragraph's direction
// from its first strong character (the identity for text without right-to-left characters).
void VisualOrder(const char16_t* text, int count, std::vector<int>* map);

// Shapes `count` units of `text`; control characters take no room.
void Shape(FontImpl* font, const char16_t* text, int count, TextRun* run);

}  // namespace gdi
