// Fonts: LOGFONTW resolved through fontconfig to FreeType faces, shaped with HarfBuzz, glyphs
// rasterised with grey anti-aliasing in one fixed hinting mode (light: vertical only) and kept
// in a cache keyed by face, size and glyph.

#include "platform/gdi/font.h"

#include "platform/gdi/gdi.h"

#include "platform/kernel/kernel.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace gdi {
namespace {

// Rasterising and shaping both use these flags, so the advances HarfBuzz reads belong to the same
// hinted outlines that GlyphOf draws.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT;
constexpr double kDefaultEm = 12.0;
constexpr double kMaxEm = 512.0;
// A cache bound, not a limit on the font: GlyphOf empties the cache at this count and fills it
// again.
constexpr size_t kMaxGlyphsPerFace = 4096;
constexpr size_t kMaxFallbacks = 64;

// One loaded font file; never unloaded (the set of faces a program uses is small).
struct Face {
  ~Face() {
    if (charset) FcCharSetDestroy(charset);
    if (face) FT_Done_Face(face);
  }
  FT_Face face = nullptr;
  FcCharSet* charset = nullptr;  // owned copy, may be null
  double unitsPerEm = 2048;
  double ascent = 0, descent = 0;  // font units, both positive
  double averageWidth = 0;
};

// One rasterised glyph. The coverage holds width * height bytes, top row first with no padding;
// left and top place its corner relative to the pen and the baseline, top counting upwards. A
// blank glyph, or one that would not load, has zero size and draws nothing.
struct Glyph {
  int width = 0, height = 0, left = 0, top = 0;
  std::vector<uint8_t> coverage;
};

}  // namespace

// One face at one size. Several of these can share a single FT_Face, which has just one active
// size at a time, so Activate must run before glyphs are loaded or text is shaped.
struct SizedFace {
  ~SizedFace() {
    if (hb) hb_font_destroy(hb);
    if (size) FT_Done_Size(size);
  }
  Face* face = nullptr;
  FT_Size size = nullptr;
  hb_font_t* hb = nullptr;
  double em = 0;
  std::unordered_map<uint32_t, Glyph> glyphs;

  void Activate() const { FT_Activate_Size(size); }
  const Glyph& GlyphOf(uint32_t id);
};

// What a Font resolves to. It owns none of the faces or patterns it points at; they live in
// FontSystem until exit. A null primary means no usable font, and the shaping code then yields an
// empty run.
struct FontImpl {
  SizedFace* primary = nullptr;
  std::vector<FcPattern*>* fallbackPatterns = nullptr;  // shared, from the resolution cache
  std::vector<SizedFace*> fallbacks;                    // loaded lazily, parallel to the patterns
  FontMetrics metrics;
  bool underline = false;
  // Runs shaped lately with this font: a paint draws the same short texts again and again.
  std::unordered_map<std::u16string, TextRun> shaped;
  SizedFace* FaceFor(uint32_t codepoint);
};

namespace {

// fontconfig's answer for one family, weight and slant: the best face first, then the faces to
// fall back on for missing glyphs. Cached for the life of the process.
struct Resolution {
  // The patterns come from FcFontRenderPrepare, which hands ownership to the caller, so each is
  // destroyed here.
  ~Resolution() {
    if (best) FcPatternDestroy(best);
    for (FcPattern* p : fallbacks) FcPatternDestroy(p);
  }
  FcPattern* best = nullptr;
  std::vector<FcPattern*> fallbacks;
};

// Set once the font system is gone at exit; text drawn later (a static window painting or
// freeing itself) takes no room and draws nothing.
bool gFontsGone = false;

// Everything loaded for text, torn down in order at exit: sized faces before their faces, faces
// before the library.
struct FontSystem {
  // Either library may fail to start. A null FreeType library makes LoadFace return null for each
  // new file, which ends in fonts that draw nothing.
  FontSystem() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    config = FcInitLoadConfigAndFonts();
  }
  ~FontSystem() {
    // Raised before anything is freed, so that ImplOf stops handing out a FontImpl whose pointers
    // lead into the caches cleared below.
    gFontsGone = true;
    sized.clear();
    faces.clear();
    resolutions.clear();
    if (config) FcConfigDestroy(config);
    if (library) FT_Done_FreeType(library);
  }
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<Resolution>> resolutions;
  // Keyed by file path and face index within the file. A null value records a file that could not
  // be opened.
  std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
  // Keyed by face and em in 1/64 pixel. Entries stay until teardown, which keeps the raw pointers
  // in FontImpl and PlacedGlyph valid.
  std::map<std::pair<Face*, int>, std::unique_ptr<SizedFace>> sized;
};

