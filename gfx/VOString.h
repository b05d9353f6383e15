#pragma once
// CVOString: a small growable wide string holding one owned block; used for the source path of
// a picture.

#include "platform/win32.h"

class CVOString {
 public:
  explicit CVOString(const WCHAR* text = u"");
  virtual ~CVOString();
  CVOString(const CVOString&) = delete;
  CVOString& operator=(const CVOString&) = delete;

  // A null text empties the string and frees the block.
  CVOString& Assign(const WCHAR* text);
  CVOString& operator=(const WCHAR* text) { return Assign(text); }
  int GetLength() const { return length; }
  const WCHAR* GetText() const { return buffer ? buffer : u""; }
  // Unit for unit, as Linux compares file names; a string without a block equals a null or
  // empty text.
  bool Equals(const WCHAR* text) const;

  WCHAR* buffer = nullptr;
  int length = 0;
  int capacity = 0;
};
