// Glyphs rasterised with grey anti-aliasing in one fixed hinting mode (light: vertical only) and
// kept per sized face.

#include "platform/gdi/glyph_cache.h"

#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>

#include <algorithm>
#include <cmath>

namespace gdi {
namespace {

// Turns a fontconfig pattern into glyph pixels in three cached steps. Load opens the font file and
// records its metrics in font units, Sized adds a FreeType size and a HarfBuzz font for one em,
// and GlyphOf rasterises a glyph the first time it is asked for. Sized faces of one file share a
// single FT_Face, which has one active size at a time, so a size must be activated before its
// glyphs are loaded. The cache owns the faces and sized faces; callers get plain pointers.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT;
constexpr size_t kMaxGlyphsPerFace = 4096;

// A BGRA bitmap (premultiplied, as FreeType gives it) scaled by `scale` with a box filter: each
// pixel is the mean of the source pixels it covers, which keeps a 109-pixel emoji smooth at 12.
Glyph ScaledColourGlyph(const FT_Bitmap& bm, int left, int top, double scale) {
  Glyph g;
  const int sw = static_cast<int>(bm.width);
  const int sh = static_cast<int>(bm.rows);
  // A picture with no pixels stays a 0 x 0 glyph; past this point the minimum size of 1 would make
  // the loops read a source pixel that isn't there.
  if (sw == 0 || sh == 0) return g;
  g.width = std::max(1, static_cast<int>(std::lround(sw * scale)));
  g.height = std::max(1, static_cast<int>(std::lround(sh * scale)));
  g.left = static_cast<int>(std::lround(left * scale));
  g.top = static_cast<int>(std::lround(top * scale));
  g.colour.resize(static_cast<size_t>(g.width) * g.height);
  for (int y = 0; y < g.height; ++y) {
    const int y0 = y * sh / g.height;
    // Integer edges tile the source without gaps: 109 rows into 12 give 0-9, 9-18 and so on up to
    // 99-109. When scaling up, the max keeps at least one row in the box, so n below is never 0.
    const int y1 = std::max(y0 + 1, (y + 1) * sh / g.height);
    for (int x = 0; x < g.width; ++x) {
      const int x0 = x * sw / g.width;
      const int x1 = std::max(x0 + 1, (x + 1) * sw / g.width);
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(sy) * bm.pitch;
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
      }
      const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
      uint32_t v = 0;
      // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
      for (int c = 0; c < 4; ++c) v |= ((sum[c] + n / 2) / n) << (8 * c);  // bytes B, G, R, A
      g.colour[static_cast<size_t>(y) * g.width + x] = v;
    }
  }
  return g;
}

// The strike of a bitmap-only face nearest above `em` (the largest when none is), which scaling
// then brings down; -1 when the face has none.
int StrikeFor(FT_Face face, double em) {
  int best = -1;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    const double ppem = face->available_sizes[i].y_ppem / 64.0;
    if (best < 0) {
      best = i;
      continue;
    }
    const double bestPpem = face->available_sizes[best].y_ppem / 64.0;
    // Below `em` a larger strike wins, at or above it a smaller one. For em 32 and strikes 20, 40
    // and 109, 20 gives way to 40, and 109 is then passed over.
    if ((bestPpem < em && ppem > bestPpem) || (ppem >= em && ppem < bestPpem)) best = i;
  }
  return best;
}

}  // namespace

Face::~Face() {
  if (charset) FcCharSetDestroy(charset);
  if (face) FT_Done_Face(face);
}

SizedFace::~SizedFace() {
  if (hb) hb_font_destroy(hb);
  if (size) FT_Done_Size(size);
}

