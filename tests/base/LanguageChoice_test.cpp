// Which language file config.ini's `language` names, and the locale it is of; where the files
// config.ini names are found.

#include "base/LanguageChoice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/Language.h"
#include "base/ModuleDirectory.h"
#include "tests/support/TempDir.h"

namespace {

// dir/lang.txt holding text as UTF-16LE; its path.
CWideString LanguageFile(const TempDir& dir, const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return CWideString(dir.WriteFile("lang.txt", bytes).c_str());
}

TEST(LanguageChoice, AutoFollowsLcAllLcMessagesLangThenTheLanguageThenEnglish) {
  const std::set<std::string> shipped = {"lang.en.txt", "lang.de.txt", "lang.fr.txt", "lang.pt_BR.txt",
                                         "lang.zh_CN.txt"};
  const auto available = [&](const std::string& name) { return shipped.count(name) > 0; };
  const struct {
    const char* setting;
    LocaleVariables variables;
    const char* file;
    const char* locale;
  } cases[] = {
      {"auto", {"", "", "de_DE.UTF-8"}, "lang.de.txt", "de_DE.UTF-8"},
      {"auto", {"", "fr_CA.UTF-8", "de_DE.UTF-8"}, "lang.fr.txt", "fr_CA.UTF-8"},
      {"auto", {"pt_BR.UTF-8", "fr_FR", "de_DE"}, "lang.pt_BR.txt", "pt_BR.UTF-8"},
      {"auto", {"", "", "zh_CN.UTF-8"}, "lang.zh_CN.txt", "zh_CN.UTF-8"},
      {"auto", {"", "", "de_AT.UTF-8@euro"}, "lang.de.txt", "de_AT.UTF-8@euro"},
      {"auto", {"", "", "de"}, "lang.de.txt", "de"},
      // Territory first, then the language alone, then English.
      {"auto", {"", "", "pt_PT.UTF-8"}, "lang.en.txt", "pt_PT.UTF-8"},
      {"auto", {"", "", "zh_TW.UTF-8"}, "lang.en.txt", "zh_TW.UTF-8"},
      {"auto", {"", "", "ko_KR.UTF-8"}, "lang.en.txt", "ko_KR.UTF-8"},
      // C and POSIX name no language; LC_ALL=C is not passed over for LANG.
      {"auto", {"C", "", "de_DE.UTF-8"}, "lang.en.txt", ""},
      {"auto", {"", "POSIX", "de_DE.UTF-8"}, "lang.en.txt", ""},
      {"auto", {"", "", "C.UTF-8"}, "lang.en.txt", ""},
      {"auto", {"", "", ""}, "lang.en.txt", ""},
      {"auto", {"", "", "../../etc/passwd"}, "lang.en.txt", ""},
      // A file named explicitly wins; its name carries its locale when it has the shipped shape.
      {"lang.de.txt", {"", "fr_FR.UTF-8", "fr_FR.UTF-8"}, "lang.de.txt", "de"},
      {"lang.pt_BR.txt", {"", "", ""}, "lang.pt_BR.txt", "pt_BR"},
      {"my-words.txt", {"", "", "fr_FR"}, "my-words.txt", ""},
      {"", {"", "", "fr_FR"}, "", ""},
  };
  for (const auto& c : cases) {
    const LanguageChoice choice = ChooseLanguage(c.setting, c.variables, available);
    EXPECT_EQ(choice.file, c.file) << c.setting << " " << c.variables.lcAll << "|" << c.variables.lcMessages << "|"
                                   << c.variables.lang;
    EXPECT_EQ(choice.locale, c.locale) << c.setting << " " << c.variables.lang;
  }
  // Without English there is nothing to fall back on.
  EXPECT_EQ(ChooseLanguage("auto", {"", "", "ko_KR"}, [](const std::string&) { return false; }).file, "");
}

TEST(LanguageChoice, LocaleOfTheFileName) {
  EXPECT_EQ(LocaleOfLanguageFile("lang.pt_BR.txt"), "pt_BR");
  EXPECT_EQ(LocaleOfLanguageFile("lang.ru.txt"), "ru");
  EXPECT_EQ(LocaleOfLanguageFile("lang..txt"), "");
  EXPECT_EQ(LocaleOfLanguageFile("lang.x/y.txt"), "");
  EXPECT_EQ(LocaleOfLanguageFile("russian.txt"), "");
}

// A config.ini copied alone into the user's folder still finds the skin, language and pictures
// it names in the shipped folder; a file of the user's own wins.
TEST(SettingsFiles, TheUsersFolderThenTheShippedOne) {
  TempDir home, data;
  const std::string homeDir = home.Path("");
  ModuleDirectoryInputs in;
  in.home = homeDir.c_str();
  in.dataDirectory = data.Path("");
  home.WriteFile(".config/pelmora/config.ini", "[config]\nlanguage=auto\n");
  data.WriteFile("config.ini", "");
  data.WriteFile("lang.de.txt", "x");
  data.WriteFile("skin.pelmorablack.ini", "x");
  const std::string user = FindModuleDirectory(in);
  ASSERT_EQ(user, homeDir + ".config/pelmora/");
  EXPECT_EQ(FindSettingsFile(user, in, "skin.pelmorablack.ini"), data.Path("skin.pelmorablack.ini"));
  EXPECT_EQ(FindSettingsFile(user, in, "missing.ini"), "");
  EXPECT_EQ(FindSettingsFile(user, in, ""), "");
  home.WriteFile(".config/pelmora/skin.pelmorablack.ini", "mine");
  EXPECT_EQ(FindSettingsFile(user, in, "skin.pelmorablack.ini"), user + "skin.pelmorablack.ini");
  // The language is chosen among the files of both folders.
  const LanguageChoice german = FindLanguageFile("auto", user, in, {"", "", "de_DE.UTF-8"});
  EXPECT_EQ(german.file, data.Path("lang.de.txt"));
  EXPECT_EQ(german.locale, "de_DE.UTF-8");
  // Without the shipped folder the name alone is not there.
  EXPECT_EQ(FindSettingsFile(user, ModuleDirectoryInputs{}, "lang.de.txt"), "");
}

TEST(LanguageCount, PluralFormsOfTheLanguage) {
  TempDir dir;
  CLanguage table;
  ASSERT_EQ(table.Load(
                LanguageFile(dir, u"\uFEFFMinute=m1\r\nMinutes=mo\r\nMinutes.Few=mf\r\nMinutes.Many=mm\r\n").GetText()),
            1);
  const struct {
    const char* locale;
    int count;
    const char16_t* text;
  } cases[] = {
      {"", 1, u"m1"},    {"", 2, u"mo"},    {"en_GB", 21, u"mo"}, {"ru_RU.UTF-8", 1, u"m1"}, {"ru", 21, u"m1"},
      {"ru", 11, u"mm"}, {"ru", 2, u"mf"},  {"ru", 12, u"mm"},    {"uk", 24, u"mf"},         {"ru", 5, u"mm"},
      {"pl", 1, u"m1"},  {"pl", 21, u"mm"}, {"pl", 22, u"mf"},    {"pl", 14, u"mm"},         {"cs", 3, u"mf"},
      {"cs", 5, u"mo"},  {"cs", 21, u"mo"}, {"ja", 1, u"mo"},     {"fr", 0, u"m1"},          {"de", 0, u"mo"},
  };
  for (const auto& c : cases) {
    table.SetLocale(c.locale);
    EXPECT_EQ(std::u16string(table.TranslateCount(c.count, "Minute", "Minutes").GetText()), c.text)
        << c.locale << " " << c.count;
  }
}

// A translated format fills in only "%s", in order: a language file cannot make it read more
// than it is given.
TEST(LanguageCount, TranslateWithFillsInOnlyTheGivenTexts) {
  TempDir dir;
  CLanguage table;
  ASSERT_EQ(table.Load(LanguageFile(dir, u"two=%s und %s\r\nmore=%s %s %s %d %n%%\r\n").GetText()), 1);
  EXPECT_EQ(std::u16string(table.TranslateWith("two", {u"a", u"b"}).GetText()), u"a und b");
  EXPECT_EQ(std::u16string(table.TranslateWith("more", {u"x"}).GetText()), u"x   %d %n%%");
  EXPECT_EQ(std::u16string(table.TranslateWith("absent.Key", {u"x"}).GetText()), u"absent.Key");
}

}  // namespace
