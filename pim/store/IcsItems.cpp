/*
 * Turns iCalendar text into plain item values, so the parsed tree can go when parsing ends. One
 * pass over the components reads their fields, groups them by kind and UID, keeps the best ranked
 * master and sets overrides aside. A second pass files the overrides, because their keys depend on
 * the master that won. Bounds are computed last, when each item has its master and overrides in
 * place.
 */
#include "pim/store/IcsItems.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsRecurrence.h"

namespace {

bool HasProperty(icalcomponent* comp, icalproperty_kind kind) {
  return icalcomponent_get_first_property(comp, kind) != nullptr;
}

// Drops the time of day: 90000, 01:00 on day 1, becomes 86400.
WallTime DateOf(WallTime wall) { return WallDay(wall) * kSecondsPerDay; }

// The fields of a VEVENT or VTODO; false when it has no start.
bool ReadFields(icalcomponent* comp, ZoneScope& calendar, ItemKind kind, IcsFields& out) {
  out.summary = PlainText(comp, ICAL_SUMMARY_PROPERTY);
  out.rank = RankOf(comp);
  IcsTime start;
  const bool hasStart =
      ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_DTSTART_PROPERTY), calendar, start);
  if (kind == ItemKind::todo) {
    IcsTime due;
    const bool hasDue = ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_DUE_PROPERTY), calendar, due);
    if (!hasStart && !hasDue) {
      return false;
    }
    // A task with only DUE starts on its due date, so its length is 0.
    out.start = hasStart ? start : due;
    out.hasDue = hasDue;
    out.localStart = DateOf(out.start.ToLocalWall());
    out.localEnd = hasDue ? DateOf(due.ToLocalWall()) : out.localStart;
    // Counted between midnights: a start on the 10th at 15:00 and a due time on the 12th at 09:00
    // give two days, 172800. A due date before the start gives 0, while localEnd keeps the earlier
    // date.
    out.lengthSeconds = std::max<int64_t>(0, out.localEnd - out.localStart);
    // COMPLETED alone is enough, whatever STATUS says. The status is only asked for when the
    // property exists.
    out.complete =
        HasProperty(comp, ICAL_COMPLETED_PROPERTY) || (icalcomponent_get_first_property(comp, ICAL_STATUS_PROPERTY) &&
                                                       icalcomponent_get_status(comp) == ICAL_STATUS_COMPLETED);
    return true;
  }
  if (!hasStart) {
    return false;
  }
  out.start = start;
  out.allDay = start.IsDate();
  out.localStart = start.ToLocalWall();
  IcsTime end;
  const bool hasEnd = ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_DTEND_PROPERTY), calendar, end);
  icalproperty* durationProp = icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY);
  if (out.allDay) {
    int64_t days = 0;  // exclusive end minus start, in days
    if (hasEnd) {
      days = WallDay(end.OwnWall()) - WallDay(start.OwnWall());
    } else if (durationProp) {
      const int seconds = icaldurationtype_as_int(icalproperty_get_duration(durationProp));
      // Whole days only: 36 hours is 129600 seconds, which gives 1.
      days = seconds / kSecondsPerDay;
    }
    // From the 10th to an exclusive end on the 13th is 3 days, so the last day is 2 after the
    // first. Without an end days is 0, and the clamp turns -1 into 0, a one-day event.
    out.lastDayOffset = static_cast<int>(std::clamp<int64_t>(days - 1, 0, 366 * 100));
    out.localEnd = out.localStart + out.lastDayOffset * kSecondsPerDay;
    return true;
  }
  int64_t length = 0;
  if (hasEnd) {
    // A DATE end of a timed event means 00:00 of that day on the start's clock: from 22:00 on the
    // 10th to the 11th is 7200 seconds. Two timed ends are subtracted as instants, since they may
    // be in different zones.
    length = end.IsDate() ? WallDay(end.OwnWall()) * kSecondsPerDay - start.OwnWall()
                          : static_cast<int64_t>(end.ToUnix()) - static_cast<int64_t>(start.ToUnix());
  } else if (durationProp) {
    length = icaldurationtype_as_int(icalproperty_get_duration(durationProp));
  }
  out.lengthSeconds = std::clamp<int64_t>(length, 0, int64_t{366} * 100 * kSecondsPerDay);
  // A floating time belongs to no zone, so its end is plain wall arithmetic. Other ends go through
  // the instant, so that a clock change during the event shows in the local end.
  if (start.kind == IcsTime::Kind::floating) {
    out.localEnd = out.localStart + out.lengthSeconds;
  } else {
    out.localEnd = LocalWallFromUnix(static_cast<time_t>(start.ToUnix() + out.lengthSeconds));
  }
  return true;
}

