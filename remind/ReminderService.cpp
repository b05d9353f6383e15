/*
 * Moves each due reminder from the planner into pending, and from there into showing once the
 * notifier has returned an id for it. Both Plan and a returning notification server end in
 * ShowPending, which keeps in pending whatever could not be shown. Events from the desktop find
 * their reminder by that id and take it out of showing. The handlers Events hands out capture
 * this, so the service must outlive their use.
 */
#include "remind/ReminderService.h"

#include <algorithm>
#include <cstdio>

#include "remind/ReminderText.h"

CReminderService::CReminderService(CReminderPlanner& planner, CDesktopNotifier& notifier, const CLanguage& language,
                                   Clock clock, OpenDay open)
    : planner(planner), notifier(notifier), language(language), clock(std::move(clock)), open(std::move(open)) {}

NotificationEvents CReminderService::Events() {
  NotificationEvents events;
  events.onAction = [this](uint32_t id, const std::string& key) { OnAction(id, key); };
  events.onClosed = [this](uint32_t id, uint32_t) { OnClosed(id); };
  events.onServerChanged = [this](bool present) { OnServerChanged(present); };
  return events;
}

void CReminderService::Plan(PlanReason reason) {
  for (DueReminder& due : planner.TakeDue(clock(), reason)) {
    // A reminder is marked shown only after Notify succeeds, so one still waiting here is not
    // recorded yet and must not be queued twice. The snoozed flag is part of the comparison: a
    // first showing and a snoozed repeat of one key are separate entries.
    const bool waiting = std::any_of(pending.begin(), pending.end(), [&](const DueReminder& p) {
      return p.reminder.key == due.reminder.key && p.snoozed == due.snoozed;
    });
    if (!waiting) {
      pending.push_back(std::move(due));
    }
  }
  ShowPending();
}

int64_t CReminderService::NextWake() { return planner.NextDue(clock()); }

void CReminderService::ShowPending() {
  if (pending.empty()) {
    return;
  }
  if (!notifier.ServerPresent()) {
    if (!reportedNoServer) {
      std::fprintf(stderr, "pelmora-remind: no notification server on the session bus; reminders wait for one\n");
      reportedNoServer = true;
    }
    return;
  }
  std::vector<DueReminder> left;
  for (DueReminder& due : pending) {
    const uint32_t id = notifier.Notify(ReminderNotification(language, due));
    if (id == 0) {
      left.push_back(std::move(due));  // the server went away or refused: try again when it is back
      continue;
    }
    // Must run before the move on the next line, which leaves due without its contents.
    planner.MarkShown(due, clock());
    showing[id] = std::move(due);
  }
  pending = std::move(left);
  if (pending.empty()) {
    reportedNoServer = false;
  }
}

void CReminderService::OnAction(uint32_t id, const std::string& key) {
  auto it = showing.find(id);
  if (it == showing.end()) {
    return;
  }
  // A copy, because erasing the entry destroys what the iterator points to.
  const DueReminder due = it->second;
  showing.erase(it);
  if (key == kSnoozeAction) {
    planner.Snooze(due.reminder, clock());
  } else if (key == kOpenAction || key == kDefaultAction) {
    open(due.reminder.start);
  } else {
    return;
  }
  notifier.Close(id);
}

void CReminderService::OnClosed(uint32_t id) { showing.erase(id); }

void CReminderService::OnServerChanged(bool present) {
  if (present) {
    ShowPending();
  } else {
    // What was on screen went with the server; it counts as seen.
    showing.clear();
  }
}
