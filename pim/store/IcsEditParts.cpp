// [SECTION] values and properties   [SECTION] finding an item in a file   [SECTION] occurrences

#include "pim/store/IcsEditParts.h"

#include <algorithm>
#include <vector>

#include "pim/store/IcsRecurrence.h"

// Builds the iCalendar values, properties and components that an edit needs and finds the
// components of one item in a parsed calendar. FindItem fills a Found with the master, its
// overrides and their lower ranked copies; OverrideOf, ComponentFor, OccurrenceProperty and
// AddOverride work from that result, so it has to run first. An occurrence is named by a wall time
// on the clock of the master's start, and overrides are matched by that key. The components in
// Found still belong to the calendar tree and live only as long as it does. Edits are made in the
// tree itself, and stamping a changed component is a separate step, Bump.
icaltimetype UtcTime(time_t t) { return icaltime_from_timet_with_zone(t, 0, icaltimezone_get_utc_timezone()); }

// [SECTION] values and properties

icaltimetype IcalOf(const StoreTime& t, bool isDate) {
  // Starting from the null time leaves the hour fields at zero for a date and the zone unset, so a
  // caller that wants UTC has to set the zone itself.
  icaltimetype v = icaltime_null_time();
  v.year = t.year;
  v.month = t.month;
  v.day = t.day;
  v.is_date = isDate ? 1 : 0;
  if (!isDate) {
    v.hour = t.hour;
    v.minute = t.minute;
    v.second = t.second;
  }
  return v;
}

// A local wall time as the value of a date-time property: in the local zone by name, or UTC.
icalproperty* TimeProperty(icalproperty_kind kind, const StoreTime& t, bool isDate, const std::string& zone) {
  icalproperty* prop = icalproperty_new(kind);
  if (isDate) {
    icalproperty_set_value(prop, icalvalue_new_date(IcalOf(t, true)));
    return prop;
  }
  // With no zone name the wall time is turned into an instant and written in UTC. With one, the
  // digits stay as they are and TZID gives them their meaning, so the calendar also needs a
  // VTIMEZONE of that name (EnsureZone).
  if (zone.empty()) {
    const time_t unix = UnixFromLocalWall(WallFromStoreTime(t));
    icalproperty_set_value(prop, icalvalue_new_datetime(UtcTime(unix)));
    return prop;
  }
  icalproperty_set_value(prop, icalvalue_new_datetime(IcalOf(t, false)));
  icalproperty_add_parameter(prop, icalparameter_new_tzid(zone.c_str()));
  return prop;
}

namespace {

// Sunday is 0, which fits both the bits of dayOfWeekMask and the result of WeekdayOf.
const char* kWeekdays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

}  // namespace

int WeekdayOf(const StoreTime& t) {
  const int64_t days = WallDay(WallFromStoreTime(t));  // 1970-01-01 was a Thursday
  // Day 0 gives 11 % 7 = 4, Thursday. The remainder of a negative day is negative too, down to -6,
  // and adding 11 (4 plus a full week) keeps the sum positive: day -1 gives 10 % 7 = 3, Wednesday.
  return static_cast<int>(((days % 7) + 11) % 7);
}

namespace {

std::string PositionedDay(const StoreTime& t) {
  // Day 15 gives 14 / 7 + 1 = 3, the third such weekday of its month. Days 29 to 31 give 5, which
  // many months do not have, so they are written as -1, the last one.
  const int n = (t.day - 1) / 7 + 1;
  return std::to_string(n == 5 ? -1 : n) + kWeekdays[WeekdayOf(t)];
}

}  // namespace

