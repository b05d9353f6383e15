#pragma once
// Time zones of iCalendar files: a TZID resolved to the file's own VTIMEZONE or the system's
// zone database, and the local zone's name.

#include <libical/ical.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pim/store/WallTime.h"

// The zone database name of the local zone ("Europe/Berlin"), empty when it has none.
std::string LocalZoneName();

// libical's zone objects change their caches on every conversion: every zone call holds this.
// The first call sets libical up; it is made before files are parsed on several threads.
std::mutex& IcalZoneMutex();

// A zone for the TZID parameters of one or more files, kept alive by the times that use it.
struct IcsZone {
  icaltimezone* zone = nullptr;
  bool owned = false;  // made from a file's VTIMEZONE
  std::string source;  // the system zone's name, or the VTIMEZONE text it was made from
  // A file's zone whose TZID names a zone of the database gives way to that zone outside the
  // wall times its rules reach: before its first onset, and after its last unless a rule
  // carries it on. Generators cut zones down to a few years; libical would stretch the
  // nearest observance over every year they left out.
  std::shared_ptr<IcsZone> database;
  WallTime coveredFrom = INT64_MIN;
  WallTime coveredTo = INT64_MAX;

  // The zone that counts at a wall time on this zone's clock.
  icaltimezone* At(WallTime wall) const {
    return database && (wall < coveredFrom || wall > coveredTo) ? database->zone : zone;
  }
  ~IcsZone();
};
using IcsZoneRef = std::shared_ptr<IcsZone>;

// The zones of one calendar, each TZID resolved once.
struct ZoneScope {
  icalcomponent* calendar = nullptr;
  std::map<std::string, IcsZoneRef> resolved;
  std::vector<std::string> unknown;  // TZIDs no zone was found for, each once
};

// Resolves a TZID: the calendar's own VTIMEZONE of exactly that TZID, the system database's
// zone, a Windows zone name, the calendar's VTIMEZONE whose TZID matches once quotes, spaces
// and trailing punctuation are trimmed, a vendor-prefixed database name. Null when all fail.
IcsZoneRef ResolveZone(const char* tzid, ZoneScope& scope);
// The system database's zone of a name; null when unknown. "UTC" is libical's UTC zone.
IcsZoneRef SystemZone(const std::string& name);
// The zone of a VTIMEZONE text, shared with every file that has the same text.
IcsZoneRef ZoneFromText(const std::string& vtimezone);
