// Shaping: the text is cut into directional runs (ICU's bidi algorithm, only where it holds
// right-to-left characters), those into runs of one face (the main face, or the fallback that
// holds a missing character), each shaped by HarfBuzz, the pen carried across in visual order.

#include "platform/gdi/shaping.h"

#include "platform/gdi/font_choice.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

namespace gdi {
namespace {

constexpr size_t kMaxShapedRuns = 512;
constexpr int kMaxCachedLength = 256;

uint32_t DecodeAt(const char16_t* text, int count, int i, int* units) {
  const uint32_t c = text[i];
  *units = 1;
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    *units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  if (c >= 0xD800 && c < 0xE000) return 0xFFFD;
  return c;
}

struct BidiClose {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};
using Bidi = std::unique_ptr<UBiDi, BidiClose>;

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Characters that belong to the cluster before them (marks, joiners, variation selectors,
// skin-tone modifiers, tags): they stay in that run's face, so that a sequence shapes as one.
bool JoinsPrevious(uint32_t c) {
  if (c < 0x300) return false;  // below the combining marks: Latin, the common case
  if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0020 && c <= 0xE007F) ||
      (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF))
    return true;
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

Presentation PresentationAt(const char16_t* text, int count, int i, int units, uint32_t c) {
  // No character below U+231A (watch) is an emoji by default.
  if (c >= 0x231A && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION)) return Presentation::Emoji;
  return (i + units < count && text[i + units] == 0xFE0F) ? Presentation::Emoji : Presentation::Text;
}

// A stretch of the text drawn with one face.
struct FaceRun {
  int start, end;
  SizedFace* face;
};

// The text of [start, end) in runs of one face, control characters left out. A character the
// main face lacks stays in the fallback of the run before it when that face has it, so that a
// line of one script keeps one face.
void CutByFace(FontImpl* font, const char16_t* text, int count, int start, int end, std::vector<FaceRun>* runs) {
  runs->clear();
  int i = start;
  while (i < end) {
    int units;
    uint32_t c = DecodeAt(text, count, i, &units);
    if (IsControl(c)) {
      i += units;
      continue;
    }
    SizedFace* face = font->FaceFor(c, PresentationAt(text, count, i, units, c));
    const int runStart = i;
    i += units;
    while (i < end) {
      c = DecodeAt(text, count, i, &units);
      if (IsControl(c)) break;
      const bool kept = (JoinsPrevious(c) && FT_Get_Char_Index(face->face->face, c)) ||
                        (face != font->primary && !FT_Get_Char_Index(font->primary->face->face, c) &&
                         FT_Get_Char_Index(face->face->face, c)) ||
                        font->FaceFor(c, PresentationAt(text, count, i, units, c)) == face ||
                        (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D;
      if (!kept) break;
      i += units;
    }
    runs->push_back({runStart, i, face});
  }
}

// Shapes one run and appends its glyphs at the pen. `direction` INVALID lets HarfBuzz guess it
// from the script, as text without right-to-left characters always has.
void ShapeRun(const char16_t* text, int count, const FaceRun& r, hb_direction_t direction, hb_buffer_t* buffer,
              int64_t* pen, std::vector<int32_t>* advance, TextRun* run) {
  hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), count, r.start, r.end - r.start);
  if (direction != HB_DIRECTION_INVALID) hb_buffer_set_direction(buffer, direction);
  hb_buffer_guess_segment_properties(buffer);
  r.face->Activate();
  hb_shape(r.face->hb, buffer, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
  for (unsigned g = 0; g < n; ++g) {
    PlacedGlyph placed{r.face, info[g].codepoint, static_cast<int>((*pen + pos[g].x_offset + 32) >> 6),
                       static_cast<int>(-((pos[g].y_offset + 32) >> 6))};
    run->glyphs.push_back(placed);
    *pen += pos[g].x_advance;
    const uint32_t cluster = std::min<uint32_t>(info[g].cluster, count - 1);
    (*advance)[cluster] += pos[g].x_advance;
  }
}

bool HasRightToLeft(const char16_t* text, int count) {
  for (int i = 0; i < count; ++i) {
    if (text[i] < 0x0590) continue;
    int units;
    switch (u_charDirection(static_cast<UChar32>(DecodeAt(text, count, i, &units)))) {
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
      case U_ARABIC_NUMBER:
      case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE:
      case U_RIGHT_TO_LEFT_ISOLATE:
        return true;
      default:
        break;
    }
  }
  return false;
}

void ShapeUncached(FontImpl* font, const char16_t* text, int count, TextRun* run) {
  run->glyphs.clear();
  run->width = 0;
  run->carets.assign(static_cast<size_t>(std::max(count, 0)) + 1, 0);
  if (!font->primary || count <= 0 || !text) return;
  std::vector<int32_t> advance(count + 1, 0);  // 26.6 advance credited to each cluster start
  hb_buffer_t* buffer = hb_buffer_create();
  int64_t pen = 0;
  std::vector<FaceRun> runs;
  UErrorCode status = U_ZERO_ERROR;
  const Bidi bidi(HasRightToLeft(text, count) ? ubidi_openSized(count, 0, &status) : nullptr);
  if (bidi) ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text), count, UBIDI_DEFAULT_LTR, nullptr, &status);
  if (bidi && U_SUCCESS(status)) {
    // Directional runs in visual order (the paragraph's direction from its first strong
    // character); a right-to-left run lays out its face runs from its logical end.
    const int32_t visualRuns = ubidi_countRuns(bidi.get(), &status);
    for (int32_t v = 0; U_SUCCESS(status) && v < visualRuns; ++v) {
      int32_t start = 0, length = 0;
      const bool rtl = ubidi_getVisualRun(bidi.get(), v, &start, &length) == UBIDI_RTL;
      CutByFace(font, text, count, start, start + length, &runs);
      if (rtl) std::reverse(runs.begin(), runs.end());
      for (const FaceRun& r : runs)
        ShapeRun(text, count, r, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR, buffer, &pen, &advance, run);
    }
  } else {
    CutByFace(font, text, count, 0, count, &runs);
    for (const FaceRun& r : runs) ShapeRun(text, count, r, HB_DIRECTION_INVALID, buffer, &pen, &advance, run);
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

void VisualOrder(const char16_t* text, int count, std::vector<int>* map) {
  map->resize(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) (*map)[i] = i;
  if (count <= 0 || !text || !HasRightToLeft(text, count)) return;
  UErrorCode status = U_ZERO_ERROR;
  const Bidi bidi(ubidi_openSized(count, 0, &status));
  if (!bidi) return;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text), count, UBIDI_DEFAULT_LTR, nullptr, &status);
  std::vector<int32_t> logical(static_cast<size_t>(count));
  if (U_SUCCESS(status)) ubidi_getLogicalMap(bidi.get(), logical.data(), &status);
  if (U_SUCCESS(status))
    for (int i = 0; i < count; ++i) (*map)[i] = logical[i] >= 0 ? logical[i] : i;
}

void Shape(FontImpl* font, const char16_t* text, int count, TextRun* run) {
  if (count <= 0 || count > kMaxCachedLength || !text) {
    ShapeUncached(font, text, count, run);
    return;
  }
  std::u16string key(text, count);
  auto& cache = font->shaped.runs;
  auto it = cache.find(key);
  if (it != cache.end()) {
    *run = it->second;
    return;
  }
  ShapeUncached(font, text, count, run);
  if (cache.size() >= kMaxShapedRuns) cache.clear();
  cache.emplace(std::move(key), *run);
}

}  // namespace gdi
