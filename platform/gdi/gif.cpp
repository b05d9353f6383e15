/*
 * Decodes the first frame of a GIF into 32-bit ARGB pixels. DecodeGif walks the blocks in file
 * order through one Reader, whose position and failure flag are shared by all the steps. At a
 * frame it picks the local or global colour table, and Lzw expands the codes that CodeStream
 * gathers from the sub-blocks through that same Reader. The resulting indexes are then mapped to
 * colours and placed on the canvas, undoing any interlacing.
 */
#include "platform/gdi/gif.h"

#include <algorithm>

namespace gdi {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

// Bounds-checked input. Reading past the end returns zeros and clears ok for good, so a caller can
// read several fields and test ok once.
struct Reader {
  const uint8_t* p;
  size_t size;
  size_t at = 0;
  bool ok = true;
  uint8_t Byte() {
    if (at >= size) {
      ok = false;
      return 0;
    }
    return p[at++];
  }
  int Word() {
    // Read in its own statement because the two operands of | have no fixed evaluation order, and
    // the low byte comes first.
    const int lo = Byte();
    return lo | (Byte() << 8);
  }
  void Skip(size_t n) {
    // at never exceeds size, so the subtraction cannot wrap.
    if (size - at < n) {
      ok = false;
      at = size;
    } else {
      at += n;
    }
  }
  void SkipSubBlocks() {
    while (ok) {
      const uint8_t n = Byte();
      if (n == 0) return;
      Skip(n);
    }
  }
};

// The LZW code stream of one frame, read across its sub-blocks.
struct CodeStream {
  // Codes are packed low bits first and may straddle sub-blocks. The low count bits of bits are
  // the ones not yet used.
  Reader& r;
  uint32_t bits = 0;
  int count = 0;
  int blockLeft = 0;
  bool ended = false;
  // Returns the next code, or -1 at the end of the data. For width 9, two bytes are loaded and 7
  // bits remain for the next call.
  int Next(int width) {
    while (count < width) {
      if (blockLeft == 0) {
        if (ended) return -1;
        blockLeft = r.Byte();
        if (!r.ok || blockLeft == 0) {
          ended = true;
          return -1;
        }
      }
      bits |= static_cast<uint32_t>(r.Byte()) << count;
      if (!r.ok) return -1;
      count += 8;
      --blockLeft;
    }
    const int code = static_cast<int>(bits & ((1u << width) - 1));
    bits >>= width;
    count -= width;
    return code;
  }
  void Finish() {
    if (ended) return;
    r.Skip(blockLeft);
    r.SkipSubBlocks();
  }
};

// Decodes `total` colour indexes; false when the stream ends before they are all there.
bool Lzw(Reader& r, int minBits, size_t total, std::vector<uint8_t>* indexes) {
  // Codes start one bit wider than minBits, so 11 is the most that fits in 12-bit codes.
  if (minBits < 1 || minBits > 11) return false;
  // Each entry is a string stored as an earlier code (prefix) plus a final byte (suffix); first
  // caches its opening byte.
  std::vector<uint16_t> prefix(kTableSize);
  std::vector<uint8_t> suffix(kTableSize), first(kTableSize);
  std::vector<uint8_t> stack(kTableSize + 1);
  const int clear = 1 << minBits;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i) {
    suffix[i] = first[i] = static_cast<uint8_t>(i);
    prefix[i] = 0;
  }
  int width = minBits + 1, next = clear + 2, previous = -1;
  CodeStream codes{r};
  indexes->clear();
  indexes->reserve(total);
  while (indexes->size() < total) {
    const int code = codes.Next(width);
    if (code < 0 || code == end) break;
    if (code == clear) {
      width = minBits + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    // Right after a clear there is no earlier string to extend, so the code must be a plain colour
    // and adds no entry.
    if (previous < 0) {
      if (code >= clear) return false;
      indexes->push_back(static_cast<uint8_t>(code));
      previous = code;
      continue;
    }
    int walk;
    uint8_t head;
    if (code < next) {
      walk = code;
      head = first[code];
    } else if (code == next) {
      // The code names the entry about to be defined: the previous string plus its own first byte.
      // With minBits 2, codes 4, 1, 6 give 1, then 1 1.
      walk = previous;
      head = first[previous];
    } else {
      return false;
    }
    // The string of `walk`, plus the head again for the not-yet-defined code.
    int depth = 0;
    if (code == next) stack[depth++] = head;
    // The chain runs from last byte to first, so the stack reverses it.
    while (walk >= clear) {
      if (depth >= kTableSize) return false;
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    stack[depth++] = static_cast<uint8_t>(walk);
    while (depth > 0 && indexes->size() < total) indexes->push_back(stack[--depth]);
    // A full table stays as it is, with 12-bit codes, until a clear code arrives.
    if (next < kTableSize) {
      prefix[next] = static_cast<uint16_t>(previous);
      suffix[next] = head;
      first[next] = first[previous];
      ++next;
      if (next == (1 << width) && width < kMaxCodeBits) ++width;
    }
    previous = code;
  }
  codes.Finish();
  return indexes->size() == total;
}

}  // namespace

// Writes to out only after the frame has decoded, so a false return leaves it untouched.
bool DecodeGif(const uint8_t* data, size_t size, int64_t maxPixels, ArgbPicture* out) {
  Reader r{data, size};
  if (size < 13 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F') return false;
  r.Skip(6);
  int width = r.Word();
  int height = r.Word();
  const uint8_t flags = r.Byte();
  r.Skip(2);
  std::vector<uint32_t> global;
  auto readTable = [&](uint8_t f, std::vector<uint32_t>* table) {
    table->clear();
    if (!(f & 0x80)) return;
    // The low three bits give 2 to 256 entries.
    const int n = 2 << (f & 7);
    for (int i = 0; i < n && r.ok; ++i) {
      const uint32_t red = r.Byte(), green = r.Byte(), blue = r.Byte();
      table->push_back(0xFF000000u | (red << 16) | (green << 8) | blue);
    }
  };
  readTable(flags, &global);
  int transparent = -1;
  while (r.ok) {
    const uint8_t block = r.Byte();
    if (!r.ok || block == 0x3B) return false;  // no frame at all
    if (block == 0x21) {
      const uint8_t label = r.Byte();
      if (label == 0xF9) {
        const uint8_t n = r.Byte();
        if (n >= 4) {
          const uint8_t packed = r.Byte();
          r.Skip(2);
          const uint8_t index = r.Byte();
          transparent = (packed & 1) ? index : -1;
          r.Skip(n - 4);
        } else {
          r.Skip(n);
        }
      }
      r.SkipSubBlocks();
      continue;
    }
    if (block != 0x2C) return false;
    const int left = r.Word(), top = r.Word(), frameWidth = r.Word(), frameHeight = r.Word();
    const uint8_t frameFlags = r.Byte();
    std::vector<uint32_t> local;
    readTable(frameFlags, &local);
    const std::vector<uint32_t>& colours = local.empty() ? global : local;
    const int minBits = r.Byte();
    if (!r.ok || frameWidth <= 0 || frameHeight <= 0) return false;
    // A screen size of zero is replaced by the frame's own extent.
    if (width <= 0 || height <= 0) {
      width = left + frameWidth;
      height = top + frameHeight;
    }
    // Checked in 64 bits before any pixel memory is allocated; the frame may be larger than the
    // screen, so both are tested.
    if (static_cast<int64_t>(width) * height > maxPixels || static_cast<int64_t>(frameWidth) * frameHeight > maxPixels)
      return false;
    std::vector<uint8_t> indexes;
    if (!Lzw(r, minBits, static_cast<size_t>(frameWidth) * frameHeight, &indexes)) return false;
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    // Interlaced frames store rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
    std::vector<int> rows;
    // rows[i] is where the i-th stored row goes; height 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    if (frameFlags & 0x40) {
      for (int pass = 0; pass < 4; ++pass) {
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int y = kStart[pass]; y < frameHeight; y += kStep[pass]) rows.push_back(y);
      }
    } else {
      for (int y = 0; y < frameHeight; ++y) rows.push_back(y);
    }
    for (int i = 0; i < frameHeight; ++i) {
      const int y = top + rows[i];
      // Skips rather than stops, since a later interlaced row may lie higher up.
      if (y >= height) continue;
      for (int x = 0; x < frameWidth; ++x) {
        if (left + x >= width) break;
        const uint8_t index = indexes[static_cast<size_t>(i) * frameWidth + x];
        // An index beyond the table becomes opaque black.
        uint32_t c = index < colours.size() ? colours[index] : 0xFF000000u;
        if (index == transparent) c = 0;
        out->pixels[static_cast<size_t>(y) * width + left + x] = c;
      }
    }
    return true;
  }
  return false;
}

}  // namespace gdi
