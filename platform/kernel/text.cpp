// WCHAR string helpers. Comparisons are ordinal by UTF-16 unit; case-insensitive ones fold
// the letters of Basic Latin and Latin-1 only.

#include "platform/kernel/kernel.h"

int lstrlenW(LPCWSTR text) {
  if (text == nullptr) {
    return 0;
  }
  int n = 0;
  while (text[n] != 0) {
    ++n;
  }
  return n;
}

LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR source) {
  LPWSTR out = dest;
  // The terminator is copied before it is tested, so dest needs room for the whole source plus one
  // unit.
  while ((*out++ = *source++) != 0) {
  }
  return dest;
}

LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR source, int maxCount) {
  // With no room even for a terminator, dest is left untouched.
  if (maxCount <= 0) {
    return dest;
  }
  int i = 0;
  // maxCount includes the terminator: "hello" with 4 becomes "hel".
  for (; i < maxCount - 1 && source[i] != 0; ++i) {
    dest[i] = source[i];
  }
  dest[i] = 0;
  return dest;
}

LPWSTR lstrcatW(LPWSTR dest, LPCWSTR source) {
  lstrcpyW(dest + lstrlenW(dest), source);
  return dest;
}

WCHAR towupper16(WCHAR c) {
  // 0xF7 is the division sign, which sits among the letters but has no case; towlower16 leaves out
  // the multiplication sign 0xD7 likewise.
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
    return static_cast<WCHAR>(c - 0x20);
  }
  if (c == 0xFF) {
    return 0x178;  // y with diaeresis upper-cases outside Latin-1
  }
  return c;
}

WCHAR towlower16(WCHAR c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
    return static_cast<WCHAR>(c + 0x20);
  }
  if (c == 0x178) {
    return 0xFF;
  }
  return c;
}

namespace {

// Null sorts before any text, as an empty string would.
int CompareUnits(const WCHAR* a, const WCHAR* b, size_t count, bool foldCase) {
  // Two nulls are equal, while null against an empty string gives -1.
  if (a == nullptr || b == nullptr) {
    return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
  }
  for (size_t i = 0; i < count; ++i) {
    const int ca = foldCase ? towlower16(a[i]) : a[i];
    const int cb = foldCase ? towlower16(b[i]) : b[i];
    if (ca != cb) {
      // Units are 16 bits wide, so the int difference cannot overflow. Callers may rely on its
      // sign, not on -1 or 1.
      return ca - cb;
    }
    // Both strings end here; going on would read past their terminators.
    if (ca == 0) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

// With SIZE_MAX as the count, the terminators are what ends the comparison.
int lstrcmpW(LPCWSTR a, LPCWSTR b) { return CompareUnits(a, b, SIZE_MAX, false); }

int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return CompareUnits(a, b, SIZE_MAX, true); }

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return CompareUnits(a, b, SIZE_MAX, true); }

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) { return CompareUnits(a, b, count, true); }
