// Font choice: a LOGFONTW's face name, weight and slant matched by fontconfig (the best face,
// then the faces sorted behind it for missing characters), sized from the height's sign.

#include "platform/gdi/font_choice.h"

#include "platform/gdi/gdi.h"

#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

namespace gdi {
namespace {

constexpr double kDefaultEm = 12.0;
constexpr double kMaxEm = 512.0;
// Enough for a system with a face for every script (fontconfig keeps only faces that add
// characters); patterns are cheap and faces load when a character needs them.
constexpr size_t kMaxFallbacks = 1024;

// fontconfig's answer for one family, weight and slant: the best face first, then the faces to
// fall back on for missing glyphs. Cached for the life of the process.
struct Resolution {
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

// Everything loaded for text, torn down at exit: the faces (and their sizes and glyphs) before
// the configuration.
struct FontSystem {
  FontSystem() { config = FcInitLoadConfigAndFonts(); }
  ~FontSystem() {
    gFontsGone = true;
    faces.reset();
    resolutions.clear();
    if (config) FcConfigDestroy(config);
  }
  std::unique_ptr<FaceCache> faces = std::make_unique<FaceCache>();
  FcConfig* config = nullptr;
  std::map<std::tuple<std::string, int, bool>, std::unique_ptr<Resolution>> resolutions;
};

FontSystem& System() {
  static FontSystem system;
  return system;
}

std::string Utf8FaceName(const WCHAR* name) {
  size_t length = 0;
  while (length < LF_FACESIZE && name[length]) ++length;
  return WideToUtf8(std::u16string_view(name, length));
}

Resolution* Resolve(const std::string& family, int weight, bool italic) {
  auto& cache = System().resolutions;
  auto key = std::make_tuple(family, weight, italic);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  auto res = std::make_unique<Resolution>();
  FcConfig* config = System().config;
  FcPattern* pattern = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // "Tahoma" and any other face that is not installed end up on the best sans.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcFontSet* sorted = FcFontSort(config, pattern, FcTrue, nullptr, &result);
  if (sorted) {
    for (int i = 0; i < sorted->nfont && res->fallbacks.size() < kMaxFallbacks; ++i) {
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

FontImpl* MakeFont(const LOGFONTW& log) {
  auto impl = std::make_unique<FontImpl>();
  const int weight = log.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(log.lfWeight, 1000);
  Resolution* res = Resolve(Utf8FaceName(log.lfFaceName), weight, log.lfItalic != 0);
  Face* face = res->best ? System().faces->Load(res->best) : nullptr;
  impl->underline = log.lfUnderline != 0;
  impl->fallbackPatterns = &res->fallbacks;
  impl->fallbacks.assign(res->fallbacks.size(), nullptr);
  if (!face) return impl.release();  // no font at all: text takes no room and draws nothing
  // Positive heights are the cell (ascent + descent), negative ones the em.
  const double cellUnits = face->ascent + face->descent;
  double em = kDefaultEm;
  if (log.lfHeight > 0)
    em = log.lfHeight * face->unitsPerEm / cellUnits;
  else if (log.lfHeight < 0)
    em = -static_cast<double>(log.lfHeight);
  em = std::clamp(em, 1.0, kMaxEm);
  impl->primary = System().faces->Sized(face, em);
  if (!impl->primary) return impl.release();
  em = impl->primary->em;
  FontMetrics& m = impl->metrics;
  const double scale = em / face->unitsPerEm;
  m.ascent = static_cast<int>(std::lround(face->ascent * scale));
  m.descent = static_cast<int>(std::lround(face->descent * scale));
  if (log.lfHeight > 0) m.descent = std::max(0, static_cast<int>(log.lfHeight) - m.ascent);
  m.height = m.ascent + m.descent;
  m.internalLeading = std::max(0, m.height - static_cast<int>(std::lround(em)));
  m.averageWidth = std::max(1, static_cast<int>(std::lround(face->averageWidth * scale)));
  m.maxWidth = std::max(m.averageWidth, static_cast<int>(std::lround(face->face->max_advance_width * scale)));
  m.underlineOffset = std::max(1, static_cast<int>(std::lround(-face->face->underline_position * scale)));
  m.underlineThickness = std::max(1, static_cast<int>(std::lround(face->face->underline_thickness * scale)));
  if (m.underlineOffset + m.underlineThickness > m.descent && m.descent > m.underlineThickness)
    m.underlineOffset = m.descent - m.underlineThickness;
  return impl.release();
}

}  // namespace

SizedFace* FontImpl::FaceFor(uint32_t codepoint, Presentation presentation) {
  if (!primary) return nullptr;
  FT_Face main = primary->face->face;
  const bool emoji = presentation == Presentation::Emoji;
  if (FT_Get_Char_Index(main, codepoint) && (!emoji || FT_HAS_COLOR(main))) return primary;
  // Emoji look for a colour face first, then take what any face has.
  for (int pass = emoji ? 0 : 1; pass < 2; ++pass) {
    if (pass == 1 && FT_Get_Char_Index(main, codepoint)) return primary;
    for (size_t i = 0; i < fallbackPatterns->size(); ++i) {
      FcPattern* p = (*fallbackPatterns)[i];
      FcCharSet* cs = nullptr;
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs || !FcCharSetHasChar(cs, codepoint))
        continue;
      FcBool colour = FcFalse;
      if (pass == 0 && (FcPatternGetBool(p, FC_COLOR, 0, &colour) != FcResultMatch || !colour)) continue;
      if (!fallbacks[i]) fallbacks[i] = System().faces->Sized(System().faces->Load(p), primary->em);
      if (fallbacks[i] && FT_Get_Char_Index(fallbacks[i]->face->face, codepoint)) return fallbacks[i];
    }
  }
  return primary;  // drawn as the missing-glyph box of the main face
}

void DestroyFontImpl(FontImpl* impl) { delete impl; }

FontImpl* ImplOf(Font* font) {
  if (gFontsGone) {
    static FontImpl* none = new FontImpl;  // no faces: empty runs
    return none;
  }
  if (!font->impl) font->impl = MakeFont(font->log);
  return font->impl;
}

const FontMetrics& MetricsOf(FontImpl* font) { return font->metrics; }

}  // namespace gdi

BOOL AddFontConfigurationFile(const char* path) {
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
