#pragma once
// config.ini and the skin file: what they say, with the built-in value of every setting they
// leave out. Both are read once at start-up and never written.

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/StatusBar.h"
#include "base/LanguageChoice.h"
#include "base/ModuleDirectory.h"
#include "base/WideString.h"
#include "calendar/CalendarPalette.h"
#include "forms/FormContext.h"
#include "platform/locale/locale_control.h"
#include "platform/types.h"

// Folders that hold nothing: files are looked for in the given directory only.
ModuleDirectoryInputs NoShippedFolders();

// Room for a path or a file name, terminator included; longer paths are refused.
constexpr int kPathBufferSize = 260;

// directory + name into out (kPathBufferSize bytes). False, with out empty, when name is empty
// or the two do not fit.
bool JoinPath(const std::string& directory, const char* name, char* out);

// The COLORREF of a skin colour value: "#RRGGBB" or "RRGGBB" (hexadecimal, any case); any other
// length gives 0, and unreadable digits end the number as scanf's "%x" does.
COLORREF ParseSkinColor(const char* text);

// The numbers of the settings files, read as the C library's atoi and atof read them but
// without their undefined cases: out-of-range integers saturate, and the decimal point is
// always '.'.
int32_t ParseSettingInt(const char* text);
double ParseSettingDouble(const char* text);

// The longest sync interval taken, a year; longer ones are cut to it.
constexpr int32_t kMaxSyncIntervalMinutes = 366 * 24 * 60;

// The longest default length and reminder lead taken, four weeks.
constexpr int32_t kMaxLeadMinutes = 28 * 24 * 60;

// Section config of config.ini.
struct ConfigSettings {
  char skinFile[kPathBufferSize] = "";      // empty: no skin file is read
  char languageFile[kPathBufferSize] = "";  // empty: no language file is read
  int32_t animationSpeed = 8;
  int32_t showWeekNumber = 0;
  bool showSubjects = true;  // key `showSubjects`: 0 keeps large cells to their number and marks
  bool ownStatusBar = false;  // useWindowsTaskBar reads as 0
  double formSlideSpeed = 0.9;
  int32_t defaultDurationMinutes = 60;                  // 0: a new appointment ends at its start
  int32_t defaultReminderMinutes = kNoDefaultReminder;  // empty or negative: none
  ClockChoice timeFormat = ClockChoice::locale;         // key `timeFormat`: 12, 24 or auto
  std::string storeRoot;              // key `store`: the iCalendar store folder; empty for the default
  char presentation[16] = "auto";     // key `presentation`: auto, software or gpu
  std::string syncCommand;            // empty: no sync
  int32_t syncIntervalMinutes = 15;   // 0: only at start and after the program's own writes
  // Collections by id or display name: where new items go, and (comma-separated) which ones
  // are left out of every screen and which are never written.
  std::string defaultCalendar;
  std::string defaultTaskList;
  std::string hiddenCalendars;
  std::string readOnlyCalendars;
};

// Reads directory + "config.ini". When the file is read, every key it lacks takes its default
// (skin "skin.pelmorablack.ini", language "lang.en.txt", ...); when it cannot be read, config is
// left as it is and the result is false. The language may be "auto" (LanguageChoice.h).
bool ReadConfig(const std::string& directory, ConfigSettings& config);

// config.ini as a start reads it once: the folder it was looked for in and what it held, and
// where the files it names are.
struct StartupConfig {
  std::string directory;
  bool read = false;  // false: no config.ini could be read and `config` holds the built-in values
  ConfigSettings config;
  ModuleDirectoryInputs inputs;  // where the files config.ini names are looked for after `directory`
  std::string languagePath;      // the language file to load; empty: none
  std::string languageLocale;    // the texts' language (POSIX name); empty: unknown
};
StartupConfig ReadStartupConfig();
// The same from the given folders and locale variables. Without a readable config.ini no
// language file is read.
StartupConfig ReadStartupConfig(const ModuleDirectoryInputs& inputs, const LocaleVariables& variables);
// UseLanguage of table with the startup's language file and locale.
void UseStartupLanguage(CLanguage& table, const StartupConfig& startup);
// The clock of every time shown: the one config.ini forces, else the locale's.
void UseStartupClock(const StartupConfig& startup);

// Hands the configured store folder to the store unless the command line chose one already,
// and the collection settings.
void ApplyConfiguredStore(const ConfigSettings& config);
// The store the command line names (empty: none), else the configured one, and the collection
// settings of config.ini.
void ChooseStore(const std::string& commandLineStore, const StartupConfig& startup);
// One line on `err`: the store folder the settings name cannot be used.
void ReportStoreUnavailable(std::FILE* err);

// Section styles.calendar.
struct CalendarSkin {
  COLORREF colors[kCalendarColorCount];  // slot order; slots 0 and 4 have no key
  bool showGridLines = true;
  // directory + file name; empty when the skin names no picture or cannot be read.
  CWideString backgroundImagePath;
  CWideString backgroundImageLandscapePath;
  int32_t backgroundImageOpacity = 0;  // percent; 100 when a read skin lacks the key

  CalendarSkin();
};

struct SkinSettings {
  CalendarSkin calendar;
  SkinColors shared;                        // menu, day view and form sections
  CWideString detailTextColor{u"#000000"};  // styles.detailview colorText, unparsed
  StatusColors status;                      // styles.statusbar
};

// Applies directory + skinFile to skin: a colour key with a value (in styles.statusbar one of 2
// or more characters) replaces its target, every other target keeps what skin held. False when
// the file cannot be read; skin is then untouched. The skin and its pictures that directory
// lacks are looked for where `shipped` finds the program's files (FindSettingsFile).
bool ReadSkin(const std::string& directory, const char* skinFile, SkinSettings& skin,
              const ModuleDirectoryInputs& shipped = NoShippedFolders());

// Puts the shared colours and detailTextColor of skin into the forms' context.
void SkinIntoFormContext(const SkinSettings& skin, FormContext& context);
