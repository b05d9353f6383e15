#pragma once
// The reminders of an event or task component: its VALARMs that show something (DISPLAY and
// AUDIO), kept as offsets so that every occurrence of a series can place them, and the moments
// they fall due.

#include <libical/ical.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pim/store/IItemStore.h"
#include "pim/store/IcsTime.h"

struct IcsAlarm {
  enum class Anchor : uint8_t { start, end, absolute };
  Anchor anchor = Anchor::start;
  // A relative trigger: days and weeks are nominal (counted on the item's own clock, so -P1D is
  // the same wall time the day before across a DST change), the rest exact seconds.
  int64_t days = 0;
  int64_t seconds = 0;
  int64_t absoluteUnix = 0;
  int repeat = 0;  // further showings, each repeatSeconds after the one before
  int64_t repeatSeconds = 0;
  friend bool operator==(const IcsAlarm&, const IcsAlarm&) = default;
};

// What a reminder needs of one component besides its start.
struct IcsReminders {
  std::vector<IcsAlarm> alarms;
  std::string location;
  // The end (events: DTEND or the DURATION; tasks: DUE) from the start: days on the own clock
  // for date values, else exact seconds. Without an end, end-related alarms are left out.
  bool hasEnd = false;
  int64_t endDays = 0;
  int64_t endSeconds = 0;
  friend bool operator==(const IcsReminders&, const IcsReminders&) = default;
};

// Reads the reminders of a VEVENT or VTODO whose start (events: DTSTART; tasks: DTSTART, else
// DUE) is `start`. Alarms that name no usable trigger are left out.
void ReadReminders(icalcomponent* comp, ZoneScope& zones, const IcsTime& start, IcsReminders& out);

// The moments (Unix seconds) the alarms of a component fire for one occurrence that starts at
// ownStart on the clock of `like` (the component's start value), each with the alarm's index
// and its repeat number.
struct IcsFiring {
  int64_t unix = 0;
  int alarm = 0;
  int repetition = 0;
};
void FiringsOf(const IcsReminders& r, const IcsTime& like, WallTime ownStart, std::vector<IcsFiring>& out);

// How far the firings of a component can lie before (lead, >= 0) and after (lag, >= 0) its
// occurrence's start, in seconds, nominal days taken as 25 hours. Absolute alarms do not count.
void FiringSpan(const IcsReminders& r, int64_t& lead, int64_t& lag);

// A compact text form for the store's index; Decode is false for text it did not write.
std::string EncodeReminders(const IcsReminders& r);
bool DecodeReminders(const std::string& text, IcsReminders& out);

struct IcsItem;

// Where the reminders of an item can fall due, known without walking its series: a query of
// [fromUnix, toUnix) finds some only if from < toUnix and to >= fromUnix. Relative alarms are
// bounded by the item's occurrence bounds widened by its lead and lag and by more than any
// zone's offset; absolute ones by their moments.
struct IcsReminderReach {
  int64_t from = 0;
  int64_t to = 0;  // INT64_MAX for a series without end
  // The lead and lag of the relative alarms (FiringSpan), for ReachWindow.
  int64_t lead = 0;
  int64_t lag = 0;
  bool absolute = false;  // it has absolute alarms, which no occurrence bounds
};
// False for an item without reminders that can fall due (none, or all of it completed).
bool ReminderReachOf(const IcsItem& item, IcsReminderReach& out);
// The local starts [from, to) outside which no occurrence of an item with this lead and lag
// brings a relative reminder due in [fromUnix, toUnix).
void ReachWindow(int64_t lead, int64_t lag, int64_t fromUnix, int64_t toUnix, WallTime& from, WallTime& to);

// The reminders of an item (every occurrence of a series, its overrides with their own
// alarms) that fall due in [fromUnix, toUnix), appended to out. Completed tasks have none.
// `occurrences`, when given, appends the item's occurrences starting (locally) in [from, to)
// in place of walking its rules: the store's index holds them for many series.
struct IcsOccurrence;
using OccurrenceSource = std::function<void(WallTime from, WallTime to, std::vector<IcsOccurrence>& out)>;
void CollectItemReminders(const IcsItem& item, int64_t fromUnix, int64_t toUnix, std::vector<StoreReminder>& out,
                          const OccurrenceSource& occurrences = nullptr);