void ReadRecurrence(icalcomponent* comp, ZoneScope& calendar, IcsItem& item) {
  // A reference into the item: the master must be set before this runs.
  const IcsTime& ds = item.master.start;
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_RRULE_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_RRULE_PROPERTY)) {
    icalrecurrencetype rule = icalproperty_get_rrule(p);
    if (rule.freq == ICAL_NO_RECURRENCE || rule.interval < 1) {
      continue;
    }
    char* text = icalrecurrencetype_as_string_r(&rule);
    if (!text) {
      continue;
    }
    // With several rules, the first one kept decides the type.
    if (item.rrules.empty()) {
      item.recurrenceType = RecurrenceTypeOf(rule);
    }
    item.rrules.emplace_back(text);
    free(text);
  }
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_RDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_RDATE_PROPERTY)) {
    IcsTime t;
    if (ReadPropertyTime(p, calendar, t)) {
      item.rdates.push_back(t);
    }
  }
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_EXDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_EXDATE_PROPERTY)) {
    IcsTime t;
    if (!ReadPropertyTime(p, calendar, t)) {
      continue;
    }
    // A DATE exclusion of a timed series has no time to match a single start, so it is kept as a
    // whole day.
    if (t.IsDate() && !ds.IsDate()) {
      item.exdateDays.push_back(WallDay(t.OwnWall()));
    } else {
      // The copy keeps the rest of the master's start and only takes a new value, so OwnWall reads
      // the exclusion on the master's clock.
      IcsTime own = ds;
      own.value = InFormOf(ds, t);
      item.exdates.push_back(own.OwnWall());
    }
  }
  item.isRecurring = !item.rrules.empty() || !item.rdates.empty();
  // The caller clears the lists but not this field, so a type left by a replaced master must be
  // reset here. A series of RDATEs alone also ends up with -1.
  if (item.rrules.empty()) {
    item.recurrenceType = -1;
  }
}

}  // namespace

