// wsprintfW / wvsprintfW: %[-][0][width][.precision][l|h]type with type s, c, d, i, u, x, X, %.
// The output is cut at 1023 units and always terminated.

#include <cstdint>

#include "platform/kernel/kernel.h"

namespace {

constexpr int kLimit = 1024;  // units including the terminator

// Units past the limit are dropped while the formatting goes on, so count never exceeds 1023 and
// Finish always has room for the terminator. The caller's buffer must hold the whole result, up to
// 1024 units.
class Output {
 public:
  explicit Output(LPWSTR buffer) : buffer(buffer) {}
  void Put(WCHAR c) {
    if (count < kLimit - 1) {
      buffer[count++] = c;
    }
  }
  void Repeat(WCHAR c, int n) {
    for (int i = 0; i < n; ++i) {
      Put(c);
    }
  }
  int Finish() {
    buffer[count] = 0;
    return count;
  }

 private:
  LPWSTR buffer;
  int count = 0;
};

struct Spec {
  bool leftAlign = false;
  bool zeroPad = false;
  int width = 0;
  // -1 means no precision was given, which differs from 0: a string with precision 0 prints
  // nothing.
  int precision = -1;
};

// Lays out body (with an optional sign) in the field: zero padding goes between sign and digits.
void PutField(Output& out, const Spec& spec, const WCHAR* body, int length, WCHAR sign, bool numeric) {
  // For -42 in width 8 with zero padding, used is 3 and pad is 5, giving "-0000042". With
  // precision 5 instead, digitsPad is 3 and pad is 2, giving two spaces and "-00042".
  const int signLength = sign != 0 ? 1 : 0;
  int digitsPad = 0;
  if (numeric && spec.precision > length) {
    digitsPad = spec.precision - length;
  }
  const int used = signLength + digitsPad + length;
  const int pad = spec.width > used ? spec.width - used : 0;
  // A precision or left alignment switches zero padding off, as in C's printf.
  const bool zeros = numeric && spec.zeroPad && !spec.leftAlign && spec.precision < 0;
  if (!spec.leftAlign && !zeros) {
    out.Repeat(u' ', pad);
  }
  if (sign != 0) {
    out.Put(sign);
  }
  if (zeros) {
    out.Repeat(u'0', pad);
  }
  out.Repeat(u'0', digitsPad);
  for (int i = 0; i < length; ++i) {
    out.Put(body[i]);
  }
  if (spec.leftAlign) {
    out.Repeat(u' ', pad);
  }
}

// Writes no terminator; the length is the return value. The digits come out lowest first and are
// then reversed.
int Digits(uint32_t value, unsigned radix, bool upper, WCHAR* out) {
  WCHAR reversed[32];
  int n = 0;
  // The body runs at least once, so 0 prints as "0".
  do {
    const unsigned digit = value % radix;
    reversed[n++] = static_cast<WCHAR>(digit < 10 ? u'0' + digit : (upper ? u'A' : u'a') + digit - 10);
    value /= radix;
  } while (value != 0);
  for (int i = 0; i < n; ++i) {
    out[i] = reversed[n - 1 - i];
  }
  return n;
}

}  // namespace

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  Output out(buffer);
  if (format == nullptr) {
    return out.Finish();
  }
  for (const WCHAR* p = format; *p != 0; ++p) {
    if (*p != u'%') {
      out.Put(*p);
      continue;
    }
    ++p;
    Spec spec;
    // Flags may come in any order and be repeated.
    for (;; ++p) {
      if (*p == u'-') {
        spec.leftAlign = true;
      } else if (*p == u'0') {
        spec.zeroPad = true;
      } else {
        break;
      }
    }
    while (*p >= u'0' && *p <= u'9') {
      // Stops growing once it reaches the limit, so a long row of digits cannot overflow the int:
      // the largest value is 10239, and the output is cut long before that.
      spec.width = spec.width < kLimit ? spec.width * 10 + (*p - u'0') : spec.width;
      ++p;
    }
    if (*p == u'.') {
      ++p;
      // A dot without digits means precision 0.
      spec.precision = 0;
      while (*p >= u'0' && *p <= u'9') {
        spec.precision = spec.precision < kLimit ? spec.precision * 10 + (*p - u'0') : spec.precision;
        ++p;
      }
    }
    // LONG is 32 bits here, so 'l' and 'h' change nothing about what is read.
    while (*p == u'l' || *p == u'h') {
      ++p;
    }
    WCHAR digits[32];
    switch (*p) {
      case 0:
        // The format ended inside a specification. Returning here keeps the loop's ++p from
        // stepping over the terminator.
        return out.Finish();
      case u's': {
        const WCHAR* text = va_arg(args, const WCHAR*);
        if (text == nullptr) {
          text = u"(null)";
        }
        int length = 0;
        // The precision caps the length, also for the "(null)" text.
        while (text[length] != 0 && (spec.precision < 0 || length < spec.precision)) {
          ++length;
        }
        PutField(out, spec, text, length, 0, false);
        break;
      }
      case u'c': {
        // Small integer types are promoted to int when passed through "...", so an int must be
        // read.
        const WCHAR c = static_cast<WCHAR>(va_arg(args, int));
        PutField(out, spec, &c, 1, 0, false);
        break;
      }
      case u'd':
      case u'i': {
        const int value = va_arg(args, int);
        // Negated as unsigned, so that the smallest int, which has no positive counterpart, gives
        // 2147483648 without overflow.
        const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        const int n = Digits(magnitude, 10, false, digits);
        PutField(out, spec, digits, n, value < 0 ? u'-' : 0, true);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        const auto value = va_arg(args, unsigned int);
        const int n = Digits(value, *p == u'u' ? 10 : 16, *p == u'X', digits);
        PutField(out, spec, digits, n, 0, true);
        break;
      }
      default:
        // "%%" and unknown types print the character itself.
        out.Put(*p);
        break;
    }
  }
  return out.Finish();
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  // The count returned leaves out the terminator.
  const int n = wvsprintfW(buffer, format, args);
  va_end(args);
  return n;
}
