/*
 * Checks the texts, counts and error codes of GetDateFormatW, GetTimeFormatW and GetLocaleInfoW,
 * and how the user's locale is picked. The locale name, the language of the texts and the clock
 * choice are settings that outlast the call that makes them. The small helpers therefore set a
 * locale, make one call and reset it with null, while tests that change a setting directly put it
 * back themselves. The environment tests also clear the locale variables first and restore them
 * afterwards.
 */
#include "platform/locale/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/locale/locale_control.h"

namespace {

// Does no range check, because the error tests need impossible values such as month 13 or hour 24.
// The weekday field stays 0, so weekday names in the expected texts have to be worked out from the
// date.
SYSTEMTIME Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  return t;
}

using FormatCall = int (*)(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR, int);

// Formats through a 64-character buffer and checks the returned count against the text.
std::u16string Format(FormatCall call, const char* locale, const SYSTEMTIME& t, DWORD flags, const char16_t* picture) {
  SetUserLocaleName(locale);
  WCHAR buffer[64];
  const int n = call(LOCALE_USER_DEFAULT, flags, &t, picture, buffer, 64);
  // Reset before the result is looked at, so a failed call does not leave its locale to the next
  // test.
  SetUserLocaleName(nullptr);
  // Zero can only mean failure: the count includes the terminator, so even an empty text returns
  // 1.
  if (n == 0) return u"<failed>";
  EXPECT_EQ(static_cast<size_t>(n), std::char_traits<char16_t>::length(buffer) + 1);
  return buffer;
}

std::u16string Date(const char* locale, const SYSTEMTIME& t, DWORD flags, const char16_t* picture) {
  return Format(GetDateFormatW, locale, t, flags, picture);
}

std::u16string TimeText(const char* locale, const SYSTEMTIME& t, DWORD flags, const char16_t* picture) {
  return Format(GetTimeFormatW, locale, t, flags, picture);
}

// The answer is a single digit, so success is exactly 2: the digit and its terminator.
std::u16string FirstDay(const char* locale) {
  SetUserLocaleName(locale);
  WCHAR buffer[16];
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, buffer, 16);
  SetUserLocaleName(nullptr);
  return n == 2 ? std::u16string(buffer) : u"<failed>";
}

TEST(LocaleName, PosixNamesMapToIcuIds) {
  // The charset after the dot is dropped. A modifier that names a script moves into the ICU id, as
  // in sr_RS@latin to sr_Latn_RS, and @euro is dropped. C, POSIX, empty, null and text that is not
  // shaped like a locale name all fall back to en_US.
  const struct {
    const char* posix;
    const char* icu;
  } cases[] = {
      {"de_DE.UTF-8", "de_DE"},
      {"de_DE.utf8", "de_DE"},
      {"de_DE@euro", "de_DE"},
      {"en_GB.ISO-8859-1", "en_GB"},
      {"sr_RS@latin", "sr_Latn_RS"},
      {"sr@cyrillic", "sr_Cyrl"},
      {"fr", "fr"},
      {"C", "en_US"},
      {"C.UTF-8", "en_US"},
      {"POSIX", "en_US"},
      {"", "en_US"},
      {nullptr, "en_US"},
      {"../../etc/x", "en_US"},
      {"de DE", "en_US"},
  };
  for (const auto& c : cases) EXPECT_EQ(IcuLocaleFromPosix(c.posix), c.icu) << (c.posix ? c.posix : "null");
}

