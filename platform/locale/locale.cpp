// GetDateFormatW, GetTimeFormatW and GetLocaleInfoW over ICU.
//
// A call translates the picture (or the flags) into an ICU pattern and formats a UDate that
// holds the given fields as UTC with a UTC formatter, so no time zone shifts the value. The
// Gregorian calendar is made proleptic, as the program's own date arithmetic is.
//
// Sections:
//   locale selection     the locale of LC_ALL, LC_TIME, the texts' language or LANG, or the
//                        one a test set
//   calendar helpers     field checks and the UDate of a SYSTEMTIME
//   formatting           pictures and flags into ICU patterns
//   control              the locale override for tests (locale_control.h)
//   the platform calls   GetDateFormatW, GetTimeFormatW, GetLocaleInfoW

#include "platform/locale/locale.h"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/locale/locale_control.h"

namespace {

// ---- locale selection ----

std::mutex overrideMutex;
bool overrideSet = false;
std::string overrideName;
std::string textLanguage;  // POSIX name; empty: none
std::atomic<ClockChoice> clockChoice{ClockChoice::locale};

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The language part of a POSIX name: "pt" of "pt_BR.UTF-8".
std::string LanguageOf(const std::string& icuName) { return icuName.substr(0, icuName.find('_')); }

bool NamesLocale(const char* posixName) {
  if (!posixName) return false;
  std::string name(posixName);
  name = name.substr(0, name.find_first_of(".@"));
  return !name.empty() && name != "C" && name != "POSIX";
}

// The POSIX name the calls format for, from the environment and the texts' language.
const char* ChosenPosixName(const std::string& language) {
  const char* timeVariable = Variable("LC_ALL");
  if (!timeVariable) timeVariable = Variable("LC_TIME");
  if (NamesLocale(timeVariable)) return timeVariable;
  const char* lang = Variable("LANG");
  if (NamesLocale(language.c_str())) {
    const bool sameLanguage = !timeVariable && NamesLocale(lang) &&
                              LanguageOf(IcuLocaleFromPosix(lang)) == LanguageOf(IcuLocaleFromPosix(language.c_str()));
    return sameLanguage ? lang : language.c_str();
  }
  return timeVariable ? timeVariable : lang;
}

icu::Locale CurrentLocale() { return icu::Locale(UserLocaleName().c_str()); }

bool IsUserLocale(LCID locale) {
  return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == LOCALE_NEUTRAL;
}

// ---- calendar helpers ----

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonthOf(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

UDate ToUDate(const SYSTEMTIME& t) {
  const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
  const int64_t ms = ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + t.wSecond * 1000 + t.wMilliseconds;
  return static_cast<UDate>(ms);
}

SYSTEMTIME CurrentLocalTime() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(local.tm_year + 1900);
  t.wMonth = static_cast<WORD>(local.tm_mon + 1);
  t.wDayOfWeek = static_cast<WORD>(local.tm_wday);
  t.wDay = static_cast<WORD>(local.tm_mday);
  t.wHour = static_cast<WORD>(local.tm_hour);
  t.wMinute = static_cast<WORD>(local.tm_min);
  t.wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
  return t;
}

bool ValidDate(const SYSTEMTIME& t) {
  return t.wYear >= 1 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= DaysInMonthOf(t.wMonth, t.wYear);
}

bool ValidTime(const SYSTEMTIME& t) {
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// ---- formatting ----

// Making an ICU formatter costs 50 to 600 us, so formatters and the locale's patterns are kept
// per locale and reused. One lock covers both maps and every use of a formatter.
std::mutex cacheMutex;
std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatCache;
std::map<std::string, icu::UnicodeString> patternCache;
constexpr size_t kCacheLimit = 256;  // pictures with literal years make new keys; start over past this

std::string CacheKey(const icu::Locale& locale, const icu::UnicodeString& what) {
  std::string key = locale.getName();
  key += '|';
  what.toUTF8String(key);
  return key;
}

// A formatter of the pattern in UTC on a proleptic Gregorian calendar; null when ICU refuses.
std::unique_ptr<icu::SimpleDateFormat> MakeFormat(const icu::Locale& locale, const icu::UnicodeString& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
  if (U_FAILURE(status)) return nullptr;
  if (auto* gregorian = dynamic_cast<icu::GregorianCalendar*>(calendar.get())) {
    gregorian->setGregorianChange(U_DATE_MIN, status);
    status = U_ZERO_ERROR;  // A calendar that refuses keeps its own change date.
  }
  format->adoptCalendar(calendar.release());
  return format;
}

bool FormatPattern(const icu::Locale& locale, const icu::UnicodeString& pattern, UDate when, icu::UnicodeString& out) {
  const std::string key = CacheKey(locale, pattern);
  std::lock_guard<std::mutex> lock(cacheMutex);
  auto found = formatCache.find(key);
  if (found == formatCache.end()) {
    std::unique_ptr<icu::SimpleDateFormat> format = MakeFormat(locale, pattern);
    if (!format) return false;
    if (formatCache.size() >= kCacheLimit) formatCache.clear();
    found = formatCache.emplace(key, std::move(format)).first;
  }
  out.remove();
  found->second->format(when, out);
  return true;
}

// The locale's pattern of one kind, made once by make.
template <typename Make>
bool CachedPattern(const icu::Locale& locale, const char16_t* kind, Make make, icu::UnicodeString& pattern) {
  const std::string key = CacheKey(locale, icu::UnicodeString(kind));
  {
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (const auto found = patternCache.find(key); found != patternCache.end()) {
      pattern = found->second;
      return true;
    }
  }
  if (!make(pattern)) return false;
  std::lock_guard<std::mutex> lock(cacheMutex);
  if (patternCache.size() >= kCacheLimit) patternCache.clear();
  patternCache.emplace(key, pattern);
  return true;
}

int CopyResult(const icu::UnicodeString& text, LPWSTR buffer, int bufferSize) {
  const int needed = text.length() + 1;
  if (bufferSize == 0) return needed;
  if (needed > bufferSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < text.length(); ++i) buffer[i] = text.charAt(i);
  buffer[needed - 1] = 0;
  return needed;
}

bool ValidBuffer(LPWSTR buffer, int bufferSize) { return bufferSize == 0 || (bufferSize > 0 && buffer); }

// Builds an ICU pattern from fields and literal text; literal text is quoted once per run, as
// two quoted runs side by side would read as a quote character.
class PatternBuilder {
 public:
  void Field(const char16_t* field) {
    Flush();
    pattern.append(field);
  }
  void Literal(const icu::UnicodeString& text) { literal.append(text); }
  icu::UnicodeString Finish() {
    Flush();
    return pattern;
  }

 private:
  void Flush() {
    if (literal.isEmpty()) return;
    pattern.append(u'\'');
    for (int i = 0; i < literal.length(); ++i) {
      const char16_t c = literal.charAt(i);
      pattern.append(c);
      if (c == u'\'') pattern.append(u'\'');
    }
    pattern.append(u'\'');
    literal.remove();
  }
  icu::UnicodeString pattern;
  icu::UnicodeString literal;
};

// One element of a picture: a run of one letter, or literal text.
struct PictureElement {
  char16_t letter;  // 0 for literal text
  int count;
  icu::UnicodeString literal;
};

// Splits a picture into elements. Text in single quotes is literal ('' is one quote, inside
// quotes as well); an unclosed quote runs to the end.
std::vector<PictureElement> SplitPicture(LPCWSTR picture, const char16_t* letters) {
  std::vector<PictureElement> elements;
  auto literal = [&elements]() -> icu::UnicodeString& {
    if (elements.empty() || elements.back().letter != 0) elements.push_back({0, 0, {}});
    return elements.back().literal;
  };
  for (const WCHAR* p = picture; *p;) {
    if (*p == u'\'') {
      ++p;
      if (*p == u'\'') {
        literal().append(u'\'');
        ++p;
        continue;
      }
      while (*p) {
        if (*p == u'\'') {
          if (p[1] == u'\'') {
            literal().append(u'\'');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        literal().append(*p++);
      }
      continue;
    }
    if (std::char_traits<char16_t>::find(letters, std::char_traits<char16_t>::length(letters), *p)) {
      const char16_t letter = *p;
      int count = 0;
      while (*p == letter) ++p, ++count;
      elements.push_back({letter, count, {}});
      continue;
    }
    literal().append(*p++);
  }
  return elements;
}

// The ICU pattern of a date picture.
icu::UnicodeString DatePattern(LPCWSTR picture, const SYSTEMTIME& date) {
  const std::vector<PictureElement> elements = SplitPicture(picture, u"dMyg");
  bool hasDayNumber = false;
  bool hasOtherThanWeekday = false;
  for (const PictureElement& e : elements) {
    if (e.letter == u'd' && e.count <= 2) hasDayNumber = true;
    if (e.letter != 0 && !(e.letter == u'd' && e.count >= 3)) hasOtherThanWeekday = true;
  }
  // Month names take their format (genitive) form next to a day number, weekday names next to
  // any other element; alone they take the stand-alone form.
  PatternBuilder pattern;
  for (const PictureElement& e : elements) {
    switch (e.letter) {
      case 0:
        pattern.Literal(e.literal);
        break;
      case u'd': {
        const bool standAlone = !hasOtherThanWeekday;
        const char16_t* forms[4] = {u"d", u"dd", standAlone ? u"ccc" : u"EEE", standAlone ? u"cccc" : u"EEEE"};
        pattern.Field(forms[std::min(e.count, 4) - 1]);
        break;
      }
      case u'M': {
        const bool standAlone = !hasDayNumber;
        const char16_t* forms[4] = {u"M", u"MM", standAlone ? u"LLL" : u"MMM", standAlone ? u"LLLL" : u"MMMM"};
        pattern.Field(forms[std::min(e.count, 4) - 1]);
        break;
      }
      case u'y':
        if (e.count == 1) {
          pattern.Literal(icu::UnicodeString::fromUTF8(std::to_string(date.wYear % 100)));
        } else {
          pattern.Field(e.count == 2 ? u"yy" : u"yyyy");
        }
        break;
      case u'g':
        pattern.Field(u"G");
        break;
    }
  }
  return pattern.Finish();
}

// The locale's short date pattern with a four-digit year ("M/d/yy" becomes "M/d/y").
bool ShortDatePattern(const icu::Locale& locale, icu::UnicodeString& pattern) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (!simple) return false;
  icu::UnicodeString icuPattern;
  simple->toPattern(icuPattern);
  pattern.remove();
  bool quoted = false;
  for (int i = 0; i < icuPattern.length();) {
    const char16_t c = icuPattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u'y') {
      int run = 0;
      while (i < icuPattern.length() && icuPattern.charAt(i) == u'y') ++i, ++run;
      pattern.append(run == 2 ? u"y" : icu::UnicodeString(run, u'y', run));
      continue;
    }
    pattern.append(c);
    ++i;
  }
  return true;
}

bool LongDatePattern(const icu::Locale& locale, icu::UnicodeString& pattern) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (!simple) return false;
  simple->toPattern(pattern);
  return true;
}

bool IsSpace(char16_t c) { return c == u' ' || c == 0x00A0 || c == 0x202F || c == 0x2009; }

// Removes the day-period fields (a, b, B) of an ICU pattern and the spaces beside them.
icu::UnicodeString WithoutMarker(const icu::UnicodeString& pattern) {
  icu::UnicodeString out;
  bool quoted = false;
  for (int i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (!quoted && (c == u'a' || c == u'b' || c == u'B')) {
      while (!out.isEmpty() && IsSpace(out.charAt(out.length() - 1))) out.truncate(out.length() - 1);
      if (out.isEmpty()) {
        while (i + 1 < pattern.length() && IsSpace(pattern.charAt(i + 1))) ++i;
      }
      continue;
    }
    out.append(c);
  }
  return out;
}

// The locale's time pattern for the flags.
bool DefaultTimePattern(const icu::Locale& locale, DWORD flags, icu::UnicodeString& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return false;
  const ClockChoice clock = clockChoice.load();
  icu::UnicodeString skeleton(u"j");
  if (clock == ClockChoice::twelveHour) skeleton = u"h";
  if (clock == ClockChoice::twentyFourHour || (flags & TIME_FORCE24HOURFORMAT)) skeleton = u"HH";
  if (!(flags & TIME_NOMINUTESORSECONDS)) {
    skeleton.append(u"mm");
    if (!(flags & TIME_NOSECONDS)) skeleton.append(u"ss");
  }
  pattern = generator->getBestPattern(skeleton, status);
  if (U_FAILURE(status)) return false;
  if (flags & TIME_NOTIMEMARKER) pattern = WithoutMarker(pattern);
  return true;
}

// Whether the locale's own times use the 12-hour clock: its preferred hour field is h or K.
bool LocaleUsesTwelveHours(const icu::Locale& locale) {
  icu::UnicodeString pattern;
  const char16_t kind[] = {u'c', u'l', u'o', u'c', u'k', 0};
  const bool ok = CachedPattern(
      locale, kind,
      [&](icu::UnicodeString& p) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) return false;
        p = generator->getBestPattern(u"j", status);
        return U_SUCCESS(status) != 0;
      },
      pattern);
  if (!ok) return false;
  // Quoted text is literal: "HH 'h'" is a 24-hour clock.
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (!quoted && (c == u'h' || c == u'K')) return true;
  }
  return false;
}