FontSystem& System() {
  static FontSystem system;
  return system;
}

// Opens the file a pattern names, or returns the face already loaded from it. The metrics stay in
// font units here, and MakeFont scales them for each size.
Face* LoadFace(FcPattern* pattern) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  auto key = std::make_pair(std::string(reinterpret_cast<char*>(file)), index);
  auto& faces = System().faces;
  auto it = faces.find(key);
  if (it != faces.end()) return it->second.get();
  auto face = std::make_unique<Face>();
  if (!System().library || FT_New_Face(System().library, key.first.c_str(), index, &face->face) != 0) {
    // The failure is remembered, so later lookups of this file return null without trying to open
    // it again.
    faces[key] = nullptr;
    return nullptr;
  }
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &cs) == FcResultMatch && cs) face->charset = FcCharSetCopy(cs);
  FT_Face f = face->face;
  // Fonts without a scalable outline report zero units per em; the substitute keeps later
  // divisions by this value valid.
  face->unitsPerEm = f->units_per_EM ? f->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  // The Windows ascent and descent from the OS/2 table come first, because lfHeight describes a
  // cell in those terms. Without them the general ascender and descender serve, the latter negated
  // because FreeType gives it as a negative number below the baseline.
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    face->ascent = os2->usWinAscent;
    face->descent = os2->usWinDescent;
  } else {
    face->ascent = f->ascender;
    face->descent = -f->descender;
  }
  // Guarantees a positive cell height, which MakeFont divides by.
  if (face->ascent + face->descent <= 0) {
    face->ascent = face->unitsPerEm * 0.8;
    face->descent = face->unitsPerEm * 0.2;
  }
  face->averageWidth = (os2 && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : face->unitsPerEm / 2;
  Face* raw = face.get();
  faces[key] = std::move(face);
  return raw;
}

// Finds or makes the face at the given em, rounded to 1/64 pixel and at least one pixel. For
// example, 12.3 becomes 787/64 = 12.296875, so requests that differ by less than the rounding
// share one entry and its glyph cache.
SizedFace* Sized(Face* face, double em) {
  if (!face) return nullptr;
  const int em64 = std::max(64, static_cast<int>(std::lround(em * 64)));
  auto key = std::make_pair(face, em64);
  auto& all = System().sized;
  auto it = all.find(key);
  if (it != all.end()) return it->second.get();
  auto sized = std::make_unique<SizedFace>();
  sized->face = face;
  sized->em = em64 / 64.0;
  if (FT_New_Size(face->face, &sized->size) != 0) return nullptr;
  // The new size must be active first: FT_Set_Char_Size changes the active one, and the HarfBuzz
  // font takes its scale from the face as it then stands. At 72 dpi a point equals a pixel, so
  // em64 is in 1/64 pixels.
  FT_Activate_Size(sized->size);
  FT_Set_Char_Size(face->face, 0, em64, 72, 72);
  sized->hb = hb_ft_font_create_referenced(face->face);
  hb_ft_font_set_load_flags(sized->hb, kLoadFlags);
  SizedFace* raw = sized.get();
  all[key] = std::move(sized);
  return raw;
}

// The length is bounded because a name that fills all LF_FACESIZE units has no terminator.
std::string Utf8FaceName(const WCHAR* name) {
  size_t length = 0;
  while (length < LF_FACESIZE && name[length]) ++length;
  return WideToUtf8(std::u16string_view(name, length));
}

