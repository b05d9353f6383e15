/*
 * Decides which language file to load and which locale its texts follow, then applies both.
 * ChooseLanguage works on names alone and asks its available callback which files exist;
 * FindLanguageFile supplies that callback from the settings folders and turns the chosen name into
 * a path. UseLanguage takes such a path and locale and hands them to the table and to the
 * process's locale setting.
 */
#include "base/LanguageChoice.h"

#include <cstdlib>

#include "base/Language.h"
#include "base/WideString.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"

namespace {

constexpr char kAuto[] = "auto";
// Arrays rather than pointers, because LocaleOfLanguageFile takes their lengths with sizeof.
constexpr char kPrefix[] = "lang.";
constexpr char kSuffix[] = ".txt";
constexpr char kEnglish[] = "lang.en.txt";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from null, which getenv returns for an unset variable.
  return value ? value : "";
}

bool IsLetters(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

}  // namespace

LocaleVariables CurrentLocaleVariables() {
  return LocaleVariables{Variable("LC_ALL"), Variable("LC_MESSAGES"), Variable("LANG")};
}

LanguageChoice ChooseLanguage(const std::string& setting, const LocaleVariables& variables,
                              const std::function<bool(const std::string& name)>& available) {
  // A file named outright is not checked with available here; FindLanguageFile finds out whether
  // it exists.
  if (setting != kAuto) return LanguageChoice{setting, LocaleOfLanguageFile(setting)};
  std::string locale;
  // The first variable that is not empty decides alone: with LC_ALL=C, a LANG of de_DE is not
  // looked at.
  for (const std::string* variable : {&variables.lcAll, &variables.lcMessages, &variables.lang}) {
    if (!variable->empty()) {
      locale = *variable;
      break;
    }
  }
  // "de_AT.UTF-8@euro": language de, territory AT. C, POSIX and names of other shapes give none.
  const std::string name = locale.substr(0, locale.find_first_of(".@"));
  const std::string language = name.substr(0, name.find('_'));
  const std::string territory = name.find('_') == std::string::npos ? "" : name.substr(name.find('_') + 1);
  // "C" and "POSIX" consist of letters too, so they have to be ruled out by name.
  const bool named =
      IsLetters(language) && language != "C" && language != "POSIX" && (territory.empty() || IsLetters(territory));
  if (!named) return LanguageChoice{available(kEnglish) ? kEnglish : "", ""};
  // "pt_BR.UTF-8" tries lang.pt_BR.txt, then lang.pt.txt. Without a territory the first candidate
  // is empty and is skipped.
  for (const std::string& candidate : {territory.empty() ? std::string() : language + "_" + territory, language}) {
    if (candidate.empty()) continue;
    const std::string file = kPrefix + candidate + kSuffix;
    if (available(file)) return LanguageChoice{file, locale};
  }
  return LanguageChoice{available(kEnglish) ? kEnglish : "", locale};
}

LanguageChoice FindLanguageFile(const std::string& setting, const std::string& directory,
                                const ModuleDirectoryInputs& inputs, const LocaleVariables& variables) {
  LanguageChoice choice = ChooseLanguage(setting, variables, [&](const std::string& name) {
    return !FindSettingsFile(directory, inputs, name.c_str()).empty();
  });
  // The same search now gives the path instead of a yes or no. When a file named in the setting is
  // not found, the path is empty but the locale stays.
  choice.file = FindSettingsFile(directory, inputs, choice.file.c_str());
  return choice;
}

std::string LocaleOfLanguageFile(const std::string& name) {
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  // The length test also keeps prefix and suffix from sharing a dot: "lang.txt" has 8 characters,
  // fewer than 5 + 4. For "lang.pt_BR.txt", 14 - 5 - 4 leaves the 5 characters of "pt_BR".
  if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kSuffix) != 0)
    return {};
  const std::string locale = name.substr(prefix, name.size() - prefix - suffix);
  const std::string language = locale.substr(0, locale.find('_'));
  const std::string territory = locale.find('_') == std::string::npos ? "" : locale.substr(locale.find('_') + 1);
  // An underscore demands a territory after it, so "lang.de_.txt" gives no locale.
  if (!IsLetters(language) || (locale.find('_') != std::string::npos && !IsLetters(territory))) return {};
  return locale;
}

void UseLanguage(CLanguage& table, const std::string& path, const std::string& locale) {
  // The temporary wide string lives until the end of this statement, so its pointer stays valid
  // throughout Load.
  if (!path.empty()) table.Load(CWideString(Utf8ToWide(path).c_str()).GetText());
  table.SetLocale(locale);
  SetTextLanguageLocale(locale.c_str());
}