// Starts each test with the three variables unset, so the locale of the machine running it has no
// influence, and puts them back afterwards. Only the environment is restored here; a name or text
// language set by a test is reset by that test.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The flag keeps an unset variable apart from one set to an empty value. The text is copied
      // because the pointer from getenv need not stay valid once the variable is changed.
      saved.emplace_back(value != nullptr, value ? value : "");
      unsetenv(name);
    }
  }
  void TearDown() override {
    // Relies on SetUp having saved the values in the order of kNames; the bound must match that
    // array's length.
    for (size_t i = 0; i < 3; ++i) {
      if (saved[i].first) {
        setenv(kNames[i], saved[i].second.c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_TIME", "LANG"};
  std::vector<std::pair<bool, std::string>> saved;
};

TEST_F(LocaleEnvironment, VariablesAreTriedInOrderAndEmptyOnesSkipped) {
  // With nothing set, the fallback is en_US. Each step below adds a variable of higher rank: LANG,
  // then LC_TIME, then LC_ALL.
  EXPECT_EQ(UserLocaleName(), "en_US");
  setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(UserLocaleName(), "fr_FR");
  setenv("LC_TIME", "de_AT.UTF-8", 1);
  EXPECT_EQ(UserLocaleName(), "de_AT");
  // An empty LC_ALL counts as unset, so LC_TIME still decides.
  setenv("LC_ALL", "", 1);
  EXPECT_EQ(UserLocaleName(), "de_AT");
  setenv("LC_ALL", "sv_SE", 1);
  EXPECT_EQ(UserLocaleName(), "sv_SE");
  // A name set by the program wins even over LC_ALL, and null hands the choice back to the
  // environment.
  SetUserLocaleName("it_IT.UTF-8");
  EXPECT_EQ(UserLocaleName(), "it_IT");
  SetUserLocaleName(nullptr);
  EXPECT_EQ(UserLocaleName(), "sv_SE");
}

// The locale dates follow, from the environment and the language of the program's texts.
TEST_F(LocaleEnvironment, DatesFollowTheTextsLanguageWhenLcAllAndLcTimeNameNone) {
  // A null in the first three columns leaves that variable unset; a null textLanguage means the
  // texts name no language.
  const struct {
    const char* lcAll;
    const char* lcTime;
    const char* lang;
    const char* textLanguage;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "en_US"},
      {nullptr, nullptr, "fr_FR.UTF-8", nullptr, "fr_FR"},
      {nullptr, nullptr, nullptr, "de", "de"},
      // LANG names another language: the texts' language decides.
      {nullptr, nullptr, "en_US.UTF-8", "de", "de"},
      {nullptr, nullptr, "en_US.UTF-8", "pt_BR", "pt_BR"},
      // LANG names the same language: its territory stays (British dates with English texts).
      {nullptr, nullptr, "en_GB.UTF-8", "en", "en_GB"},
      {nullptr, nullptr, "de_AT.UTF-8", "de", "de_AT"},
      // LC_TIME or LC_ALL naming a locale wins over the texts' language.
      {nullptr, "sv_SE.UTF-8", "en_US.UTF-8", "de", "sv_SE"},
      {"nl_NL.UTF-8", nullptr, nullptr, "ru", "nl_NL"},
      {"nl_NL.UTF-8", "sv_SE", nullptr, "ru", "nl_NL"},
      // C and POSIX name no locale.
      {nullptr, "C", "en_US.UTF-8", "ru", "ru"},
      {"POSIX", nullptr, nullptr, "ja", "ja"},
      {nullptr, "C.UTF-8", nullptr, "fr_CA", "fr_CA"},
      {nullptr, "C", "de_DE.UTF-8", nullptr, "en_US"},
      // LC_TIME=C is not LANG: a same-language LANG does not come back through it.
      {nullptr, "C", "de_AT.UTF-8", "de", "de"},
      {nullptr, nullptr, "C", "", "en_US"},
  };
  for (const auto& c : cases) {
    // Unsetting on null matters as much as setting: otherwise a case would inherit the variables
    // of the one before.
    const auto set = [](const char* name, const char* value) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    };
    set("LC_ALL", c.lcAll);
    set("LC_TIME", c.lcTime);
    set("LANG", c.lang);
    SetTextLanguageLocale(c.textLanguage);
    EXPECT_EQ(UserLocaleName(), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcTime ? c.lcTime : "-") << " " << (c.lang ? c.lang : "-") << " "
        << (c.textLanguage ? c.textLanguage : "-");
  }
  SetTextLanguageLocale(nullptr);
  // The choice reaches the calls: German month names and Monday first for German texts.
  unsetenv("LC_ALL");
  unsetenv("LC_TIME");
  setenv("LANG", "en_US.UTF-8", 1);
  SetTextLanguageLocale("de");
  WCHAR text[64];
  const SYSTEMTIME march = Time(2008, 3, 12);
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &march, u"MMMM", text, 64), 0);
  EXPECT_EQ(std::u16string(text), u"März");
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, text, 64), 0);
  EXPECT_EQ(std::u16string(text), u"0");
  SetTextLanguageLocale(nullptr);
  // Without a text language, LANG decides again: en_US starts its week on Sunday, which is 6 when
  // Monday is 0.
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, text, 64), 0);
  EXPECT_EQ(std::u16string(text), u"6");
}

