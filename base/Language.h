#pragma once
// CLanguage: the table of translatable texts, a UTF-16LE file of "key=value" lines ending in
// CR LF. A key the file lacks translates to itself.
//
// The lookup is a plain substring search for "key=" over the whole file, so a key also matches
// the end of a longer key ("Cancel" finds "context.Cancel=" when that line comes first):
// language files list plain-word keys before dotted keys that end in the same word.

#include <cstdint>
#include <memory>

#include "base/WideString.h"
#include "platform/types.h"

class CLanguage {
 public:
  CLanguage();
  ~CLanguage();
  CLanguage(const CLanguage&) = delete;
  CLanguage& operator=(const CLanguage&) = delete;

  // 1 when a non-empty file was read; 0 when it cannot be opened or is empty (the previous
  // text then stays).
  int Load(const WCHAR* path);
  // key: UTF-8, at most 63 characters (longer keys are cut). In the value, backslash and 'n'
  // stand for a line feed; values are cut at 255 characters.
  CWideString Translate(const char* key);

 private:
  int32_t loaded;
  std::unique_ptr<WCHAR[]> text;  // the whole file and a terminating zero
  WCHAR resultBuffer[256];
  int32_t resultLength;
  uint32_t textSize;  // bytes
};

// The process-wide table, empty until the main window loads the language file.
extern CLanguage language;

// language.Translate(key).
CWideString Translate(const char* key);
