#pragma once
// CLanguage: the table of translatable texts, a UTF-16LE file of "key=value" lines ending in
// CR LF. A key the file lacks translates to itself. Whoever loads a table owns it and hands it to
// what shows its texts (the main window to its forms through their FormContext, the reminder
// service and the command-line commands to their own texts).
//
// The lookup is a plain substring search for "key=" over the whole file, so a key also matches
// the end of a longer key ("Cancel" finds "context.Cancel=" when that line comes first):
// language files list plain-word keys before dotted keys that end in the same word.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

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
  CWideString Translate(const char* key) const;
  // The text for key with each "%s" in it replaced by the next of values (the empty text once
  // they run out); nothing else in the text is a format, so a language file cannot make it read
  // more than it is given.
  CWideString TranslateWith(const char* key, std::initializer_list<const WCHAR*> values) const;
  // The text for count things: the key `singular` for the counts the language treats as one,
  // else `plural`, or `plural`.Few / `plural`.Many where the language counts 2-4 and 5+ apart
  // (Czech, Polish, Russian, Ukrainian).
  CWideString TranslateCount(int64_t count, const char* singular, const char* plural) const;
  // The language of the loaded texts, a POSIX locale name ("ru", "pt_BR.UTF-8"); it decides
  // TranslateCount's forms. Empty: English's (one is singular, every other count plural).
  void SetLocale(const std::string& posixName);

  // A table that never loads a file: every key is its own text. For what is shown before a
  // table is handed to it.
  static const CLanguage& Untranslated();

 private:
  int32_t loaded;
  std::unique_ptr<WCHAR[]> text;  // the whole file and a terminating zero
  uint32_t textSize;         // bytes
  std::string languageCode;  // "ru" of "ru_RU.UTF-8"
};
