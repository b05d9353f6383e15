#include "pim/store/IcsZone.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "pim/store/IcalHelpers.h"
#include "pim/store/ZoneNames.h"

namespace {

// Zones of the system database by name, and zones made from files' VTIMEZONEs by their text,
// so that a thousand files with the same VTIMEZONE share one zone.
std::map<std::string, IcsZoneRef>& SystemZones() {
  static std::map<std::string, IcsZoneRef> zones;
  return zones;
}
std::map<std::string, std::weak_ptr<IcsZone>>& FileZones() {
  static std::map<std::string, std::weak_ptr<IcsZone>> zones;
  return zones;
}

IcsZoneRef SystemZoneLocked(const std::string& name) {
  auto& zones = SystemZones();
  if (auto it = zones.find(name); it != zones.end()) {
    return it->second;
  }
  icaltimezone* zone = nullptr;
  if (name == "UTC" || name == "GMT" || name == "Etc/UTC" || name == "Z") {
    zone = icaltimezone_get_utc_timezone();
  } else if (name.find('/') != std::string::npos && name.size() < 64) {
    zone = icaltimezone_get_builtin_timezone(name.c_str());
  }
  IcsZoneRef ref;
  if (zone) {
    ref = std::make_shared<IcsZone>();
    ref->zone = zone;
    ref->source = name;
  }
  if (zones.size() < 1024) {
    zones.emplace(name, ref);
  }
  return ref;
}

}  // namespace

std::string LocalZoneName() {
  std::string name;
  if (const char* tz = std::getenv("TZ")) {
    name = tz;
    if (!name.empty() && name[0] == ':') {
      name.erase(0, 1);
    }
    if (const auto pos = name.find("zoneinfo/"); name.rfind('/', 0) == 0 && pos != std::string::npos) {
      name.erase(0, pos + 9);
    }
  } else {
    char link[512];
    const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
    if (n > 0) {
      link[n] = '\0';
      const char* pos = std::strstr(link, "zoneinfo/");
      if (pos) {
        name = pos + 9;
      }
    }
    if (name.empty()) {
      std::ifstream in("/etc/timezone");
      std::getline(in, name);
    }
  }
  if (name.empty()) {
    return "";
  }
  std::lock_guard lock(IcalZoneMutex());
  return SystemZoneLocked(name) ? name : "";
}

std::mutex& IcalZoneMutex() {
  static std::mutex mutex;
  // libical fills its table of system zones on first use without ordering that against
  // readers in other threads: it is filled here, before any parsing thread runs.
  static const bool setUp = [] {
    icalerror_set_errors_are_fatal(0);
    icaltimezone_get_builtin_timezones();
    icaltimezone_get_utc_timezone();
    return true;
  }();
  (void)setUp;
  return mutex;
}

IcsZone::~IcsZone() {
  if (owned && zone) {
    std::lock_guard lock(IcalZoneMutex());
    icaltimezone_free(zone, 1);
  }
}

IcsZoneRef SystemZone(const std::string& name) {
  std::lock_guard lock(IcalZoneMutex());
  return SystemZoneLocked(name);
}