TEST(LocaleInfo, FirstDayOfWeekCountsFromMonday) {
  // Monday is 0 and Sunday 6, unlike the C library's tm_wday, where Sunday is 0. "C" gives 6
  // because it falls back to en_US.
  EXPECT_EQ(FirstDay("de_DE.UTF-8"), u"0");
  EXPECT_EQ(FirstDay("en_GB"), u"0");
  EXPECT_EQ(FirstDay("en_US.UTF-8"), u"6");
  EXPECT_EQ(FirstDay("C"), u"6");
  EXPECT_EQ(FirstDay("ar_EG"), u"5");  // Saturday
}

TEST(LocaleInfo, UnknownTypeAndLocaleFail) {
  WCHAR buffer[16];
  // Cleared first, so the code checked below must come from the failing call.
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, buffer, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  // Only the user and system defaults are accepted here; an explicit locale id is refused as a bad
  // parameter.
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_IFIRSTDAYOFWEEK, buffer, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // LOCALE_NOUSEROVERRIDE may be combined with the type and does not make it unknown. The 2 is one
  // digit plus the terminator.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IFIRSTDAYOFWEEK | LOCALE_NOUSEROVERRIDE, buffer, 16), 2);
}

TEST(DateFormat, Pictures) {
  // One letter prints a number without padding and two letters pad it, so for 2008 y gives 8 and
  // yy gives 08. Quoted text is copied as it stands, and a doubled quote gives one quote inside or
  // outside quoted text: 'it''s' '' becomes it's '. An unclosed quote runs to the end, so the d in
  // 'unclosed d stays a letter. An empty picture gives empty text, unlike a null one, which
  // selects the locale's own format.
  const struct {
    const char* locale;
    SYSTEMTIME date;
    const char16_t* picture;
    const char16_t* expected;
  } cases[] = {
      {"en_US", Time(2008, 12, 1), u"MMMM", u"December"},
      {"de_DE.UTF-8", Time(2008, 3, 1), u"MMMM", u"März"},
      {"ru_RU", Time(2008, 1, 1), u"MMMM", u"январь"},      // stand-alone alone
      {"ru_RU", Time(2008, 1, 5), u"d MMMM", u"5 января"},  // genitive beside a day
      {"en_US", Time(2007, 12, 24), u"ddd", u"Mon"},
      {"en_US", Time(2007, 12, 30), u"dddd", u"Sunday"},
      {"de_DE", Time(2007, 12, 26), u"ddd", u"Mi"},
      {"en_US", Time(2008, 3, 5), u"d M yy yyyy", u"5 3 08 2008"},
      {"en_US", Time(2008, 3, 5), u"dd.MM.y", u"05.03.8"},
      {"en_US", Time(2008, 3, 5), u"MMM", u"Mar"},
      {"en_US", Time(2008, 3, 5), u"'day' d, 'it''s' ''", u"day 5, it's '"},
      {"en_US", Time(2008, 3, 5), u"'unclosed d", u"unclosed d"},
      // Proleptic Gregorian: 4 October 1582 is a Monday here (a Thursday in the Julian calendar).
      {"en_US", Time(1582, 10, 4), u"dddd yyyy", u"Monday 1582"},
      {"en_US", Time(2024, 2, 29), u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Date(c.locale, c.date, 0, c.picture), c.expected) << c.locale;
}

TEST(DateFormat, ShortAndLongDates) {
  const SYSTEMTIME march5 = Time(2008, 3, 5, 12);
  EXPECT_EQ(Date("en_US", march5, DATE_SHORTDATE, nullptr), u"3/5/2008");
  // Flags of 0 with no picture mean the short date.
  EXPECT_EQ(Date("en_US", march5, 0, nullptr), u"3/5/2008");
  EXPECT_EQ(Date("de_DE", march5, DATE_SHORTDATE, nullptr), u"05.03.2008");
  EXPECT_EQ(Date("en_US", march5, DATE_LONGDATE, nullptr), u"Wednesday, March 5, 2008");
  EXPECT_EQ(Date("de_DE", march5, DATE_LONGDATE | LOCALE_NOUSEROVERRIDE, nullptr), u"Mittwoch, 5. März 2008");
}

TEST(DateFormat, TimeZoneDoesNotShiftTheDate) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string savedValue = saved ? saved : "";
  // This zone is 14 hours ahead of UTC. If the fields were taken as UTC and printed in local time,
  // 23:30 on 31 December would come out as 13:30 on 1 January.
  setenv("TZ", "Pacific/Kiritimati", 1);
  // Makes the C library read the changed TZ; the restore below needs the same call.
  tzset();
  EXPECT_EQ(Date("en_US", Time(2008, 12, 31, 23, 30), 0, u"d MMMM yyyy"), u"31 December 2008");
  EXPECT_EQ(TimeText("de_DE", Time(2008, 12, 31, 23, 30), 0, u"HH:mm"), u"23:30");
  if (saved) {
    setenv("TZ", savedValue.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(DateFormat, BufferSizesAndErrors) {
  const SYSTEMTIME t = Time(2008, 12, 1);
  WCHAR buffer[16];
  // The calls below are direct, not through Date(), so the name stays set until the reset at the
  // end of the test.
  SetUserLocaleName("en_US");
  // A null buffer with size 0 asks for the size needed, terminator included. The two calls that
  // follow try that size, which just fits, and one less, which fails.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, u"MMMM", nullptr, 0), 9);  // "December" + 0
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, u"MMMM", buffer, 9), 9);
  EXPECT_EQ(std::u16string(buffer), u"December");
  buffer[0] = u'x';
  SetLastError(0);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, u"MMMM", buffer, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // The flag errors are a format flag beside a picture, both date formats at once, and an
  // unsupported bit. The dates must exist in the calendar: 2007 is no leap year, so 29 February
  // fails, as do month 13 and day 0.
  const struct {
    LCID locale;
    DWORD flags;
    SYSTEMTIME date;
    const char16_t* picture;
    DWORD error;
  } failures[] = {
      {LOCALE_USER_DEFAULT, DATE_SHORTDATE, t, u"MMMM", ERROR_INVALID_FLAGS},
      {LOCALE_USER_DEFAULT, DATE_SHORTDATE | DATE_LONGDATE, t, nullptr, ERROR_INVALID_FLAGS},
      {LOCALE_USER_DEFAULT, 0x10, t, nullptr, ERROR_INVALID_FLAGS},
      {LOCALE_USER_DEFAULT, 0, Time(2008, 13, 1), nullptr, ERROR_INVALID_PARAMETER},
      {LOCALE_USER_DEFAULT, 0, Time(2007, 2, 29), nullptr, ERROR_INVALID_PARAMETER},
      {LOCALE_USER_DEFAULT, 0, Time(2008, 4, 0), nullptr, ERROR_INVALID_PARAMETER},
      {0x0409, 0, t, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& f : failures) {
    SetLastError(0);
    EXPECT_EQ(GetDateFormatW(f.locale, f.flags, &f.date, f.picture, buffer, 16), 0);
    EXPECT_EQ(GetLastError(), f.error);
  }
  // A null buffer is accepted only with size 0, and a negative size is refused.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, nullptr, 16), 0);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, buffer, -1), 0);
  // A null date is today: some non-empty short date.
  EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, 16), 6);
  SetUserLocaleName(nullptr);
}