// Asks fontconfig for a sorted list of candidates and caches it. The result is not null, but its
// best pattern is when nothing could be matched.
Resolution* Resolve(const std::string& family, int weight, bool italic) {
  auto& cache = System().resolutions;
  auto key = std::make_tuple(family, weight, italic);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  auto res = std::make_unique<Resolution>();
  FcConfig* config = System().config;
  FcPattern* pattern = FcPatternCreate();
  // The family order is the preference order: the requested name first, then the generic sans
  // added below.
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // "Tahoma" and any other face that is not installed end up on the best sans.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Configuration rules and defaults have to be applied before sorting, since FcFontSort expects a
  // completed pattern. This is also where face aliases take effect.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // The FcTrue argument trims fonts that add no characters beyond those earlier in the list, which
  // keeps the fallback list short.
  FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  if (sorted) {
    for (int i = 0; i < sorted->nfont && res->fallbacks.size() < kMaxFallbacks; ++i) {
      // Each prepared pattern is a new one that the Resolution keeps, so the sorted set can be
      // destroyed after the loop.
      FcPattern* p = FcFontRenderPrepare(config, pattern, sorted->fonts[i]);
      if (!p) continue;
      if (!res->best)
        res->best = p;
      else
        res->fallbacks.push_back(p);
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(pattern);
  Resolution* raw = res.get();
  cache[key] = std::move(res);
  return raw;
}

// Builds the font for a LOGFONTW and hands ownership to the caller, to be freed with
// DestroyFontImpl. Failure to find or size a face still returns an object, one with a null primary
// and default metrics.
FontImpl* MakeFont(const LOGFONTW& log) {
  auto impl = std::make_unique<FontImpl>();
  // Zero or negative weights mean normal, and weights above 1000 are capped.
  const int weight = log.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(log.lfWeight, 1000);
  Resolution* res = Resolve(Utf8FaceName(log.lfFaceName), weight, log.lfItalic != 0);
  Face* face = res->best ? LoadFace(res->best) : nullptr;
  impl->underline = log.lfUnderline != 0;
  impl->fallbackPatterns = &res->fallbacks;
  impl->fallbacks.assign(res->fallbacks.size(), nullptr);
  if (!face) return impl.release();  // no font at all: text takes no room and draws nothing
  // Positive heights are the cell (ascent + descent), negative ones the em.
  const double cellUnits = face->ascent + face->descent;
  double em = kDefaultEm;
  // With height 20, ascent 1900, descent 500 and 2048 units per em, the em is 20 * 2048 / 2400,
  // about 17.07 pixels.
  if (log.lfHeight > 0)
    em = log.lfHeight * face->unitsPerEm / cellUnits;
  else if (log.lfHeight < 0)
    em = -static_cast<double>(log.lfHeight);
  em = std::clamp(em, 1.0, kMaxEm);
  impl->primary = Sized(face, em);
  if (!impl->primary) return impl.release();
  // Read back because Sized rounds the em; the metrics must match the size the glyphs are really
  // drawn at.
  em = impl->primary->em;
  FontMetrics& m = impl->metrics;
  const double scale = em / face->unitsPerEm;
  m.ascent = static_cast<int>(std::lround(face->ascent * scale));
  m.descent = static_cast<int>(std::lround(face->descent * scale));
  // Ascent and descent are rounded separately and the em may have been clamped, so their sum can
  // miss the requested cell. The descent takes up the difference.
  if (log.lfHeight > 0) m.descent = std::max(0, static_cast<int>(log.lfHeight) - m.ascent);
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - static_cast<int>(std::lround(em)));
  m.averageWidth = std::max(1, static_cast<int>(std::lround(face->averageWidth * scale)));
  m.maxWidth = std::max(m.averageWidth, static_cast<int>(std::lround(face->face->max_advance_width * scale)));
  // FreeType gives positions below the baseline as negative, while underlineOffset counts
  // downwards.
  m.underlineOffset = std::max(1, static_cast<int>(std::lround(-face->face->underline_position * scale)));
  m.underlineThickness = std::max(1, static_cast<int>(std::lround(face->face->underline_thickness * scale)));
  // Pulls the underline up so that it ends inside the cell. With descent 4, thickness 1 and offset
  // 4 it would end at 5, so the offset becomes 3. The second condition keeps the offset at least
  // 1.
  if (m.underlineOffset + m.underlineThickness > m.descent && m.descent > m.underlineThickness)
    m.underlineOffset = m.descent - m.underlineThickness;
  return impl.release();
}

// Returns the code point starting at unit i and sets units to how many were used, 1 or 2. The pair
// D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
uint32_t DecodeAt(const char16_t* text, int count, int i, int* units) {
  const uint32_t c = text[i];
  *units = 1;
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    *units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  // A surrogate without its partner, including one cut off by count, becomes the replacement
  // character and uses one unit.
  if (c >= 0xD800 && c < 0xE000) return 0xFFFD;
  return c;
}

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

// Returns the glyph from the cache, rasterising it on first use. The reference holds only until
// the next call on this face, since a full cache is emptied before a new glyph goes in.
const Glyph& SizedFace::GlyphOf(uint32_t id) {
  auto it = glyphs.find(id);
  if (it != glyphs.end()) return it->second;
  if (glyphs.size() >= kMaxGlyphsPerFace) glyphs.clear();
  Glyph g;
  Activate();
  FT_Face f = face->face;
  // When loading or rendering fails, the empty glyph is cached all the same, so the attempt is not
  // repeated for each draw.
  if (FT_Load_Glyph(f, id, kLoadFlags) == 0 && FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LIGHT) == 0) {
    const FT_Bitmap& bm = f->glyph->bitmap;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    g.coverage.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
      // Rows in the FreeType bitmap are pitch bytes apart, which may be more than the width; the
      // copy is packed tightly.
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (int x = 0; x < g.width; ++x) {
        uint8_t v = 0;
        // One-bit bitmaps have the leftmost pixel in the high bit: x = 10 tests 0x20 in byte 1.
        // They are widened to 0 or 255.
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
          v = row[x];
        else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        g.coverage[static_cast<size_t>(y) * g.width + x] = v;
      }
    }
  }
  return glyphs.emplace(id, std::move(g)).first->second;
}