// The ICU pattern of a time picture, with the elements the flags drop removed together with the
// literal text in front of them.
icu::UnicodeString TimePattern(const icu::Locale& locale, LPCWSTR picture, DWORD flags, const SYSTEMTIME& time) {
  std::vector<PictureElement> elements = SplitPicture(picture, u"hHmst");
  PatternBuilder pattern;
  icu::UnicodeString pendingLiteral;
  bool anyElement = false;
  for (const PictureElement& e : elements) {
    if (e.letter == 0) {
      pendingLiteral.append(e.literal);
      continue;
    }
    const bool dropped = ((flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) && e.letter == u's') ||
                         ((flags & TIME_NOMINUTESORSECONDS) && e.letter == u'm') ||
                         ((flags & TIME_NOTIMEMARKER) && e.letter == u't');
    if (dropped) {
      if (anyElement) pendingLiteral.remove();
      continue;
    }
    if (!anyElement) {
      // Text in front of the first element stays; spaces left by a dropped leading marker go.
      int start = 0;
      while (start < pendingLiteral.length() && IsSpace(pendingLiteral.charAt(start)) && (flags & TIME_NOTIMEMARKER))
        ++start;
      pendingLiteral.remove(0, start);
    }
    pattern.Literal(pendingLiteral);
    pendingLiteral.remove();
    anyElement = true;
    const bool two = e.count >= 2;
    switch (e.letter) {
      case u'h':
        if (flags & TIME_FORCE24HOURFORMAT) {
          pattern.Field(two ? u"HH" : u"H");
        } else {
          pattern.Field(two ? u"hh" : u"h");
        }
        break;
      case u'H':
        pattern.Field(two ? u"HH" : u"H");
        break;
      case u'm':
        pattern.Field(two ? u"mm" : u"m");
        break;
      case u's':
        pattern.Field(two ? u"ss" : u"s");
        break;
      case u't': {
        if (two) {
          pattern.Field(u"a");
          break;
        }
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(locale, status);
        int32_t count = 0;
        const icu::UnicodeString* markers = symbols.getAmPmStrings(count);
        if (U_SUCCESS(status) && count == 2) {
          const icu::UnicodeString& marker = markers[time.wHour >= 12 ? 1 : 0];
          if (!marker.isEmpty()) pattern.Literal(icu::UnicodeString(marker.char32At(0)));
        }
        break;
      }
    }
  }
  pattern.Literal(pendingLiteral);
  return pattern.Finish();
}

}  // namespace

