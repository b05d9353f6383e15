// UTF-8 <-> UTF-16. Decoding replaces each maximal invalid subpart with U+FFFD, so the output
// never has more units than the input has bytes.

#include <cstdint>

#include "platform/kernel/kernel.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at text[i], advancing i by the bytes it took (at least 1).
char32_t DecodeOne(std::string_view text, size_t& i) {
  // The caller must ensure i < text.size(), as the lead byte is read unchecked.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int trail;
  char32_t value;
  // Allowed range of the next trail byte; some leads narrow it for the first one.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) {
      low = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
      high = 0x9F;  // no surrogates
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    value = lead & 0x07;
    if (lead == 0xF0) {
      low = 0x90;
    } else if (lead == 0xF4) {
      high = 0x8F;  // nothing above U+10FFFF
    }
  } else {
    // Stray trail bytes, 0xC0, 0xC1 and 0xF5 upward cannot start a character, so each is replaced
    // on its own.
    ++i;
    return kReplacement;
  }
  ++i;
  for (int k = 0; k < trail; ++k) {
    if (i >= text.size() || byte(i) < low || byte(i) > high) {
      // E2 82 41 gives U+FFFD for the first two bytes, then 'A'.
      return kReplacement;  // the offending byte starts the next character
    }
    // Each trail byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte(i) & 0x3F);
    // The narrowed range applied to the first trail byte only.
    low = 0x80;
    high = 0xBF;
    ++i;
  }
  return value;
}

}  // namespace

size_t Utf8ToWideBuffer(std::string_view text, WCHAR* out, size_t capacity) {
  size_t written = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = DecodeOne(text, i);
    if (c >= 0x10000) {
      // A surrogate pair is written whole or not at all. written never exceeds capacity, so the
      // subtraction cannot wrap.
      if (capacity - written < 2) {
        break;
      }
      // U+1F600 leaves v = 0xF600: the upper ten bits give D83D, the lower ten DE00.
      const char32_t v = c - 0x10000;
      out[written++] = static_cast<WCHAR>(0xD800 + (v >> 10));
      out[written++] = static_cast<WCHAR>(0xDC00 + (v & 0x3FF));
    } else {
      if (written == capacity) {
        break;
      }
      out[written++] = static_cast<WCHAR>(c);
    }
  }
  return written;
}

std::u16string Utf8ToWide(std::string_view text) {
  // One unit per byte is enough: four bytes make at most a pair. The resize then cuts the unused
  // tail.
  std::u16string result(text.size(), u'\0');
  result.resize(Utf8ToWideBuffer(text, result.data(), result.size()));
  return result;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The length test comes first, so a high surrogate at the end is not paired with a unit beyond
    // the text.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The low surrogate has been used, so the loop must not visit it again.
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else if (c < 0x800) {
      result += static_cast<char>(0xC0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC takes this branch and becomes E2 82 AC.
      result += static_cast<char>(0xE0 | (c >> 12));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      result += static_cast<char>(0xF0 | (c >> 18));
      result += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}