TEST(TimeFormat, DefaultsAndFlags) {
  const SYSTEMTIME t = Time(2008, 3, 5, 14, 5, 9);
  // ICU 72 and later put a narrow no-break space before the English day period.
  EXPECT_EQ(TimeText("en_US", t, TIME_NOSECONDS, nullptr), u"2:05\u202FPM");
  // Without a picture the locale's own format is used, and the flags remove parts of it together
  // with their separators: 14:05:09 becomes 2:05 with no seconds, and 2 with no minutes either.
  // TIME_NOTIMEMARKER also takes away the space before PM.
  EXPECT_EQ(TimeText("en_US", t, 0, nullptr), u"2:05:09\u202FPM");
  EXPECT_EQ(TimeText("en_US", t, TIME_NOSECONDS | TIME_NOTIMEMARKER, nullptr), u"2:05");
  // Forcing 24 hours turns 2 into 14 and drops the marker as well.
  EXPECT_EQ(TimeText("en_US", t, TIME_NOSECONDS | TIME_FORCE24HOURFORMAT, nullptr), u"14:05");
  // Midnight is hour 0, which a 12-hour clock shows as 12.
  EXPECT_EQ(TimeText("en_US", Time(2008, 3, 5, 0, 0), TIME_NOSECONDS, nullptr), u"12:00\u202FAM");
  EXPECT_EQ(TimeText("de_DE", t, TIME_NOSECONDS, nullptr), u"14:05");
  EXPECT_EQ(TimeText("de_DE", t, 0, nullptr), u"14:05:09");
  EXPECT_EQ(TimeText("en_US", t, TIME_NOMINUTESORSECONDS, nullptr), u"2\u202FPM");
  EXPECT_EQ(TimeText("en_US", t, TIME_NOMINUTESORSECONDS | TIME_FORCE24HOURFORMAT, nullptr), u"14");
}

