#pragma once
// Internal to the drawing layer: font files opened with FreeType, sized faces with their
// HarfBuzz fonts, and each sized face's glyphs rasterised once with grey anti-aliasing.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include <hb.h>

namespace gdi {

// One loaded font file; never unloaded (the set of faces a program uses is small).
struct Face {
  ~Face();
  FT_Face face = nullptr;
  FcCharSet* charset = nullptr;  // owned copy, may be null
  double unitsPerEm = 2048;
  double ascent = 0, descent = 0;  // font units, both positive
  double averageWidth = 0;
};

// A rasterised glyph: grey coverage drawn in the text colour, or, from a colour font, its own
// premultiplied pixels 0xAARRGGBB (then `coverage` is empty).
struct Glyph {
  int width = 0, height = 0, left = 0, top = 0;
  std::vector<uint8_t> coverage;
  std::vector<uint32_t> colour;
};

struct SizedFace {
  ~SizedFace();
  Face* face = nullptr;
  FT_Size size = nullptr;
  hb_font_t* hb = nullptr;
  double em = 0;
  // A font of fixed bitmap sizes (colour emoji) is drawn from its nearest strike, scaled by this.
  double bitmapScale = 1;
  std::unordered_map<uint32_t, Glyph> glyphs;

  void Activate() const { FT_Activate_Size(size); }
  const Glyph& GlyphOf(uint32_t id);
};

// Every face and sized face loaded, torn down in order: sized faces before their faces, faces
// before the library.
class FaceCache {
 public:
  FaceCache();
  ~FaceCache();
  FaceCache(const FaceCache&) = delete;
  FaceCache& operator=(const FaceCache&) = delete;

  // The face of fontconfig's pattern (its file, index and character set); null when it cannot
  // be opened.
  Face* Load(FcPattern* pattern);
  // `face` at `em` pixels, rounded to 1/64; null for a null face.
  SizedFace* Sized(Face* face, double em);

 private:
  FT_Library library = nullptr;
  std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
  std::map<std::pair<Face*, int>, std::unique_ptr<SizedFace>> sized;
};

}  // namespace gdi
