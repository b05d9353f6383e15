// The text of a new item's file, and the UIDs of new items.

#include "pim/store/IcsNewItem.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "pim/store/IcsEditParts.h"

using Tree = IcalTree;

// Takes all 16 bytes from std::random_device when getrandom fails or returns fewer, so a partly
// filled buffer is never used.
std::string NewUid() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(device());
    }
  }
  // The masks set the UUID's version 4 and its variant and leave the other bits random: 0xAB in
  // byte 6 becomes 0x4B, 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[40];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// Checks the dates before building anything and hangs the finished component in the calendar last.
// Tasks and all-day events are written as plain dates, so only timed events use the zone. Every
// return before Serialize leaves text as it was.
bool BuildNewItemText(const NewStoreItem& item, const std::string& uid, const std::string& zoneName, time_t now,
                      std::string& text) {
  // UTC has no VTIMEZONE to write: its times are written as UTC instead.
  const IcsZoneRef named = zoneName.empty() ? nullptr : SystemZone(zoneName);
  const std::string localZone = named && named->zone == icaltimezone_get_utc_timezone() ? "" : zoneName;
  const bool isTask = item.kind == ItemKind::todo;
  // A task with only a due day takes that day as its DTSTART too; a task with neither fails the
  // check below.
  const StoreTime start = isTask && !item.start.IsSet() ? item.due : item.start;
  if (!ValidDate(start) || (item.end.IsSet() && !ValidDate(item.end)) || (item.due.IsSet() && !ValidDate(item.due))) {
    return false;
  }
  Tree calendar = NewCalendar();
  icalcomponent* comp = icalcomponent_new(isTask ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT);
  icalcomponent_add_property(comp, icalproperty_new_uid(uid.c_str()));
  Stamp(comp, ICAL_DTSTAMP_PROPERTY, now);
  Stamp(comp, ICAL_CREATED_PROPERTY, now);
  Stamp(comp, ICAL_LASTMODIFIED_PROPERTY, now);
  icalcomponent_add_property(comp, icalproperty_new_summary(item.subject.c_str()));
  if (!isTask && !item.location.empty()) {
    icalcomponent_add_property(comp, icalproperty_new_location(item.location.c_str()));
  }
  if (!item.notes.empty()) icalcomponent_add_property(comp, icalproperty_new_description(item.notes.c_str()));
  bool usesZone = false;
  if (isTask) {
    // Task dates are days.
    icalcomponent_add_property(comp, TimeProperty(ICAL_DTSTART_PROPERTY, start, true, ""));
    if (item.due.IsSet()) {
      icalcomponent_add_property(comp, TimeProperty(ICAL_DUE_PROPERTY, item.due, true, ""));
    }
    SetCompletion(comp, item.complete, now);
  } else if (item.allDay) {
    icalcomponent_add_property(comp, TimeProperty(ICAL_DTSTART_PROPERTY, start, true, ""));
    // item.end lies on the last day the event covers, while DTEND is exclusive, hence the day
    // added below: an event from 3 May to 4 May gets DTEND 5 May. Going through WallDay drops the
    // time of day.
    WallTime last = item.end.IsSet() ? WallDay(WallFromStoreTime(item.end)) * kSecondsPerDay : 0;
    // An end before the start's day is raised to that day, so the event covers at least one day.
    last = std::max(last, WallDay(WallFromStoreTime(start)) * kSecondsPerDay);
    icalcomponent_add_property(comp,
                               TimeProperty(ICAL_DTEND_PROPERTY, FieldsFromWall(last + kSecondsPerDay), true, ""));
  } else {
    icalcomponent_add_property(comp, TimeProperty(ICAL_DTSTART_PROPERTY, start, false, localZone));
    usesZone = !localZone.empty();
    if (item.end.IsSet() && WallFromStoreTime(item.end) > WallFromStoreTime(start)) {
      icalcomponent_add_property(comp, TimeProperty(ICAL_DTEND_PROPERTY, item.end, false, localZone));
    } else if (item.end.IsSet()) {
      // A moment, said outright: some readers take an event without an end to last an hour.
      icalcomponent_add_property(comp, icalproperty_new_duration(icaldurationtype_null_duration()));
    }
  }
  if (item.hasRecurrence) {
    // A recurrence that gives no rule text leaves the item stored without an RRULE.
    const std::string rule = RuleText(item.recurrence);
    if (!rule.empty()) {
      icalcomponent_add_property(comp, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.c_str())));
    }
  }
  if (!isTask && item.reminderSet && item.reminderMinutes >= 0) {
    icalcomponent_add_component(comp, NewReminder(item.subject, item.reminderMinutes));
  }
  // A TZID needs its VTIMEZONE in the same file, so an item whose zone cannot be added is refused.
  if (usesZone && !EnsureZone(calendar.get(), localZone)) {
    return false;
  }
  icalcomponent_add_component(calendar.get(), comp);
  return Serialize(calendar.get(), text);
}