// On failure out holds no items. A calendar without events or tasks succeeds with an empty list.
bool ParseIcsText(std::string_view text, IcsFile& out, std::string& error) {
  out = IcsFile{};
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
    text.remove_prefix(3);
  }
  // Checked after the byte order mark is gone, so a file holding nothing else counts as empty.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    error = "empty file";
    return false;
  }
  if (text.find('\0') != std::string_view::npos) {
    error = "binary data";
    return false;
  }
  IcalTree root = ParseIcal(text, error);
  if (!root) {
    return false;
  }
  std::vector<icalcomponent*> calendars;
  icalcomponent_kind rootKind = icalcomponent_isa(root.get());
  if (rootKind == ICAL_VEVENT_COMPONENT || rootKind == ICAL_VTODO_COMPONENT) {
    // A bare component, as some programs export single items: read, never written.
    icalcomponent* wrapper = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    // The wrapper takes ownership of the component, and root lets go of it before taking the
    // wrapper; otherwise it would be freed twice.
    icalcomponent_add_component(wrapper, root.release());
    root.reset(wrapper);
    rootKind = ICAL_VCALENDAR_COMPONENT;
    out.writable = false;
  }
  if (rootKind == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(root.get());
  } else if (rootKind == ICAL_XROOT_COMPONENT) {
    out.writable = false;  // several calendars in one file: written back, they would merge
    calendars = ChildComponents(root.get(), ICAL_VCALENDAR_COMPONENT);
  }
  if (calendars.empty()) {
    error = "no VCALENDAR";
    return false;
  }

  // The kind is part of the key, so an event and a task sharing a UID stay two items. Indexes are
  // stored because out.items may move as it grows.
  std::map<std::pair<int, std::string>, size_t> byUid;
  struct Pending {
    size_t item;
    IcsTime recurrenceId;
    IcsFields fields;
  };
  std::vector<Pending> overrides;
  int position = 0;
  for (icalcomponent* cal : calendars) {
    ZoneScope calendar{cal, {}, {}};
    // Listed first: resolving a TZID walks the calendar with its own iterator.
    for (icalcomponent* comp : ChildComponents(cal, ICAL_ANY_COMPONENT)) {
      const icalcomponent_kind kind = icalcomponent_isa(comp);
      if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) {
        continue;
      }
      // Counted before the fields are read and across all calendars, so a component skipped for
      // lack of a start still uses up a number.
      const int pos = position++;
      const ItemKind itemKind = kind == ICAL_VEVENT_COMPONENT ? ItemKind::event : ItemKind::todo;
      IcsFields fields;
      if (!ReadFields(comp, calendar, itemKind, fields)) {
        continue;
      }
      ReadReminders(comp, calendar, fields.start, fields.reminders);
      const std::string uid = PlainText(comp, ICAL_UID_PROPERTY);
      IcsTime recurrenceId;
      const bool isOverride =
          ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_RECURRENCEID_PROPERTY), calendar, recurrenceId);
      size_t index = out.items.size();
      const auto key = std::make_pair(static_cast<int>(itemKind), uid);
      auto found = uid.empty() ? byUid.end() : byUid.find(key);
      if (found != byUid.end()) {
        index = found->second;
      } else {
        IcsItem item;
        item.kind = itemKind;
        item.idKey = uid.empty() ? "P" + std::to_string(pos) + ":" + Fingerprint(comp) : "U" + uid;
        out.items.push_back(std::move(item));
        if (!uid.empty()) {
          byUid.emplace(key, index);
        }
      }
      IcsItem& item = out.items[index];
      // Overrides wait, as their master may come later in the file or be replaced by a better
      // copy. On equal rank the first master stays.
      if (isOverride) {
        overrides.push_back({index, recurrenceId, std::move(fields)});
      } else if (!item.hasMaster || item.master.rank < fields.rank) {
        item.hasMaster = true;
        item.master = std::move(fields);
        // ReadRecurrence appends, so the rules and dates of the replaced copy must go first.
        item.rrules.clear();
        item.rdates.clear();
        item.exdates.clear();
        item.exdateDays.clear();
        ReadRecurrence(comp, calendar, item);
      }
    }
    out.unknownZones.insert(out.unknownZones.end(), calendar.unknown.begin(), calendar.unknown.end());
  }
  for (Pending& p : overrides) {
    IcsItem& item = out.items[p.item];
    IcsOverride o;
    if (item.hasMaster) {
      IcsTime own = item.master.start;
      own.value = InFormOf(item.master.start, p.recurrenceId);
      o.key = own.OwnWall();
    } else {
      // With no master to convert to, the key stays on the override's own clock.
      o.key = p.recurrenceId.OwnWall();
    }
    o.fields = std::move(p.fields);
    // Compared after conversion, so copies that write the same RECURRENCE-ID in different forms
    // still meet. On equal rank the first stays.
    const auto same = std::find_if(item.overrides.begin(), item.overrides.end(),
                                   [&](const IcsOverride& other) { return other.key == o.key; });
    if (same == item.overrides.end()) {
      item.overrides.push_back(std::move(o));
    } else if (same->fields.rank < o.fields.rank) {
      *same = std::move(o);
    }
  }
  // Set once for the file, not for each item.
  int64_t fileSteps = kFileRuleSteps;
  for (IcsItem& item : out.items) {
    ComputeBounds(item, fileSteps, out.unexpandableRules);
  }
  return true;
}
