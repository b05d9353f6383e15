#pragma once
// CWideString: the program's UTF-16 text. Copies share one reference-counted block; every change
// builds a new block, and a block shared by several strings is never written.
//
// Block of n characters (2n + 6 bytes): [int32 count][n units][0]; the string points at the
// units. The shared empty string's block has count 0, is recognised by its address and is never
// counted or freed.

#include <cstdint>

#include "platform/types.h"

class CWideString {
 public:
  CWideString();
  CWideString(const WCHAR* text);  // NOLINT: implicit on purpose, texts pass as strings
  // UTF-8 text; maxCount limits the UTF-16 units (0 = the whole text). Invalid sequences become
  // U+FFFD.
  explicit CWideString(const char* text, int maxCount = 0);
  explicit CWideString(WCHAR c);
  CWideString(const CWideString& other);
  virtual ~CWideString();

  void Empty();
  CWideString& operator=(const CWideString& other);
  CWideString& operator=(const WCHAR* text);
  // Copies count units (-1 = up to the first zero); returns the count copied.
  int Assign(const WCHAR* text, int count = -1);
  void Append(const WCHAR* text, int count = -1);
  CWideString& operator+=(const CWideString& other);
  CWideString& operator+=(const WCHAR* text);
  // wvsprintfW grammar; results are cut at 1023 units.
  void Format(const WCHAR* format, ...);
  void SetNumber(int32_t value, int radix = 10);
  // The window's text; 0 (and empty) when the handle is not a window or its text is empty, else
  // the characters copied. Defined above base/, in ui/WideStringWindow.cpp: base/ links no
  // window system, and only the users of windows call it.
  int SetFromWindowText(HWND window);

  int GetLength() const;
  const WCHAR* GetText() const { return characters; }
  void Unshare();
  WCHAR* GetWritableAt(int index);
  // A block of n characters for the caller to fill (zero at index n); the length afterwards is
  // that of the zero-terminated text written.
  WCHAR* GetWritableBuffer(int n);

  CWideString Left(int count) const;
  CWideString Mid(int start, int count = -1) const;
  int Find(const WCHAR* text) const;
  int ReverseFind(WCHAR c) const;
  bool operator==(const WCHAR* text) const;
  int CompareNoCase(const WCHAR* text) const;

 private:
  // A new block of n characters with count 1 and a zero at index n.
  static WCHAR* MakeBlock(int n);
  // Gives up one unit of the block's count; frees it when that was the last.
  static void Release(WCHAR* block);
  static void AddRef(WCHAR* block);
  void Take(WCHAR* block);

  WCHAR* characters;
};
