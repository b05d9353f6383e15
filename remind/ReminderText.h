#pragma once
// What a reminder's notification says: the subject as its summary; the date and time in the
// user's locale, and the place when there is one, as its body.

#include "base/Language.h"
#include "platform/shell/notifications.h"
#include "remind/ReminderPlanner.h"

// The application name and icon the notifications carry.
constexpr char kReminderAppName[] = "Pelmora";
constexpr char kReminderIcon[] = "pelmora";

// Action keys: the buttons, and "default" for a click on the notification itself.
constexpr char kOpenAction[] = "open";
constexpr char kSnoozeAction[] = "snooze";
constexpr char kDefaultAction[] = "default";

// In language's texts.
DesktopNotification ReminderNotification(const CLanguage& language, const DueReminder& due);

// "YYYY-MM-DDTHH:MM<TAB>SUBJECT" of --next, with the local time of the moment it fires.
std::string NextLine(const StoreReminder& r);
