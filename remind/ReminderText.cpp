/*
 * Builds the texts that leave the service: the desktop notification for a due reminder and the
 * line --next prints. Dates in notifications go through the locale functions, while NextLine uses
 * a fixed numeric format. Both pass the subject through OneLine.
 */
#include "remind/ReminderText.h"

#include <time.h>

#include <cstdio>

#include "base/DateTime.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"

namespace {

enum class TimePart { longDate, timeOfDay };

std::u16string Formatted(TimePart part, const StoreTime& t) {
  SYSTEMTIME st{};
  MakeSystemTime(st, t.year, t.month, t.day, t.hour, t.minute, 0);
  WCHAR buffer[128];
  const int n = part == TimePart::longDate
                    ? GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, buffer, 128)
                    : GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, buffer, 128);
  // On success the count includes the terminating null, so a time of "14:30" returns 6 and 5
  // characters are kept. A failed call returns 0 and gives an empty string.
  return n > 0 ? std::u16string(buffer, static_cast<size_t>(n - 1)) : std::u16string();
}

std::string Text(const CLanguage& language, const char* key) { return WideToUtf8(language.Translate(key).GetText()); }

// One line for a notification: the subject's line breaks and tabs become spaces.
std::string OneLine(std::string text) {
  // Characters are replaced one for one, so a CR LF pair becomes two spaces.
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      c = ' ';
    }
  }
  return text;
}

}  // namespace

DesktopNotification ReminderNotification(const CLanguage& language, const DueReminder& due) {
  const StoreReminder& r = due.reminder;
  DesktopNotification n;
  n.appName = kReminderAppName;
  n.icon = kReminderIcon;
  n.desktopEntry = "pelmora";
  n.summary = OneLine(r.subject);
  if (due.missed) {
    n.body = Text(language, "remind.Missed") + "\n";
  }
  const std::u16string date = Formatted(TimePart::longDate, r.start);
  n.body +=
      r.allDay
          ? WideToUtf8(date)
          : WideToUtf8(
                language.TranslateWith("remind.When", {date.c_str(), Formatted(TimePart::timeOfDay, r.start).c_str()})
                    .GetText());
  if (!r.location.empty()) {
    n.body += "\n" + r.location;
  }
  // The click on the notification and the button carry the same label, as
  // CReminderService::OnAction treats both keys alike.
  n.actions = {{kDefaultAction, Text(language, "remind.Open")},
               {kOpenAction, Text(language, "remind.Open")},
               {kSnoozeAction, Text(language, "remind.Snooze")}};
  return n;
}

std::string NextLine(const StoreReminder& r) {
  const time_t t = static_cast<time_t>(r.dueUnix);
  struct tm local {};
  localtime_r(&t, &local);
  char when[64];
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 2025-01.
  std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  // OneLine leaves no tab or line break in the subject, so the first tab always separates the two
  // fields and each reminder stays on one line.
  return std::string(when) + "\t" + OneLine(r.subject);
}
