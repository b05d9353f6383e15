#pragma once
// The pieces the writers of iCalendar share: values and properties of the program's times,
// the stamps of an edit, finding an item and its occurrences in a file's tree, and overrides.

#include <libical/ical.h>

#include <ctime>
#include <string>
#include <vector>

#include "pim/store/IItemStore.h"
#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsEdit.h"
#include "pim/store/IcsTime.h"

icaltimetype UtcTime(time_t t);
icaltimetype IcalOf(const StoreTime& t, bool isDate);
// A local wall time as the value of a date-time property: in the local zone by name, or UTC.
icalproperty* TimeProperty(icalproperty_kind kind, const StoreTime& t, bool isDate, const std::string& zone);
// The day of the week of a date: 0 = Sunday ... 6 = Saturday.
int WeekdayOf(const StoreTime& t);
// The RRULE of a pattern; empty for types the store does not know.
std::string RuleText(const StoreRecurrence& r);
bool ValidDate(const StoreTime& t);
// Sets a date-time property of the component to now (UTC), replacing any.
void Stamp(icalcomponent* comp, icalproperty_kind kind, time_t now);
void RemoveAll(icalcomponent* comp, icalproperty_kind kind);
// SEQUENCE + 1, LAST-MODIFIED and DTSTAMP now: what every edit of a component says.
void Bump(icalcomponent* comp, time_t now);
void SetCompletion(icalcomponent* comp, bool complete, time_t now);
// A display alarm `minutes` before the start (0: at the start itself), described by the subject.
icalcomponent* NewReminder(const std::string& subject, int minutes);
// The calendar's VTIMEZONE for a zone database name, added when it has none, under its plain
// name (libical's own zones carry a vendor prefix); false when the database lacks the zone.
bool EnsureZone(icalcomponent* root, const std::string& zone);

// The components of the named item in a file, found as ParseIcsText numbered them.
struct Found {
  icalcomponent* calendar = nullptr;
  icalcomponent* master = nullptr;
  std::vector<icalcomponent*> overrides;
  std::vector<WallTime> overrideKeys;
  IcsTime masterStart;
  // Outranked copies of the master (key kNoWallTime) or of an override.
  std::vector<std::pair<icalcomponent*, WallTime>> copies;
  icalproperty* masterStartProp = nullptr;  // DTSTART; a task without one counts from DUE
};

// The property a component's occurrences are counted from.
icalproperty* StartProperty(icalcomponent* comp);
bool FindItem(icalcomponent* root, const IcsItemRef& ref, Found& found);
icalcomponent* OverrideOf(const Found& found, WallTime key);
// What an item reference shows: its occurrence's override when it has one, else the master.
icalcomponent* ComponentFor(const Found& found, const IcsItemRef& ref);
// A property of kind (EXDATE, RECURRENCE-ID) naming the occurrence `key` in the form of the
// master's start.
icalproperty* OccurrenceProperty(icalproperty_kind kind, const Found& found, WallTime key);
// Moves a date or date-time property by `seconds` on its own clock, keeping its form and zone.
void ShiftTime(icalproperty* prop, WallTime seconds, ZoneScope& zones);
bool IsSeries(icalcomponent* comp);
// Whether the series of `ref` in `text` still has the occurrence `ref.occurrenceKey`: another
// program may have excluded it or changed the rule since it was read, and an override would
// bring it back.
bool SeriesHasOccurrence(const std::string& text, const IcsItemRef& ref);
// A new override for the occurrence `key` of the master's series: a copy of the master without
// the rule, named by RECURRENCE-ID, its start and due or end moved to the occurrence.
icalcomponent* AddOverride(icalcomponent* root, const Found& found, WallTime key);
