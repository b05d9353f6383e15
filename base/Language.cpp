/*
 * Loads a text table into memory and looks up translations by searching it. Load turns the file's
 * bytes into one zero-terminated array, and Translate scans that array on each call, without an
 * index. TranslateWith and TranslateCount both build on Translate, the first filling in values,
 * the second choosing a key by the plural rules of the language that SetLocale stored. A key that
 * is not found comes back as its own text, so callers get no error.
 */
#include "base/Language.h"

#include <new>

#include "base/File.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr size_t kMaxKey = 63;
constexpr int kMaxValue = 255;

// The first occurrence of pattern (length n, n > 0) in text, or null; as wcsstr.
const WCHAR* FindText(const WCHAR* text, const WCHAR* pattern, size_t n) {
  for (; *text != 0; ++text) {
    size_t i = 0;
    // The zero that ends text matches no unit of the pattern, so the comparison cannot run past
    // the end as long as the pattern holds no zero itself.
    while (i < n && text[i] == pattern[i]) {
      ++i;
    }
    if (i == n) {
      return text;
    }
  }
  return nullptr;
}

enum class PluralForm { one, few, many, other };

// The cardinal plural rules of the shipped languages for whole numbers (CLDR's); a language not
// named here counts as English does.
PluralForm PluralFormOf(const std::string& language, int64_t n) {
  // Both are remainders: tens is the last two digits, not the tens digit. In Russian 21 is one, 22
  // is few, and 12 is many because 12 to 14 are kept out of fewEnding; 11 is many as well.
  const int64_t ones = n % 10, tens = n % 100;
  const bool fewEnding = ones >= 2 && ones <= 4 && !(tens >= 12 && tens <= 14);
  if (language == "ru" || language == "uk") {
    if (ones == 1 && tens != 11) return PluralForm::one;
    return fewEnding ? PluralForm::few : PluralForm::many;
  }
  if (language == "pl") {
    if (n == 1) return PluralForm::one;
    return fewEnding ? PluralForm::few : PluralForm::many;
  }
  // Czech looks at the whole number, not its ending: 3 is few, but 23 is other.
  if (language == "cs") {
    if (n == 1) return PluralForm::one;
    return n >= 2 && n <= 4 ? PluralForm::few : PluralForm::other;
  }
  if (language == "ja" || language == "zh") return PluralForm::other;
  if (language == "fr" || language == "pt") return n == 0 || n == 1 ? PluralForm::one : PluralForm::other;
  return n == 1 ? PluralForm::one : PluralForm::other;
}

}  // namespace

CLanguage::CLanguage() : loaded(0), textSize(0) {}

CLanguage::~CLanguage() = default;

const CLanguage& CLanguage::Untranslated() {
  static const CLanguage none;
  return none;
}

int CLanguage::Load(const WCHAR* path) {
  CFile file;
  if (!file.Open(path, CFile::kRead)) {
    loaded = 0;
    return 0;
  }
  const DWORD size = file.GetLength();
  // INVALID_SET_FILE_POINTER is what a failed seek returns, and GetLength passes it on.
  if (size == 0 || size == INVALID_SET_FILE_POINTER) {
    file.Close();
    loaded = 0;
    return 0;
  }
  const size_t units = size / 2;  // a last odd byte is dropped
  std::unique_ptr<WCHAR[]> loadedText(new (std::nothrow) WCHAR[units + 1]);
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[units * 2 + 1]);
  if (loadedText == nullptr || bytes == nullptr) {
    file.Close();
    loaded = 0;
    return 0;
  }
  // The file may have shrunk since its length was taken: only what was read counts.
  const DWORD read = file.Read(bytes.get(), static_cast<DWORD>(units * 2));
  file.Close();
  const size_t readUnits = read / 2;
  for (size_t i = 0; i < readUnits; ++i) {
    // Joining the bytes by hand gives the same units whatever the byte order of the machine.
    loadedText[i] = static_cast<WCHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));  // little-endian
  }
  loadedText[readUnits] = 0;
  // The old text is replaced only here, after every step that can fail.
  text = std::move(loadedText);
  textSize = size;
  loaded = 1;
  return 1;
}

CWideString CLanguage::Translate(const char* key) const {
  if (key == nullptr || key[0] == 0) {
    return CWideString();
  }
  // The key and "=" after it; keys longer than kMaxKey units are cut.
  WCHAR pattern[kMaxKey + 2];
  const size_t keyLength = Utf8ToWideBuffer(key, pattern, kMaxKey);
  pattern[keyLength] = 0;
  // Taken before '=' overwrites the terminator, so the fallback is the bare key. A key over the
  // limit comes back cut.
  const CWideString keyText(pattern);
  if (text == nullptr) {
    return keyText;
  }
  pattern[keyLength] = u'=';
  pattern[keyLength + 1] = 0;
  const WCHAR* found = FindText(text.get(), pattern, keyLength + 1);
  if (found == nullptr) {
    return keyText;
  }
  const WCHAR* value = found + keyLength + 1;
  WCHAR resultBuffer[kMaxValue + 1];
  int resultLength = 0;
  // A value ends at the carriage return, at the end of the text or at the length limit. Looking at
  // p[1] is in bounds because p[0] is not the terminator. The units a, backslash, n, b become
  // three: a, line feed, b.
  for (const WCHAR* p = value; *p != 0 && *p != u'\r' && resultLength < kMaxValue; ++p) {
    if (p[0] == u'\\' && p[1] == u'n') {
      resultBuffer[resultLength++] = u'\n';
      ++p;
    } else {
      resultBuffer[resultLength++] = *p;
    }
  }
  resultBuffer[resultLength] = 0;
  return CWideString(resultBuffer);
}

CWideString CLanguage::TranslateWith(const char* key, std::initializer_list<const WCHAR*> values) const {
  const CWideString pattern = Translate(key);
  std::u16string result;
  auto next = values.begin();
  // Only the translated pattern is scanned, so a "%s" inside an inserted value stays as it is. "%s
  // of %s" with "3" and "10" gives "3 of 10". A null value inserts nothing but still uses up its
  // place, and surplus values are ignored.
  for (const WCHAR* p = pattern.GetText(); *p != 0; ++p) {
    if (p[0] == u'%' && p[1] == u's') {
      if (next != values.end()) {
        if (*next) result += *next;
        ++next;
      }
      ++p;
    } else {
      result += *p;
    }
  }
  return CWideString(result.c_str());
}

CWideString CLanguage::TranslateCount(int64_t count, const char* singular, const char* plural) const {
  const int64_t n = count < 0 ? -count : count;
  std::string key = plural;
  // For 5 in Russian the key "Items" becomes "Items.Many". A table for such a language needs these
  // keys, since Translate returns a missing one with its suffix. The number itself is not put into
  // the text.
  switch (PluralFormOf(languageCode, n)) {
    case PluralForm::one:
      return Translate(singular);
    case PluralForm::few:
      key += ".Few";
      break;
    case PluralForm::many:
      key += ".Many";
      break;
    case PluralForm::other:
      break;
  }
  return Translate(key.c_str());
}

void CLanguage::SetLocale(const std::string& posixName) {
  // With none of the separators present the whole name is kept. PluralFormOf compares the result
  // exactly, in lower case.
  languageCode = posixName.substr(0, posixName.find_first_of("_.@"));
}
