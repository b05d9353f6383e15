#pragma once
// What the reminder service reads of config.ini (section config): the store, how long a
// snoozed reminder waits, and how far back a reminder missed while the service did not run is
// still shown.

#include <string>

struct ReminderSettings {
  std::string store;  // key `store`; empty for the usual choice
  std::string hiddenCalendars;  // key `hiddenCalendars`: collections that give no reminders
  int snoozeMinutes = 5;
  int missedReminderHours = 12;
};

// Reads directory + "config.ini"; keys it lacks, and values out of range, keep their defaults.
ReminderSettings ReadReminderSettings(const std::string& directory);
