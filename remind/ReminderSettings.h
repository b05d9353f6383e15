#pragma once
// What the reminder service reads of config.ini (section config): the store, how long a
// snoozed reminder waits, and how far back a reminder missed while the service did not run is
// still shown.

#include <string>

#include "base/AppSettings.h"
#include "base/LanguageChoice.h"
#include "base/ModuleDirectory.h"

struct ReminderSettings {
  std::string store;            // key `store`; empty for the usual choice
  std::string hiddenCalendars;  // key `hiddenCalendars`: collections that give no reminders
  std::string language;         // key `language`, as the calendar reads it; empty (none) without a config.ini
  int snoozeMinutes = 5;
  int missedReminderHours = 12;
  ClockChoice clock = ClockChoice::locale;  // key `timeFormat`, as the calendar reads it
};

// Reads directory + "config.ini"; keys it lacks, and values out of range, keep their defaults
// (the language the calendar's default, lang.en.txt).
ReminderSettings ReadReminderSettings(const std::string& directory);

// Loads the language settings.language names into table, found as the calendar finds it
// (config.ini's folder, then the shipped one), so that the notifications speak the calendar's
// language.
void UseReminderLanguage(CLanguage& table, const ReminderSettings& settings, const std::string& directory,
                         const ModuleDirectoryInputs& folders, const LocaleVariables& variables);