// The RRULE of a pattern; empty for types the store does not know.
std::string RuleText(const StoreRecurrence& r) {
  std::string text;
  switch (r.recurrenceType) {
    case kRecursDaily:
      text = "FREQ=DAILY";
      break;
    case kRecursWeekly: {
      text = "FREQ=WEEKLY";
      std::string days;
      // Bit d stands for kWeekdays[d]: a mask of 62 (2+4+8+16+32) gives MO,TU,WE,TH,FR. With no
      // bit set BYDAY is left out, and the rule then repeats on the weekday of the start.
      for (int d = 0; d < 7; ++d) {
        if (r.dayOfWeekMask & (1 << d)) {
          days += (days.empty() ? "" : ",") + std::string(kWeekdays[d]);
        }
      }
      if (!days.empty()) {
        text += ";BYDAY=" + days;
      }
      break;
    }
    case kRecursMonthly:
      text = "FREQ=MONTHLY";
      // A day outside 1 to 31 is left out rather than written as an invalid rule; the day then
      // follows from the start.
      if (r.dayOfMonth >= 1 && r.dayOfMonth <= 31) {
        text += ";BYMONTHDAY=" + std::to_string(r.dayOfMonth);
      }
      break;
    case kRecursMonthNth:
      text = "FREQ=MONTHLY;BYDAY=" + PositionedDay(r.startTime);
      break;
    case kRecursYearly:
      text = "FREQ=YEARLY";
      if (r.monthOfYear >= 1 && r.monthOfYear <= 12) {
        text += ";BYMONTH=" + std::to_string(r.monthOfYear);
      }
      if (r.dayOfMonth >= 1 && r.dayOfMonth <= 31) {
        text += ";BYMONTHDAY=" + std::to_string(r.dayOfMonth);
      }
      break;
    case kRecursYearNth:
      text = "FREQ=YEARLY;BYMONTH=" + std::to_string(r.startTime.month) + ";BYDAY=" + PositionedDay(r.startTime);
      break;
    default:
      return "";
  }
  // An interval of 1 is the default of RRULE, so it is not written; zero or less is treated the
  // same way.
  if (r.interval > 1) {
    text += ";INTERVAL=" + std::to_string(r.interval);
  }
  return text;
}

