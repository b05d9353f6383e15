#pragma once
// The items of one iCalendar file as the queries need them. Parsing keeps no libical tree: a
// file is read into these values and freed. IcsRecurrence.h expands them into occurrences.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pim/store/IItemStore.h"
#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsAlarms.h"
#include "pim/store/IcsTime.h"

// What a query reads of one component (a single item, a series' master or an override).
struct IcsFields {
  std::string summary;
  IcsTime start;            // events: DTSTART; tasks: DTSTART, else DUE
  WallTime localStart = 0;  // tasks: the local date at 00:00
  WallTime localEnd = 0;    // events: end (all-day: the last day); tasks: due date
  bool allDay = false;
  bool complete = false;
  bool hasDue = false;        // tasks: DUE given; without it the due date stays unset
  int64_t lengthSeconds = 0;  // timed events: DTEND - DTSTART; tasks: due - start
  int lastDayOffset = 0;      // all-day events: days from the first to the last day
  IcsReminders reminders;
  ComponentRank rank;  // which of several copies of the component counts
};

struct IcsOccurrence {
  WallTime start = 0;
  WallTime end = 0;
  WallTime key = 0;        // the occurrence's original start on the series' own clock
  int overrideIndex = -1;  // the override it comes from, or -1 for the master
};

struct IcsOverride {
  WallTime key = 0;  // RECURRENCE-ID on the master's own clock
  IcsFields fields;
};

// One item of a file: the components of one UID (a master and its overrides), or one component
// without UID. Of several copies of the master, or of one override, only the best ranked is
// kept.
struct IcsItem {
  ItemKind kind = ItemKind::event;
  std::string idKey;  // "U" + UID, or "P<position>:<fingerprint>" for a component without UID
  bool hasMaster = false;
  IcsFields master;
  bool isRecurring = false;  // an RRULE or RDATE that could be read
  int recurrenceType = -1;   // a kRecurs value read from FREQ, or -1
  std::vector<std::string> rrules;
  std::vector<IcsTime> rdates;
  std::vector<WallTime> exdates;    // on the master's own clock
  std::vector<int64_t> exdateDays;  // DATE exclusions of a timed series, as days
  std::vector<IcsOverride> overrides;
  WallTime firstLocal = 0;  // no occurrence starts (locally) before this
  WallTime lastLocal = 0;   // nor after this; INT64_MAX when the series has no end

  // Occurrences by local month (year * 12 + month - 1), filled as queries ask.
  mutable std::unordered_map<int, std::vector<IcsOccurrence>> months;
};

// What an occurrence shows: its override's fields, else the master's.
inline const IcsFields& FieldsOf(const IcsItem& item, const IcsOccurrence& occ) {
  return occ.overrideIndex >= 0 ? item.overrides[static_cast<size_t>(occ.overrideIndex)].fields : item.master;
}

// The longest of an item's occurrences (all-day ones as whole days), in seconds.
inline int64_t LongestOccurrenceSeconds(const IcsItem& item) {
  const auto length = [](const IcsFields& fields) {
    return fields.allDay ? (fields.lastDayOffset + 1) * kSecondsPerDay : fields.lengthSeconds;
  };
  int64_t longest = item.hasMaster ? length(item.master) : 0;
  for (const IcsOverride& o : item.overrides) {
    longest = std::max(longest, length(o.fields));
  }
  return longest;
}

struct IcsFile {
  std::vector<IcsItem> items;
  bool writable = true;                        // false when its edits could not be written back (a bare component, several calendars)
  std::vector<std::string> unknownZones;       // TZIDs whose times were taken as local
  std::vector<std::string> unexpandableRules;  // RRULEs set aside: too costly to expand
};

// Reads a file's text. False with a reason for text that is no iCalendar data; components
// without a start are left out silently.
bool ParseIcsText(std::string_view text, IcsFile& out, std::string& error);