// Picks the face for one character: the primary if it has a glyph, else the first fallback that
// does.
SizedFace* FontImpl::FaceFor(uint32_t codepoint) {
  if (!primary) return nullptr;
  if (FT_Get_Char_Index(primary->face->face, codepoint)) return primary;
  for (size_t i = 0; i < fallbackPatterns->size(); ++i) {
    FcPattern* p = (*fallbackPatterns)[i];
    FcCharSet* cs = nullptr;
    // The pattern's character set is consulted before the file is opened, so only fallbacks that
    // claim the character get loaded. The loaded face is then asked again before it is chosen.
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs || !FcCharSetHasChar(cs, codepoint))
      continue;
    if (!fallbacks[i]) fallbacks[i] = Sized(LoadFace(p), primary->em);
    if (fallbacks[i] && FT_Get_Char_Index(fallbacks[i]->face->face, codepoint)) return fallbacks[i];
  }
  return primary;  // drawn as the missing-glyph box of the main face
}

// Frees only the FontImpl and its cached runs; the sized faces may be shared with other fonts and
// stay in FontSystem.
void DestroyFontImpl(FontImpl* impl) { delete impl; }

// Makes the FontImpl on first use and keeps it in the Font. After teardown it returns a shared
// empty one instead, created with new and left alive so that no exit-time destructor can remove
// it.
FontImpl* ImplOf(Font* font) {
  if (gFontsGone) {
    static FontImpl* none = new FontImpl;  // no faces: empty runs
    return none;
  }
  if (!font->impl) font->impl = MakeFont(font->log);
  return font->impl;
}

const FontMetrics& MetricsOf(FontImpl* font) { return font->metrics; }