// Accepts texts of any length that fits, where FirstDay insists on one digit.
std::u16string Info(const char* locale, LCTYPE type) {
  SetUserLocaleName(locale);
  WCHAR buffer[32];
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 32);
  SetUserLocaleName(nullptr);
  return n > 0 ? std::u16string(buffer) : u"<failed>";
}

// The clock a setting forces replaces the locale's in the default format and LOCALE_ITIME, and
// nowhere else: a picture and TIME_FORCE24HOURFORMAT keep their own.
TEST(TimeFormat, TheForcedClockOrTheLocales) {
  const SYSTEMTIME t = Time(2008, 3, 5, 14, 5, 9);
  // shown is the default format without seconds, itime is "0" for a 12-hour clock and "1" for a
  // 24-hour one, and forced24 is the default format with TIME_FORCE24HOURFORMAT.
  const struct {
    ClockChoice clock;
    const char* locale;
    const char16_t *shown, *itime, *forced24;
  } cases[] = {
      {ClockChoice::locale, "en_US", u"2:05\u202FPM", u"0", u"14:05"},
      {ClockChoice::locale, "de_DE", u"14:05", u"1", u"14:05"},
      // An h in quotes is no 12-hour clock.
      {ClockChoice::locale, "fr_CA", u"14 h 05", u"1", u"14 h 05"},
      {ClockChoice::locale, "ja_JP", u"14:05", u"1", u"14:05"},
      {ClockChoice::twentyFourHour, "en_US", u"14:05", u"1", u"14:05"},
      {ClockChoice::twelveHour, "de_DE", u"2:05\u202FPM", u"0", u"14:05"},
      {ClockChoice::twelveHour, "en_GB", u"2:05\u202Fpm", u"0", u"14:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locale << " " << static_cast<int>(c.clock));
    SetClockChoice(c.clock);
    EXPECT_EQ(TimeText(c.locale, t, TIME_NOSECONDS, nullptr), c.shown);
    EXPECT_EQ(Info(c.locale, LOCALE_ITIME), c.itime);
    EXPECT_EQ(TimeText(c.locale, t, TIME_NOSECONDS | TIME_FORCE24HOURFORMAT, nullptr), c.forced24);
    // An explicit h stays a 12-hour figure under each clock choice, so 14:05 gives 2:05 in all the
    // cases.
    EXPECT_EQ(TimeText(c.locale, t, 0, u"h:mm"), u"2:05");
  }
  // The clock choice outlasts the test, so it goes back to the locale's before other tests format
  // times.
  SetClockChoice(ClockChoice::locale);
  EXPECT_EQ(Info("en_US", LOCALE_S1159), u"AM");
  EXPECT_EQ(Info("en_US", LOCALE_S2359), u"PM");
  // The AM text is there even though German times use a 24-hour clock by default.
  EXPECT_EQ(Info("de_DE", LOCALE_S1159), u"AM");
}

TEST(TimeFormat, Pictures) {
  const SYSTEMTIME t = Time(2008, 3, 5, 14, 5, 9);
  // Flags also edit a given picture. Leaving out seconds drops ss and the colon before it, and
  // leaving out the marker drops tt with its space, whether it stands first or last.
  // TIME_FORCE24HOURFORMAT makes h count to 23, so h:mm gives 14:05. A single t prints only the
  // first letter of the marker.
  const struct {
    DWORD flags;
    const char16_t* picture;
    const char16_t* expected;
  } cases[] = {
      {0, u"HH:mm:ss", u"14:05:09"},
      {0, u"h:m:s", u"2:5:9"},
      {0, u"hh 'o''clock' tt", u"02 o'clock PM"},
      {0, u"h t", u"2 P"},
      {TIME_NOSECONDS, u"HH:mm:ss", u"14:05"},
      {TIME_NOMINUTESORSECONDS, u"HH:mm:ss", u"14"},
      {TIME_NOTIMEMARKER, u"tt hh:mm", u"02:05"},
      {TIME_NOTIMEMARKER, u"hh:mm tt", u"02:05"},
      {TIME_FORCE24HOURFORMAT, u"h:mm", u"14:05"},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeText("en_US", t, c.flags, c.picture), c.expected);
}

TEST(TimeFormat, Errors) {
  WCHAR buffer[16];
  // Hours run from 0 to 23 and minutes from 0 to 59, so 24 and 60 are the first values refused;
  // 0x100 is an unsupported flag.
  const struct {
    DWORD flags;
    SYSTEMTIME time;
    DWORD error;
  } failures[] = {
      {0x100, Time(2008, 3, 5, 14), ERROR_INVALID_FLAGS},
      {0, Time(2008, 3, 5, 24), ERROR_INVALID_PARAMETER},
      {0, Time(2008, 3, 5, 12, 60), ERROR_INVALID_PARAMETER},
  };
  for (const auto& f : failures) {
    // Cleared in each round, so a code left by the previous case cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, f.flags, &f.time, nullptr, buffer, 16), 0);
    EXPECT_EQ(GetLastError(), f.error);
  }
  // The date part of a time is not looked at.
  SYSTEMTIME noDate = Time(0, 0, 0, 9, 30);
  // GetDateFormatW refuses a day of 0, but here the same zero fields still give 09:30.
  EXPECT_EQ(TimeText("de_DE", noDate, TIME_NOSECONDS, nullptr), u"09:30");
}

}  // namespace
