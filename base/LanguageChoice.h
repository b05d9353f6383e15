#pragma once
// Which language file config.ini's `language` names, and the locale that language is of.

#include <functional>
#include <string>

#include "base/Language.h"
#include "base/ModuleDirectory.h"

// The locale variables the choice reads (empty: unset).
struct LocaleVariables {
  std::string lcAll;
  std::string lcMessages;
  std::string lang;
};
LocaleVariables CurrentLocaleVariables();

struct LanguageChoice {
  std::string file;    // the language file's name; empty when none is to be read
  std::string locale;  // POSIX name of the texts' language ("de", "pt_BR.UTF-8"); empty: unknown
};

// setting "auto": the file of the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty, lang.<language>_<TERRITORY>.txt, then lang.<language>.txt, then lang.en.txt, the first
// that `available` says is there; the locale is that variable's (C and POSIX name none). Any
// other setting is the file's own name, its locale the one the name carries (lang.<locale>.txt);
// an empty setting names no file.
LanguageChoice ChooseLanguage(const std::string& setting, const LocaleVariables& variables,
                              const std::function<bool(const std::string& name)>& available);

// ChooseLanguage for config.ini's `setting` in directory over the files FindSettingsFile finds
// there or in the shipped folders; `file` is then the path to load (empty: none is there).
LanguageChoice FindLanguageFile(const std::string& setting, const std::string& directory,
                                const ModuleDirectoryInputs& inputs, const LocaleVariables& variables);

// "pt_BR" of "lang.pt_BR.txt"; empty for a name of another shape.
std::string LocaleOfLanguageFile(const std::string& name);

// Loads the language file at path (none when empty) into table, and makes locale the language
// that its counts and the process's dates follow (platform/locale).
void UseLanguage(CLanguage& table, const std::string& path, const std::string& locale);