namespace {

constexpr int kMaxOnsetsPerYear = 12;  // real zones change their offset a few times a year
constexpr int kMaxOnsets = 5000;       // twice a year from year 1 to the last year walked
constexpr int kLastWalkedYear = 2040;  // libical expands no zone further

// The onsets (changes of offset) a VTIMEZONE's observances make, walked as libical expands
// them: from each observance's DTSTART, by its RRULEs and RDATEs, up to kLastWalkedYear.
struct ZoneOnsets {
  bool rare = true;  // within the bounds: a zone, not a clock that changes every hour
  WallTime first = INT64_MAX;
  WallTime last = INT64_MIN;
  bool carriedOn = false;  // a rule goes on past the last year walked
  bool oneOffset = true;   // every observance is at the same offset, from and to
};

ZoneOnsets WalkOnsets(icalcomponent* vtz) {
  ZoneOnsets out;
  std::map<int, int> perYear;
  int total = 0;
  std::optional<int> offset;
  const auto add = [&](const icaltimetype& t) {
    const WallTime wall = WallOfIcal(t);
    out.first = std::min(out.first, wall);
    out.last = std::max(out.last, wall);
    out.rare = out.rare && ++perYear[t.year] <= kMaxOnsetsPerYear && ++total <= kMaxOnsets;
  };
  for (icalcomponent* observance : ChildComponents(vtz, ICAL_ANY_COMPONENT)) {
    const icalcomponent_kind kind = icalcomponent_isa(observance);
    icalproperty* start = icalcomponent_get_first_property(observance, ICAL_DTSTART_PROPERTY);
    // libical skips an observance without these.
    if ((kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT) || !start ||
        !icalcomponent_get_first_property(observance, ICAL_TZOFFSETTO_PROPERTY)) {
      continue;
    }
    const icaltimetype dtstart = icalproperty_get_dtstart(start);
    if (icaltime_is_null_time(dtstart) || !icaltime_is_valid_time(dtstart)) {
      continue;
    }
    const int to = icalproperty_get_tzoffsetto(icalcomponent_get_first_property(observance, ICAL_TZOFFSETTO_PROPERTY));
    icalproperty* fromProp = icalcomponent_get_first_property(observance, ICAL_TZOFFSETFROM_PROPERTY);
    const int from = fromProp ? icalproperty_get_tzoffsetfrom(fromProp) : to;
    out.oneOffset = out.oneOffset && from == to && (!offset || *offset == to);
    offset = to;
    add(dtstart);
    for (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_RDATE_PROPERTY); p && out.rare;
         p = icalcomponent_get_next_property(observance, ICAL_RDATE_PROPERTY)) {
      icaltimetype t = icalproperty_get_rdate(p).time;
      if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) {
        continue;
      }
      if (t.is_date) {
        t.hour = dtstart.hour;
        t.minute = dtstart.minute;
        t.second = dtstart.second;
      }
      add(t);
    }
    for (icalproperty* p = icalcomponent_get_first_property(observance, ICAL_RRULE_PROPERTY); p && out.rare;
         p = icalcomponent_get_next_property(observance, ICAL_RRULE_PROPERTY)) {
      const icalrecurrencetype rule = icalproperty_get_rrule(p);
      // Each candidate of a finer rule costs a step even when its filters drop it.
      if (rule.freq == ICAL_SECONDLY_RECURRENCE || rule.freq == ICAL_MINUTELY_RECURRENCE ||
          rule.freq == ICAL_HOURLY_RECURRENCE || rule.freq == ICAL_DAILY_RECURRENCE) {
        out.rare = false;
        break;
      }
      std::unique_ptr<icalrecur_iterator, IcalFree> it(icalrecur_iterator_new(rule, dtstart));
      while (it && out.rare) {
        const icaltimetype t = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(t)) {
          break;
        }
        if (t.year > kLastWalkedYear) {
          out.carriedOn = true;
          break;
        }
        if (icaltime_compare(t, dtstart) != 0) {
          add(t);
        }
      }
    }
    if (!out.rare) {
      break;
    }
  }
  return out;
}

// The database's zone named by a VTIMEZONE's TZID as written, trimmed or without a vendor
// prefix; null when it names none.
IcsZoneRef DatabaseZoneLocked(icalcomponent* vtz) {
  icalproperty* id = icalcomponent_get_first_property(vtz, ICAL_TZID_PROPERTY);
  const char* value = id ? icalproperty_get_tzid(id) : nullptr;
  if (!value) {
    return nullptr;
  }
  const std::string name = TrimZoneName(value);
  if (IcsZoneRef zone = SystemZoneLocked(value)) {
    return zone;
  }
  if (IcsZoneRef zone = SystemZoneLocked(name)) {
    return zone;
  }
  for (const std::string& unprefixed : ZoneNamesWithoutPrefix(name)) {
    if (IcsZoneRef zone = SystemZoneLocked(unprefixed)) {
      return zone;
    }
  }
  return nullptr;
}