// ---- control ----

void SetTextLanguageLocale(const char* posixName) {
  std::lock_guard<std::mutex> lock(overrideMutex);
  textLanguage = posixName ? posixName : "";
}

void SetClockChoice(ClockChoice choice) { clockChoice.store(choice); }

ClockChoice GetClockChoice() { return clockChoice.load(); }

void SetUserLocaleName(const char* posixName) {
  std::lock_guard<std::mutex> lock(overrideMutex);
  overrideSet = posixName != nullptr;
  overrideName = posixName ? posixName : "";
}

std::string UserLocaleName() {
  std::lock_guard<std::mutex> lock(overrideMutex);
  if (overrideSet) return IcuLocaleFromPosix(overrideName.c_str());
  return IcuLocaleFromPosix(ChosenPosixName(textLanguage));
}

std::string IcuLocaleFromPosix(const char* posixName) {
  static const std::string fallback = "en_US";
  if (!posixName) return fallback;
  std::string name(posixName);
  for (char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-' || c == '.' || c == '@';
    if (!allowed) return fallback;
  }
  std::string modifier;
  if (const size_t at = name.find('@'); at != std::string::npos) {
    modifier = name.substr(at + 1);
    name.erase(at);
  }
  if (const size_t dot = name.find('.'); dot != std::string::npos) name.erase(dot);
  if (name.empty() || name == "C" || name == "POSIX") return fallback;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  std::string script;
  if (modifier == "latin") script = "Latn";
  if (modifier == "cyrillic") script = "Cyrl";
  if (modifier == "devanagari") script = "Deva";
  if (!script.empty()) {
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos) {
      name += "_" + script;
    } else {
      name.insert(underscore, "_" + script);
    }
  }
  return name;
}

