#pragma once
// The reminder service between the planner and the desktop: shows what falls due, waits with
// it while no notification server is there, and answers the user's "Open", "Snooze" and
// closing. Time comes from a clock passed in, so tests run it on any clock.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "base/Language.h"
#include "platform/shell/notifications.h"
#include "remind/ReminderPlanner.h"

class CReminderService {
 public:
  using Clock = std::function<int64_t()>;
  using OpenDay = std::function<void(const StoreTime& day)>;

  // The notifications speak language, which outlives the service.
  CReminderService(CReminderPlanner& planner, CDesktopNotifier& notifier, const CLanguage& language, Clock clock,
                   OpenDay open);

  // The events to hand CDesktopNotifier::Connect.
  NotificationEvents Events();

  // Looks for due reminders and shows them.
  void Plan(PlanReason reason);
  // When the service must look again; INT64_MAX for never (until something changes).
  int64_t NextWake();
  // When a snoozed reminder shows again; INT64_MAX for none. Needs no store.
  int64_t NextSnoozed() const { return planner.NextSnoozed(); }

  // Reminders waiting for a notification server.
  size_t Waiting() const { return pending.size(); }
  // Notifications on screen, by id.
  size_t Showing() const { return showing.size(); }

  void OnAction(uint32_t id, const std::string& key);
  void OnClosed(uint32_t id);
  void OnServerChanged(bool present);

 private:
  void ShowPending();

  CReminderPlanner& planner;
  CDesktopNotifier& notifier;
  const CLanguage& language;
  Clock clock;
  OpenDay open;
  std::vector<DueReminder> pending;
  std::map<uint32_t, DueReminder> showing;
  bool reportedNoServer = false;
};