// The shared zone of a VTIMEZONE text; vtz is its component when the caller has one parsed.
// Null when the text is no VTIMEZONE or one whose rules change too often to be a zone.
IcsZoneRef FileZoneLocked(const std::string& key, icalcomponent* vtz) {
  auto& zones = FileZones();
  if (auto it = zones.find(key); it != zones.end()) {
    if (IcsZoneRef zone = it->second.lock()) {
      return zone;
    }
  }
  icalcomponent* parsed = nullptr;
  if (!vtz) {
    std::string error;
    IcalTree tree = ParseIcal(key, error);
    if (!tree || icalcomponent_isa(tree.get()) != ICAL_VTIMEZONE_COMPONENT) {
      return nullptr;
    }
    parsed = tree.release();
  }
  // libical walks every onset from the observance's start to the year asked for, on every
  // start of the program: a rule that changes the offset hourly (whatever its FREQ) would cost
  // seconds there. Such a zone is not used.
  const ZoneOnsets onsets = WalkOnsets(parsed ? parsed : vtz);
  if (!onsets.rare) {
    if (parsed) {
      icalcomponent_free(parsed);
    }
    return nullptr;
  }
  IcsZoneRef database = DatabaseZoneLocked(parsed ? parsed : vtz);
  icaltimezone* zone = icaltimezone_new();
  if (!icaltimezone_set_component(zone, parsed ? parsed : icalcomponent_new_clone(vtz))) {
    icaltimezone_free(zone, 1);
    return nullptr;
  }
  auto ref = std::make_shared<IcsZone>();
  ref->zone = zone;
  ref->owned = true;
  ref->source = key;
  // A zone of one offset has nothing a generator could have cut away.
  if (database && onsets.first != INT64_MAX && !onsets.oneOffset) {
    ref->database = std::move(database);
    ref->coveredFrom = onsets.first;
    ref->coveredTo = onsets.carriedOn ? INT64_MAX : onsets.last;
  }
  if (zones.size() > 256) {
    std::erase_if(zones, [](const auto& entry) { return entry.second.expired(); });
  }
  zones[key] = ref;
  return ref;
}

// The calendar's VTIMEZONE whose TZID is the name, or is it once both are trimmed.
icalcomponent* FileZoneComponent(icalcomponent* calendar, const std::string& name, bool trimmed) {
  if (!calendar) {
    return nullptr;
  }
  const std::string wanted = trimmed ? TrimZoneName(name) : name;
  // Listed first: the calendar's own component iterator belongs to the caller.
  for (icalcomponent* vtz : ChildComponents(calendar, ICAL_VTIMEZONE_COMPONENT)) {
    icalproperty* id = icalcomponent_get_first_property(vtz, ICAL_TZID_PROPERTY);
    const char* value = id ? icalproperty_get_tzid(id) : nullptr;
    if (value && (trimmed ? TrimZoneName(value) : std::string(value)) == wanted) {
      return vtz;
    }
  }
  return nullptr;
}

IcsZoneRef FileZone(icalcomponent* vtz) {
  char* text = icalcomponent_as_ical_string_r(vtz);
  const std::string key = text ? text : "";
  free(text);
  std::lock_guard lock(IcalZoneMutex());
  return FileZoneLocked(key, vtz);
}

IcsZoneRef SystemOrWindowsZone(const std::string& name) {
  if (name.empty()) {
    return nullptr;
  }
  if (IcsZoneRef zone = SystemZone(name)) {
    return zone;
  }
  const std::string iana = WindowsZoneToIana(name);
  return iana.empty() ? nullptr : SystemZone(iana);
}

// A TZID as other programs write it: the file's own VTIMEZONE of that exact TZID (when it can be
// used), the zone database, a Windows zone name, the file's VTIMEZONE whose TZID differs only in
// quotes, spaces or trailing punctuation, and last a vendor-prefixed database name.
IcsZoneRef ResolveZoneName(const std::string& name, icalcomponent* calendar) {
  if (icalcomponent* vtz = FileZoneComponent(calendar, name, false)) {
    if (IcsZoneRef zone = FileZone(vtz)) {
      return zone;
    }
  }
  if (IcsZoneRef zone = SystemOrWindowsZone(name)) {
    return zone;
  }
  if (icalcomponent* vtz = FileZoneComponent(calendar, name, true)) {
    if (IcsZoneRef zone = FileZone(vtz)) {
      return zone;
    }
  }
  if (IcsZoneRef zone = SystemOrWindowsZone(TrimZoneName(name))) {
    return zone;
  }
  for (const std::string& unprefixed : ZoneNamesWithoutPrefix(TrimZoneName(name))) {
    if (IcsZoneRef zone = SystemOrWindowsZone(unprefixed)) {
      return zone;
    }
  }
  return nullptr;
}

}  // namespace

IcsZoneRef ZoneFromText(const std::string& vtimezone) {
  std::lock_guard lock(IcalZoneMutex());
  return FileZoneLocked(vtimezone, nullptr);
}

IcsZoneRef ResolveZone(const char* tzid, ZoneScope& scope) {
  if (!tzid || !*tzid) {
    return nullptr;
  }
  const std::string name = tzid;
  if (auto it = scope.resolved.find(name); it != scope.resolved.end()) {
    return it->second;
  }
  IcsZoneRef zone = ResolveZoneName(name, scope.calendar);
  if (!zone) {
    scope.unknown.push_back(name);
  }
  scope.resolved.emplace(name, zone);
  return zone;
}
