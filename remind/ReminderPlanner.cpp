#include "remind/ReminderPlanner.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>

namespace {

// How far ahead NextDue looks at first, and how far at most: each window is four times the
// one before, so a store with a reminder tomorrow expands only a day or two of its series.
constexpr int64_t kFirstWindow = 2 * 86400;
constexpr int64_t kLastWindow = int64_t{20} * 366 * 86400;

// Walks ever wider windows after now until `enough` says the reminders found suffice.
std::vector<StoreReminder> Upcoming(IItemStore& store, int64_t now, int64_t stopAt,
                                    const std::function<bool(const std::vector<StoreReminder>&)>& enough) {
  for (int64_t window = kFirstWindow;; window = std::min(window * 4, kLastWindow)) {
    std::vector<StoreReminder> found = store.Reminders(now + 1, now + 1 + window);
    if (enough(found) || now + window >= stopAt || window == kLastWindow) {
      return found;
    }
  }
}

}  // namespace

std::vector<StoreReminder> UpcomingReminders(IItemStore& store, int64_t now, size_t count) {
  std::vector<StoreReminder> found =
      Upcoming(store, now, INT64_MAX, [&](const std::vector<StoreReminder>& r) { return r.size() >= count; });
  if (found.size() > count) {
    found.resize(count);
  }
  return found;
}

CReminderPlanner::CReminderPlanner(IItemStore& store, CShownReminders& shown, int missedReminderHours,
                                   int snoozeMinutes)
    : store(store),
      shown(shown),
      missedSeconds(int64_t{missedReminderHours} * 3600),
      snoozeSeconds(int64_t{snoozeMinutes} * 60) {}

std::vector<DueReminder> CReminderPlanner::TakeDue(int64_t now, PlanReason reason) {
  std::vector<DueReminder> due;
  const bool afterGap = reason == PlanReason::start || reason == PlanReason::clockChanged || lastCheck == INT64_MIN;
  // After a gap the look back reaches missedReminderHours; otherwise it starts where the last
  // check ended (a clock set back makes that window empty, and nothing is shown twice).
  const int64_t from = afterGap ? now - missedSeconds : std::min(lastCheck, now);
  if (lastCheck == INT64_MIN) {
    RestoreSnoozed();
  }
  lastCheck = now;
  for (StoreReminder& r : store.Reminders(from, now + 1)) {
    if (shown.Contains(r.key)) {
      continue;
    }
    const bool late = now - r.dueUnix > kLateSeconds;
    due.push_back({.reminder = std::move(r), .missed = afterGap && late});
  }
  for (auto it = snoozed.begin(); it != snoozed.end();) {
    if (it->reminder.dueUnix <= now) {
      // It leaves the state file only once shown: with no notification server it waits, and a
      // restart meanwhile must still find it.
      due.push_back(*it);
      it = snoozed.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

void CReminderPlanner::MarkShown(const DueReminder& due, int64_t now) {
  if (due.snoozed) {
    shown.ClearSnoozed(due.reminder.key);
  } else {
    shown.Add(due.reminder.key, due.reminder.dueUnix, now - missedSeconds - 86400);
  }
}

void CReminderPlanner::Snooze(const StoreReminder& reminder, int64_t now) {
  DueReminder again{.reminder = reminder, .snoozed = true};
  again.reminder.dueUnix = now + snoozeSeconds;
  shown.SetSnoozed(reminder.key, again.reminder.dueUnix);
  snoozed.push_back(std::move(again));
}

void CReminderPlanner::RestoreSnoozed() {
  for (const auto& [key, again] : shown.Snoozed()) {
    // The key ends with the moment the reminder first fell due: the store gives it back whole,
    // unless its item was changed or removed meanwhile.
    const int64_t due = std::strtoll(key.c_str() + key.rfind('|') + 1, nullptr, 10);
    for (StoreReminder& r : store.Reminders(due, due + 1)) {
      if (r.key == key) {
        r.dueUnix = again;
        snoozed.push_back({.reminder = std::move(r), .snoozed = true});
        break;
      }
    }
  }
}

int64_t CReminderPlanner::NextSnoozed() const {
  int64_t next = INT64_MAX;
  for (const DueReminder& s : snoozed) {
    next = std::min(next, s.reminder.dueUnix);
  }
  return next;
}

int64_t CReminderPlanner::NextDue(int64_t now) {
  const int64_t next = NextSnoozed();
  const auto unshown = [&](const StoreReminder& r) { return !shown.Contains(r.key); };
  const std::vector<StoreReminder> found = Upcoming(
      store, now, next, [&](const std::vector<StoreReminder>& r) { return std::any_of(r.begin(), r.end(), unshown); });
  const auto first = std::find_if(found.begin(), found.end(), unshown);
  return first == found.end() ? next : std::min(next, first->dueUnix);
}
