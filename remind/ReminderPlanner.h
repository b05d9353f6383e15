#pragma once
// Which reminders are due and when the next one is: the store's alarms, the snoozed ones and
// what was shown already. Time is passed in (Unix seconds), so the planning is tested with any
// clock.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pim/store/IItemStore.h"
#include "remind/ShownReminders.h"

// The next `count` reminders due after now (all of them, shown or not), for --next.
std::vector<StoreReminder> UpcomingReminders(IItemStore& store, int64_t now, size_t count);

struct DueReminder {
  StoreReminder reminder;
  bool missed = false;   // fell due while the service did not run, slept through or the clock jumped
  bool snoozed = false;  // shown again after a snooze
};

// Why the service plans: after a gap it looks back for missed reminders.
enum class PlanReason { start, timer, clockChanged, storeChanged };

class CReminderPlanner {
 public:
  CReminderPlanner(IItemStore& store, CShownReminders& shown, int missedReminderHours, int snoozeMinutes);

  // The reminders due at `now` that were neither shown nor are waiting to be: after a gap
  // (start, clock change or resume) those of the last missedReminderHours, the late ones
  // marked missed; otherwise those due since the last call.
  std::vector<DueReminder> TakeDue(int64_t now, PlanReason reason);

  // Records a showing so that it is never repeated; a snoozed reminder is done with then.
  void MarkShown(const DueReminder& due, int64_t now);
  // Shows the reminder again snoozeMinutes after now, also after a restart.
  void Snooze(const StoreReminder& reminder, int64_t now);

  // The earliest moment after now when something falls due; INT64_MAX when nothing will.
  int64_t NextDue(int64_t now);
  // The same of the snoozed reminders alone; needs no store.
  int64_t NextSnoozed() const;

  // A reminder later than this after its moment is marked missed.
  static constexpr int64_t kLateSeconds = 60;

 private:
  // The snoozed reminders a previous run left, found again in the store.
  void RestoreSnoozed();

  IItemStore& store;
  CShownReminders& shown;
  int64_t missedSeconds;
  int64_t snoozeSeconds;
  int64_t lastCheck = INT64_MIN;
  std::vector<DueReminder> snoozed;  // reminder.dueUnix is when it shows again
};
