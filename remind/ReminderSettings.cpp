/*
 * Reads the service's settings from config.ini over the defaults of ReminderSettings, and loads
 * the language they name. A number out of range is ignored rather than clamped.
 */
#include "remind/ReminderSettings.h"

#include <cstdlib>

#include "base/IniFile.h"

namespace {

constexpr int kMaxSnoozeMinutes = 24 * 60;
constexpr int kMaxMissedHours = 24 * 31;

}  // namespace

void UseReminderLanguage(CLanguage& table, const ReminderSettings& settings, const std::string& directory,
                         const ModuleDirectoryInputs& folders, const LocaleVariables& variables) {
  const LanguageChoice choice = FindLanguageFile(settings.language, directory, folders, variables);
  UseLanguage(table, choice.file, choice.locale);
}

ReminderSettings ReadReminderSettings(const std::string& directory) {
  ReminderSettings settings;
  CIniFile ini;
  // The file name is appended as it stands, so directory must already end in a separator.
  if (!ini.Read((directory + "config.ini").c_str())) {
    return settings;
  }
  settings.store = ini.GetString("config", "store", "");
  settings.hiddenCalendars = ini.GetString("config", "hiddenCalendars", "");
  settings.language = ini.GetString("config", "language", "lang.en.txt");
  settings.clock = ParseClockChoice(ini.GetString("config", "timeFormat", "auto"));
  const int snooze = ini.GetInt("config", "snoozeMinutes", settings.snoozeMinutes);
  // 1440 minutes, a full day, is still accepted; 0 or 1441 leaves the default of 5.
  if (snooze >= 1 && snooze <= kMaxSnoozeMinutes) {
    settings.snoozeMinutes = snooze;
  }
  const int missed = ini.GetInt("config", "missedReminderHours", settings.missedReminderHours);
  // Unlike the snooze time, 0 is valid here; the upper limit is 744 hours, and 745 leaves the
  // default of 12.
  if (missed >= 0 && missed <= kMaxMissedHours) {
    settings.missedReminderHours = missed;
  }
  return settings;
}