bool ValidDate(const StoreTime& t) {
  // Each field is checked against its own range only: the day is compared with 31 whatever the
  // month, and a leap second of 60 is refused.
  return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 &&
         t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

void Stamp(icalcomponent* comp, icalproperty_kind kind, time_t now) {
  // Removing a property only detaches it, so it is freed here as well. The search starts again
  // from the first one each time, since the removed one can't be used to go on.
  while (icalproperty* old = icalcomponent_get_first_property(comp, kind)) {
    icalcomponent_remove_property(comp, old);
    icalproperty_free(old);
  }
  icalproperty* prop = icalproperty_new(kind);
  icalproperty_set_value(prop, icalvalue_new_datetime(UtcTime(now)));
  icalcomponent_add_property(comp, prop);
}

void RemoveAll(icalcomponent* comp, icalproperty_kind kind) {
  while (icalproperty* old = icalcomponent_get_first_property(comp, kind)) {
    icalcomponent_remove_property(comp, old);
    icalproperty_free(old);
  }
}

void Bump(icalcomponent* comp, time_t now) {
  // The old number is read before RemoveAll frees its property. A component without SEQUENCE
  // counts as 0 and gets 1, 3 becomes 4, and a negative number restarts at 1.
  int sequence = 0;
  if (icalproperty* seq = icalcomponent_get_first_property(comp, ICAL_SEQUENCE_PROPERTY)) {
    sequence = icalproperty_get_sequence(seq);
  }
  RemoveAll(comp, ICAL_SEQUENCE_PROPERTY);
  icalcomponent_add_property(comp, icalproperty_new_sequence(sequence < 0 ? 1 : sequence + 1));
  Stamp(comp, ICAL_LASTMODIFIED_PROPERTY, now);
  Stamp(comp, ICAL_DTSTAMP_PROPERTY, now);
}

void SetCompletion(icalcomponent* comp, bool complete, time_t now) {
  // All three properties go first, so that an open task keeps no completion time or percentage
  // from before. A partial percentage is dropped as well when the task is set to not complete.
  RemoveAll(comp, ICAL_STATUS_PROPERTY);
  RemoveAll(comp, ICAL_COMPLETED_PROPERTY);
  RemoveAll(comp, ICAL_PERCENTCOMPLETE_PROPERTY);
  if (complete) {
    icalcomponent_add_property(comp, icalproperty_new_status(ICAL_STATUS_COMPLETED));
    Stamp(comp, ICAL_COMPLETED_PROPERTY, now);
    icalcomponent_add_property(comp, icalproperty_new_percentcomplete(100));
  } else {
    icalcomponent_add_property(comp, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
  }
}

// [SECTION] finding an item in a file


// The property a component's occurrences are counted from.
icalproperty* StartProperty(icalcomponent* comp) {
  // A task may have only a due date, and its series is then counted from that. The result is null
  // when neither is there.
  icalproperty* start = icalcomponent_get_first_property(comp, ICAL_DTSTART_PROPERTY);
  if (!start && icalcomponent_isa(comp) == ICAL_VTODO_COMPONENT) {
    start = icalcomponent_get_first_property(comp, ICAL_DUE_PROPERTY);
  }
  return start;
}

bool FindItem(icalcomponent* root, const IcsItemRef& ref, Found& found) {
  if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
    return false;
  }
  const icalcomponent_kind kind = ref.kind == ItemKind::event ? ICAL_VEVENT_COMPONENT : ICAL_VTODO_COMPONENT;
  // A key is either 'U' followed by the UID, or one other character, a position, ':' and a
  // fingerprint, for items that can't be named by UID.
  const bool byUid = !ref.idKey.empty() && ref.idKey[0] == 'U';
  const std::string uid = byUid ? ref.idKey.substr(1) : "";
  int wantedPosition = -1;
  std::string wantedPrint;
  if (!byUid) {
    const auto colon = ref.idKey.find(':');
    if (ref.idKey.size() < 2 || colon == std::string::npos) {
      return false;
    }
    wantedPosition = std::atoi(ref.idKey.c_str() + 1);
    wantedPrint = ref.idKey.substr(colon + 1);
  }
  std::vector<icalcomponent*> recurrenceComps;
  int position = 0;
  for (icalcomponent* comp : ChildComponents(root, ICAL_ANY_COMPONENT)) {
    const icalcomponent_kind k = icalcomponent_isa(comp);
    if (k != ICAL_VEVENT_COMPONENT && k != ICAL_VTODO_COMPONENT) {
      continue;
    }
    // Events and tasks share one count, so the position advances before the kind is compared.
    // Moving this below that check would make stored positions point at other items.
    const int pos = position++;
    if (k != kind) {
      continue;
    }
    const bool isOverride = icalcomponent_get_first_property(comp, ICAL_RECURRENCEID_PROPERTY) != nullptr;
    if (byUid) {
      if (PlainText(comp, ICAL_UID_PROPERTY) != uid) {
        continue;
      }
      if (isOverride) {
        // Overrides are only collected here, because their keys depend on the master, which may
        // come later in the file.
        recurrenceComps.push_back(comp);
      } else if (!found.master || RankOf(found.master) < RankOf(comp)) {
        if (found.master) {
          found.copies.emplace_back(found.master, kNoWallTime);
        }
        found.master = comp;
      } else {
        // On equal rank the earlier component stays master. The others are kept in copies, under
        // kNoWallTime since they stand for no single occurrence.
        found.copies.emplace_back(comp, kNoWallTime);
      }
    } else if (pos == wantedPosition && Fingerprint(comp) == wantedPrint) {
      (isOverride ? recurrenceComps.push_back(comp) : void(found.master = comp));
    }
  }
  found.calendar = root;
  ZoneScope zones{root, {}, {}};
  if (found.master) {
    found.masterStartProp = StartProperty(found.master);
    ReadPropertyTime(found.masterStartProp, zones, found.masterStart);
  }
  for (icalcomponent* comp : recurrenceComps) {
    IcsTime rid;
    if (!ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_RECURRENCEID_PROPERTY), zones, rid)) {
      continue;
    }
    WallTime key = rid.OwnWall();
    if (found.master) {
      IcsTime own = found.masterStart;
      // RECURRENCE-ID may be written in another form than the master's start. With a start at
      // 09:00 in a zone two hours ahead of UTC, an id of 07:00 UTC becomes the key 09:00, the same
      // as the occurrence's own.
      own.value = InFormOf(found.masterStart, rid);
      key = own.OwnWall();
    }
    // Of several copies of one override, the best ranked is edited, as the reader shows it.
    const auto same = std::find(found.overrideKeys.begin(), found.overrideKeys.end(), key);
    if (same == found.overrideKeys.end()) {
      found.overrides.push_back(comp);
      found.overrideKeys.push_back(key);
    } else if (icalcomponent*& kept = found.overrides[static_cast<size_t>(same - found.overrideKeys.begin())];
               RankOf(kept) < RankOf(comp)) {
      found.copies.emplace_back(kept, key);
      kept = comp;
    } else {
      found.copies.emplace_back(comp, key);
    }
  }
  // Overrides without a master also count as found, so callers must be ready for found.master to
  // be null.
  return found.master || !found.overrides.empty();
}

