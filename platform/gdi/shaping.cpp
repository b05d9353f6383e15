// Shaping: the text is cut into runs of one face (the main face, or the fallback that holds a
// missing character), each run shaped by HarfBuzz, and the pen carried across the runs.

#include "platform/gdi/shaping.h"

#include "platform/gdi/font_choice.h"

#include <hb.h>

#include <algorithm>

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

bool IsControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

void ShapeUncached(FontImpl* font, const char16_t* text, int count, TextRun* run) {
  run->glyphs.clear();
  run->width = 0;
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
    while (i < count) {
      c = DecodeAt(text, count, i, &units);
      if (IsControl(c) || font->FaceFor(c) != face) break;
      i += units;
    }
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), count, start, i - start);
    hb_buffer_guess_segment_properties(buffer);
    face->Activate();
    hb_shape(face->hb, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    for (unsigned g = 0; g < n; ++g) {
      PlacedGlyph placed{face, info[g].codepoint, static_cast<int>((pen + pos[g].x_offset + 32) >> 6),
                         static_cast<int>(-((pos[g].y_offset + 32) >> 6))};
      run->glyphs.push_back(placed);
      pen += pos[g].x_advance;
      const uint32_t cluster = std::min<uint32_t>(info[g].cluster, count - 1);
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