// ---- the platform calls ----

int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer, int bufferSize) {
  if (!IsUserLocale(locale) || !ValidBuffer(buffer, bufferSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD kinds = flags & ~LOCALE_NOUSEROVERRIDE;
  if ((kinds & ~(DATE_SHORTDATE | DATE_LONGDATE)) || kinds == (DATE_SHORTDATE | DATE_LONGDATE) || (picture && kinds)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const SYSTEMTIME when = date ? *date : CurrentLocalTime();
  if (!ValidDate(when)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME day = when;
  day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;

  const icu::Locale icuLocale = CurrentLocale();
  icu::UnicodeString pattern;
  bool ok = true;
  if (picture) {
    pattern = DatePattern(picture, day);
  } else if (kinds == DATE_LONGDATE) {
    ok = CachedPattern(
        icuLocale, u"long date", [&](icu::UnicodeString& p) { return LongDatePattern(icuLocale, p); }, pattern);
  } else {
    ok = CachedPattern(
        icuLocale, u"short date", [&](icu::UnicodeString& p) { return ShortDatePattern(icuLocale, p); }, pattern);
  }
  icu::UnicodeString text;
  if (!ok || !FormatPattern(icuLocale, pattern, ToUDate(day), text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyResult(text, buffer, bufferSize);
}

int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer, int bufferSize) {
  if (!IsUserLocale(locale) || !ValidBuffer(buffer, bufferSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD known = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT;
  if ((flags & ~LOCALE_NOUSEROVERRIDE) & ~known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const SYSTEMTIME when = time ? *time : CurrentLocalTime();
  if (!ValidTime(when)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only the time of day is formatted; it is laid on 1 January 2000.
  SYSTEMTIME clock{};
  clock.wYear = 2000;
  clock.wMonth = 1;
  clock.wDay = 1;
  clock.wHour = when.wHour;
  clock.wMinute = when.wMinute;
  clock.wSecond = when.wSecond;

  const icu::Locale icuLocale = CurrentLocale();
  icu::UnicodeString pattern;
  bool ok = true;
  if (picture) {
    pattern = TimePattern(icuLocale, picture, flags, clock);
  } else {
    const DWORD timeFlags = flags & ~LOCALE_NOUSEROVERRIDE;
    const char16_t kind[] = {u't', u'i', u'm', u'e', static_cast<char16_t>(u'a' + timeFlags),
                             static_cast<char16_t>(u'0' + static_cast<int>(clockChoice.load())), 0};
    ok = CachedPattern(
        icuLocale, kind, [&](icu::UnicodeString& p) { return DefaultTimePattern(icuLocale, timeFlags, p); }, pattern);
  }
  icu::UnicodeString text;
  if (!ok || !FormatPattern(icuLocale, pattern, ToUDate(clock), text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyResult(text, buffer, bufferSize);
}

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR buffer, int bufferSize) {
  if (!IsUserLocale(locale) || !ValidBuffer(buffer, bufferSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const LCTYPE kind = type & ~LOCALE_NOUSEROVERRIDE;
  if (kind == LOCALE_ITIME) {
    const ClockChoice clock = clockChoice.load();
    const bool twelve = clock == ClockChoice::locale ? LocaleUsesTwelveHours(CurrentLocale())
                                                     : clock == ClockChoice::twelveHour;
    return CopyResult(icu::UnicodeString(twelve ? u"0" : u"1"), buffer, bufferSize);
  }
  if (kind == LOCALE_S1159 || kind == LOCALE_S2359) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(CurrentLocale(), status);
    int32_t count = 0;
    const icu::UnicodeString* markers = symbols.getAmPmStrings(count);
    if (U_FAILURE(status) || count != 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return CopyResult(markers[kind == LOCALE_S1159 ? 0 : 1], buffer, bufferSize);
  }
  if (kind != LOCALE_IFIRSTDAYOFWEEK) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(CurrentLocale(), status));
  if (U_FAILURE(status)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
  // ICU counts 1 = Sunday ... 7 = Saturday; the result counts 0 = Monday ... 6 = Sunday.
  const int day = (static_cast<int>(first) + 5) % 7;
  return CopyResult(icu::UnicodeString(static_cast<char16_t>(u'0' + day)), buffer, bufferSize);
}