icalcomponent* OverrideOf(const Found& found, WallTime key) {
  // overrides and overrideKeys run in parallel: the same index is the same override.
  for (size_t i = 0; i < found.overrides.size(); ++i) {
    if (found.overrideKeys[i] == key) {
      return found.overrides[i];
    }
  }
  return nullptr;
}

icalcomponent* ComponentFor(const Found& found, const IcsItemRef& ref) {
  // Falls back to the master when the occurrence has no override, which suits reading; a change
  // made to that result would reach the whole series.
  icalcomponent* override = ref.hasOccurrence ? OverrideOf(found, ref.occurrenceKey) : nullptr;
  return override ? override : found.master;
}

// [SECTION] occurrences

// A property of kind (EXDATE, RECURRENCE-ID) naming the occurrence `key` in the form of the
// master's start.
icalproperty* OccurrenceProperty(icalproperty_kind kind, const Found& found, WallTime key) {
  const IcsTime& start = found.masterStart;
  const StoreTime f = FieldsFromWall(key);
  icaltimetype t = IcalOf(f, start.IsDate());
  icalproperty* prop = icalproperty_new(kind);
  if (start.IsDate()) {
    icalproperty_set_value(prop, icalvalue_new_date(t));
    return prop;
  }
  if (start.kind == IcsTime::Kind::utc) {
    // The UTC zone on the value is what makes the library write the trailing Z.
    t.zone = icaltimezone_get_utc_timezone();
  }
  icalproperty_set_value(prop, icalvalue_new_datetime(t));
  if (start.kind == IcsTime::Kind::zoned || start.kind == IcsTime::Kind::floating) {
    // A start read as floating can still carry a TZID, so the parameter is looked for in both
    // cases. It is cloned because the original belongs to the master's property.
    if (icalparameter* tzid = icalproperty_get_first_parameter(found.masterStartProp, ICAL_TZID_PARAMETER)) {
      icalproperty_add_parameter(prop, icalparameter_new_clone(tzid));
    }
  }
  return prop;
}

// Moves a date or date-time property by `seconds` on its own clock, keeping its form and zone.
void ShiftTime(icalproperty* prop, WallTime seconds, ZoneScope& zones) {
  IcsTime t;
  if (!prop || !ReadPropertyTime(prop, zones, t)) {
    return;
  }
  // The shift is added to wall time, not to an instant, so 09:00 moved by whole days stays 09:00
  // across a clock change. For a date only the day of the result is kept.
  icaltimetype moved = IcalOf(FieldsFromWall(t.OwnWall() + seconds), t.IsDate());
  if (t.kind == IcsTime::Kind::utc) {
    moved.zone = icaltimezone_get_utc_timezone();
  }
  icalproperty_set_value(prop, t.IsDate() ? icalvalue_new_date(moved) : icalvalue_new_datetime(moved));
}

bool IsSeries(icalcomponent* comp) {
  // Extra dates alone make a series too, even without a rule.
  return icalcomponent_get_first_property(comp, ICAL_RRULE_PROPERTY) ||
         icalcomponent_get_first_property(comp, ICAL_RDATE_PROPERTY);
}

// Whether the series of `ref` in `text` still has the occurrence `ref.occurrenceKey`: another
// program may have excluded it or changed the rule since it was read, and an override would
// bring it back.
bool SeriesHasOccurrence(const std::string& text, const IcsItemRef& ref) {
  IcsFile file;
  std::string error;
  if (!ParseIcsText(text, file, error)) {
    return false;
  }
  for (const IcsItem& item : file.items) {
    // The kind is compared as well as the key, since an event and a task may carry the same one.
    if (item.kind != ref.kind || item.idKey != ref.idKey) {
      continue;
    }
    // Occurrences are found by their local start, which lies within a day of the key.
    std::vector<IcsOccurrence> found;
    // The window only narrows the search, with a day to spare on each side; the exact comparison
    // of keys below decides.
    CollectOccurrences(item, ref.occurrenceKey - 2 * kSecondsPerDay, ref.occurrenceKey + 2 * kSecondsPerDay, found);
    for (const IcsOccurrence& occ : found) {
      if (occ.key == ref.occurrenceKey) {
        return true;
      }
    }
  }
  return false;
}