const Glyph& SizedFace::GlyphOf(uint32_t id) {
  auto it = glyphs.find(id);
  if (it != glyphs.end()) return it->second;
  // A full cache is emptied whole, which ends every reference handed out earlier, so a caller must
  // not hold one glyph across a request for another.
  if (glyphs.size() >= kMaxGlyphsPerFace) glyphs.clear();
  Glyph g;
  Activate();
  FT_Face f = face->face;
  // Only faces with colour tables load in colour: every other face keeps the one grey path.
  const FT_Int32 flags = FT_HAS_COLOR(f) ? (kLoadFlags | FT_LOAD_COLOR) : kLoadFlags;
  if (FT_Load_Glyph(f, id, flags) == 0 && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LIGHT) == 0) {
    const FT_Bitmap& bm = f->glyph->bitmap;
    if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
      g = ScaledColourGlyph(bm, f->glyph->bitmap_left, f->glyph->bitmap_top, bitmapScale);
      return glyphs.emplace(id, std::move(g)).first->second;
    }
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        uint8_t v = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
          v = row[x];
        else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        g.coverage[static_cast<size_t>(y) * g.width + x] = v;
      }
    }
  }
  // A glyph that failed to load or render is stored empty too, so it is not tried again until the
  // cache is cleared.
  return glyphs.emplace(id, std::move(g)).first->second;
}

FaceCache::FaceCache() {
  if (FT_Init_FreeType(&library) != 0) library = nullptr;
}

FaceCache::~FaceCache() {
  // FT_Done_Face also frees the sizes of its face, so the sized faces have to release theirs
  // first.
  sized.clear();
  faces.clear();
  if (library) FT_Done_FreeType(library);
}

Face* FaceCache::Load(FcPattern* pattern) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  auto key = std::make_pair(std::string(reinterpret_cast<char*>(file)), index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second.get();
  auto face = std::make_unique<Face>();
  if (!library || FT_New_Face(library, key.first.c_str(), index, &face->face) != 0) {
    // The null entry remembers the failure: later calls return null without touching the file.
    faces[key] = nullptr;
    return nullptr;
  }
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &cs) == FcResultMatch && cs) face->charset = FcCharSetCopy(cs);
  FT_Face f = face->face;
  face->unitsPerEm = f->units_per_EM ? f->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  // The Windows ascent and descent come first; the fallback `descender` is normally negative below
  // the baseline, hence its sign change.
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    face->ascent = os2->usWinAscent;
    face->descent = os2->usWinDescent;
  } else {
    face->ascent = f->ascender;
    face->descent = -f->descender;
  }
  if (face->ascent + face->descent <= 0) {
    face->ascent = face->unitsPerEm * 0.8;
    face->descent = face->unitsPerEm * 0.2;
  }
  face->averageWidth = (os2 && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : face->unitsPerEm / 2;
  Face* raw = face.get();
  faces[key] = std::move(face);
  return raw;
}

SizedFace* FaceCache::Sized(Face* face, double em) {
  if (!face) return nullptr;
  // Keys are whole 1/64 pixels, at least one pixel: 12.3 becomes 787, an em of 12.296875.
  const int em64 = std::max(64, static_cast<int>(std::lround(em * 64)));
  auto key = std::make_pair(face, em64);
  auto it = sized.find(key);
  if (it != sized.end()) return it->second.get();
  auto made = std::make_unique<SizedFace>();
  made->face = face;
  made->em = em64 / 64.0;
  if (FT_New_Size(face->face, &made->size) != 0) return nullptr;
  // Selecting a strike or setting a character size changes the face's active size, so the new one
  // must be active first.
  FT_Activate_Size(made->size);
  const int strike = FT_IS_SCALABLE(face->face) ? -1 : StrikeFor(face->face, made->em);
  if (strike >= 0 && FT_Select_Size(face->face, strike) == 0) {
    // HarfBuzz's own metrics at the wanted em, not FreeType's at the strike's size.
    made->bitmapScale = made->em * 64.0 / face->face->available_sizes[strike].y_ppem;
    hb_face_t* hbFace = hb_ft_face_create_referenced(face->face);
    made->hb = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_font_set_scale(made->hb, em64, em64);
  } else {
    FT_Set_Char_Size(face->face, 0, em64, 72, 72);
    made->hb = hb_ft_font_create_referenced(face->face);
    // Advances are then measured with the same hinting the glyphs are drawn with.
    hb_ft_font_set_load_flags(made->hb, kLoadFlags);
  }
  SizedFace* raw = made.get();
  sized[key] = std::move(made);
  return raw;
}

}  // namespace gdi