namespace {

constexpr size_t kMaxShapedRuns = 512;
constexpr int kMaxCachedLength = 256;

// Splits the text into stretches that share a face, shapes each with HarfBuzz and appends the
// glyphs at a running pen. The pen stays in 1/64 pixel across stretches, so rounding errors do not
// add up.
void ShapeUncached(FontImpl* font, const char16_t* text, int count, TextRun* run) {
  run->glyphs.clear();
  run->width = 0;
  // Sized before the early return, so callers can index carets up to count even for an empty run.
  run->carets.assign(static_cast<size_t>(std::max(count, 0)) + 1, 0);
  if (!font->primary || count <= 0 || !text) return;
  std::vector<int32_t> advance(count + 1, 0);  // 26.6 advance credited to each cluster start
  hb_buffer_t* buffer = hb_buffer_create();
  int64_t pen = 0;
  int i = 0;
  while (i < count) {
    int units;
    uint32_t c = DecodeAt(text, count, i, &units);
    if (IsControl(c)) {
      i += units;
      continue;
    }
    SizedFace* face = font->FaceFor(c);
    const int start = i;
    i += units;
    // Extends the stretch while the same face serves; a control character or a change of face ends
    // it.
    while (i < count) {
      c = DecodeAt(text, count, i, &units);
      if (IsControl(c) || font->FaceFor(c) != face) break;
      i += units;
    }
    hb_buffer_clear_contents(buffer);
    // The whole text is passed with the stretch marked inside it. HarfBuzz can then see
    // neighbouring characters as context, and cluster values are indexes into the full text.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), count, start, i - start);
    hb_buffer_guess_segment_properties(buffer);
    face->Activate();
    hb_shape(face->hb, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    for (unsigned g = 0; g < n; ++g) {
      // Adding 32 before the shift rounds to the nearest pixel: 100/64 gives 132 >> 6 = 2.
      // HarfBuzz counts y upwards, hence the negation.
      PlacedGlyph placed{face, info[g].codepoint, static_cast<int>((pen + pos[g].x_offset + 32) >> 6),
                         static_cast<int>(-((pos[g].y_offset + 32) >> 6))};
      run->glyphs.push_back(placed);
      pen += pos[g].x_advance;
      const uint32_t cluster = std::min<uint32_t>(info[g].cluster, count - 1);
      // The cluster's first unit receives its whole advance. A two-unit ligature 640/64 wide
      // therefore gives carets 0, 10, 10, with no caret stop inside it.
      advance[cluster] += pos[g].x_advance;
    }
  }
  hb_buffer_destroy(buffer);
  int64_t sum = 0;
  for (int u = 0; u < count; ++u) {
    sum += advance[u];
    run->carets[u + 1] = static_cast<int>((sum + 32) >> 6);
  }
  run->width = static_cast<int>((pen + 32) >> 6);
}

}  // namespace

// Answers from the font's cache of shaped texts where it can. Empty, null and overlong texts
// bypass the cache.
void Shape(FontImpl* font, const char16_t* text, int count, TextRun* run) {
  if (count <= 0 || count > kMaxCachedLength || !text) {
    ShapeUncached(font, text, count, run);
    return;
  }
  std::u16string key(text, count);
  auto it = font->shaped.find(key);
  if (it != font->shaped.end()) {
    *run = it->second;
    return;
  }
  ShapeUncached(font, text, count, run);
  if (font->shaped.size() >= kMaxShapedRuns) font->shaped.clear();
  font->shaped.emplace(std::move(key), *run);
}

// Draws the glyphs and then the underline, with y as the top of the cell. The four-byte path
// writes straight into the canvas row, so the clip must already lie within the canvas.
void Paint(const Canvas& canvas, const IRect& clip, FontImpl* font, const TextRun& run, int x, int y, uint32_t rgb) {
  if (clip.Empty()) return;
  const int baseline = y + font->metrics.ascent;
  for (const PlacedGlyph& pg : run.glyphs) {
    const Glyph& g = pg.face->GlyphOf(pg.glyph);
    const int gx = x + pg.x + g.left;
    const int gy = baseline + pg.y - g.top;
    // Clipping may cut the box on any side, so coverage is indexed from the unclipped corner gx,
    // gy.
    const IRect box = IRect{gx, gy, gx + g.width, gy + g.height}.Intersect(clip);
    for (int py = box.top; py < box.bottom; ++py) {
      const uint8_t* row = g.coverage.data() + static_cast<size_t>(py - gy) * g.width;
      // Other pixel formats go through BlendPixel one pixel at a time.
      if (canvas.bytesPerPixel != 4) {
        for (int px = box.left; px < box.right; ++px) BlendPixel(canvas, px, py, rgb, row[px - gx]);
        continue;
      }
      uint8_t* out = canvas.Row(py);
      for (int px = box.left; px < box.right; ++px) {
        const unsigned a = row[px - gx];
        if (a == 0) continue;
        if (a == 255) {
          std::memcpy(out + px * 4, &rgb, 4);
          continue;
        }
        uint32_t d;
        std::memcpy(&d, out + px * 4, 4);
        uint32_t v = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          // The 127 rounds to nearest, and the sum is at most 255 * 255 + 127 = 65152, within the
          // range of the shortcut below. Source 255 over 0 at coverage 128 gives 32767, which
          // comes out as 128.
          const unsigned c = ((rgb >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a) + 127;
          v |= ((c * 257 + 257) >> 16) << shift;  // c / 255 for c < 65536
        }
        std::memcpy(out + px * 4, &v, 4);
      }
    }
  }
  if (font->underline && run.width > 0) {
    const int top = baseline + font->metrics.underlineOffset;
    FillBox(canvas, clip, {x, top, x + run.width, top + font->metrics.underlineThickness}, rgb);
  }
}

}  // namespace gdi

BOOL AddFontConfigurationFile(const char* path) {
  // May be the first use of the font system, in which case this loads the standard configuration
  // before the file is added.
  gdi::FontSystem& system = gdi::System();
  if (!path || !system.config) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Fonts already made keep what they resolved to; a later file would split the program in two.
  if (!system.resolutions.empty()) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // fontconfig reads a relative name against its own folder, not the working directory.
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(path, error).string();
  if (error || !FcConfigParseAndLoad(system.config, reinterpret_cast<const FcChar8*>(absolute.c_str()), FcTrue)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}