// A new override for the occurrence `key` of the master's series: a copy of the master without
// the rule, named by RECURRENCE-ID, its start and due or end moved to the occurrence. This is
// how task programs keep the state of one occurrence.
icalcomponent* AddOverride(icalcomponent* root, const Found& found, WallTime key) {
  icalcomponent* copy = icalcomponent_new_clone(found.master);
  // With its rule or extra dates left in, the copy would be a second series instead of one
  // occurrence.
  for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY, ICAL_EXRULE_PROPERTY,
                                 ICAL_RECURRENCEID_PROPERTY}) {
    RemoveAll(copy, kind);
  }
  // A series from 4 March 09:00 to 10:00 and the key 18 March 09:00 give a shift of 14 days, so
  // the copy ends on 18 March at 10:00. A DURATION needs no shift, being relative to the start.
  const WallTime shift = key - found.masterStart.OwnWall();
  ZoneScope zones{root, {}, {}};
  for (icalproperty_kind kind : {ICAL_DTSTART_PROPERTY, ICAL_DUE_PROPERTY, ICAL_DTEND_PROPERTY}) {
    ShiftTime(icalcomponent_get_first_property(copy, kind), shift, zones);
  }
  icalcomponent_add_property(copy, OccurrenceProperty(ICAL_RECURRENCEID_PROPERTY, found, key));
  // The calendar owns the copy from here on. Found is not updated, so check OverrideOf before
  // calling this, or the same occurrence gets a second override.
  icalcomponent_add_component(root, copy);
  return copy;
}

icalcomponent* NewReminder(const std::string& subject, int minutes) {
  icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
  icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
  // A display alarm must have a description, so an empty subject gets a fixed word.
  icalcomponent_add_property(alarm, icalproperty_new_description(subject.empty() ? "Reminder" : subject.c_str()));
  icaltriggertype trigger{};
  trigger.time = icaltime_null_time();
  // In minutes: the seconds of a lead of many years do not fit an int.
  trigger.duration = icaldurationtype_null_duration();
  // 1500 minutes become 1 day, 1 hour and 0 minutes before the start. Zero or a negative number
  // leaves the duration at zero, a reminder at the start itself.
  if (minutes > 0) {
    trigger.duration.is_neg = 1;
    const auto m = static_cast<unsigned int>(minutes);
    trigger.duration.days = m / 1440;
    trigger.duration.hours = m % 1440 / 60;
    trigger.duration.minutes = m % 60;
  }
  icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
  return alarm;
}

// The calendar's VTIMEZONE for a zone database name, added when it has none.
bool EnsureZone(icalcomponent* root, const std::string& zone) {
  for (icalcomponent* z : ChildComponents(root, ICAL_VTIMEZONE_COMPONENT)) {
    if (PlainText(z, ICAL_TZID_PROPERTY) == zone) return true;
  }
  IcsZoneRef system = SystemZone(zone);
  if (!system) return false;
  // The lock is held until the function returns, so the clone is also taken under it: the
  // component belongs to the library's shared zone data.
  std::lock_guard lock(IcalZoneMutex());
  icalcomponent* vtz = icaltimezone_get_component(system->zone);
  if (!vtz) return false;
  icalcomponent* copy = icalcomponent_new_clone(vtz);
  // The library's own TZID can differ from the plain zone name. It has to equal the TZID that the
  // time properties carry, or they would refer to no zone in the file.
  if (icalproperty* tzid = icalcomponent_get_first_property(copy, ICAL_TZID_PROPERTY)) {
    icalproperty_set_tzid(tzid, zone.c_str());
  }
  icalcomponent_add_component(root, copy);
  return true;
}
