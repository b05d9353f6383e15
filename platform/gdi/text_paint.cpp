// Glyph coverage blended in the text colour, with a fast path for 32-bit canvases, colour
// glyphs blended as their own pixels, and the underline.

#include "platform/gdi/text_paint.h"

#include <algorithm>
#include <cstring>

namespace gdi {
namespace {

// Premultiplied 0xAARRGGBB over the canvas: source plus what the source's alpha leaves.
void PaintColourGlyph(const Canvas& canvas, const IRect& box, const Glyph& g, int gx, int gy) {
  // The box is already cut to both the glyph and the clip, so the row and column offsets from (gx,
  // gy) stay inside the bitmap.
  for (int py = box.top; py < box.bottom; ++py) {
    const uint32_t* row = g.colour.data() + static_cast<size_t>(py - gy) * g.width;
    for (int px = box.left; px < box.right; ++px) {
      const uint32_t s = row[px - gx];
      const unsigned a = s >> 24;
      if (a == 0) continue;
      const uint32_t d = canvas.Get(px, py);
      uint32_t v = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // Only the canvas part is scaled, since the source is premultiplied. With source 128,
        // alpha 128 and canvas 255, c is 32512, which gives 127, and the sum is 255. The clamp
        // keeps a larger sum from spilling into the next channel.
        const unsigned c = ((d >> shift) & 0xFF) * (255 - a) + 127;
        v |= std::min(255u, ((s >> shift) & 0xFF) + ((c * 257 + 257) >> 16)) << shift;
      }
      canvas.Set(px, py, v);
    }
  }
}

}  // namespace

void Paint(const Canvas& canvas, const IRect& clip, FontImpl* font, const TextRun& run, int x, int y, uint32_t rgb) {
  if (clip.Empty()) return;
  // y is the top of the text cell; glyph offsets count from the baseline.
  const int baseline = y + font->metrics.ascent;
  for (const PlacedGlyph& pg : run.glyphs) {
    const Glyph& g = pg.face->GlyphOf(pg.glyph);
    const int gx = x + pg.x + g.left;
    const int gy = baseline + pg.y - g.top;
    // Intersecting with the clip keeps both the canvas writes and the bitmap reads in range.
    const IRect box = IRect{gx, gy, gx + g.width, gy + g.height}.Intersect(clip);
    if (!g.colour.empty()) {
      PaintColourGlyph(canvas, box, g, gx, gy);
      continue;
    }
    for (int py = box.top; py < box.bottom; ++py) {
      const uint8_t* row = g.coverage.data() + static_cast<size_t>(py - gy) * g.width;
      // Other pixel sizes go through BlendPixel; the code below writes four-byte pixels straight
      // into the row.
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
          // The added 127 rounds to nearest, and c is at most 255 * 255 + 127 = 65152, within the
          // range the division trick needs. Coverage 128 of 255 over 0 gives 128.
          const unsigned c = ((rgb >> shift) & 0xFF) * a + ((d >> shift) & 0xFF) * (255 - a) + 127;
          v |= ((c * 257 + 257) >> 16) << shift;  // c / 255 for c < 65536
        }
        std::memcpy(out + px * 4, &v, 4);
      }
    }
  }
  // Spans the run's width rather than its glyphs, so spaces are underlined too.
  if (font->underline && run.width > 0) {
    const int top = baseline + font->metrics.underlineOffset;
    FillBox(canvas, clip, {x, top, x + run.width, top + font->metrics.underlineThickness}, rgb);
  }
}

}  // namespace gdi
