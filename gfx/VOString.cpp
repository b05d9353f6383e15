/*
 * Keeps its own zero-terminated copy of a text in a heap block that is reused while large enough;
 * assigning null frees it.
 */
#include "gfx/VOString.h"

#include <cstring>

CVOString::CVOString(const WCHAR* text) { Assign(text); }

CVOString::~CVOString() { delete[] buffer; }

CVOString& CVOString::Assign(const WCHAR* text) {
  if (!text) {
    delete[] buffer;
    buffer = nullptr;
    length = 0;
    capacity = 0;
    return *this;
  }
  const int n = lstrlenW(text);
  // A new block has spare room: 3 characters take a capacity of 19, so later texts of up to 18
  // reuse it.
  if (!buffer || capacity < n + 1) {
    // The text may lie inside the old block, so that block goes only after the copy.
    WCHAR* block = new WCHAR[n + 16]();
    if (buffer) std::memcpy(block, buffer, sizeof(WCHAR) * length);
    std::memcpy(block, text, sizeof(WCHAR) * n);
    delete[] buffer;
    buffer = block;
    capacity = n + 16;
  } else {
    std::memmove(buffer, text, sizeof(WCHAR) * n);
  }
  buffer[n] = 0;
  length = n;
  return *this;
}

bool CVOString::Equals(const WCHAR* text) const {
  if (buffer) return text && lstrcmpW(buffer, text) == 0;
  return !text || !text[0];
}
