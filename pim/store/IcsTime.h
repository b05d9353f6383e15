#pragma once
// Times of iCalendar files and the local zone. Wall times are seconds since 1970-01-01 00:00
// of a wall clock, counted as if that clock had no zone: local wall times sort and split into
// days without any zone arithmetic.

#include <libical/ical.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pim/store/IItemStore.h"

using WallTime = int64_t;
constexpr WallTime kSecondsPerDay = 86400;
constexpr WallTime kNoWallTime = INT64_MIN;

WallTime WallFromFields(int year, int month, int day, int hour, int minute, int second);
StoreTime FieldsFromWall(WallTime wall);
inline WallTime WallFromStoreTime(const StoreTime& t) {
  return WallFromFields(t.year, t.month, t.day, t.hour, t.minute, t.second);
}
inline WallTime WallFromStoreDate(const StoreDate& d) { return WallFromFields(d.year, d.month, d.day, 0, 0, 0); }
// Floor division of a wall time into days.
inline int64_t WallDay(WallTime wall) {
  return wall >= 0 ? wall / kSecondsPerDay : -((-wall + kSecondsPerDay - 1) / kSecondsPerDay);
}

// Local zone (TZ, /etc/localtime) conversions.
WallTime LocalWallFromUnix(time_t t);
time_t UnixFromLocalWall(WallTime wall);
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

// A date or date-time value of a file with the zone it is counted in.
struct IcsTime {
  enum class Kind { date, floating, utc, zoned };
  icaltimetype value = icaltime_null_time();
  Kind kind = Kind::floating;
  IcsZoneRef zone;  // set when kind is zoned

  bool IsDate() const { return kind == Kind::date; }
  // Seconds since 1970 UTC; wall fields taken as local for date and floating values.
  time_t ToUnix() const;
  // Local wall time: date and floating values as they stand, the others converted.
  WallTime ToLocalWall() const;
  // The value's own wall clock.
  WallTime OwnWall() const;
};

// The value `like` (its form and zone) at the date, and unless it is a date the time, of a wall time.
icaltimetype IcalFromWall(WallTime wall, const icaltimetype& like);

// The value of a date-time property with its TZID parameter resolved; false when the property
// holds no valid time.
bool ReadPropertyTime(icalproperty* prop, ZoneScope& zones, IcsTime& out);
// A value in the zone and form of `like` for the moment of `other`.
icaltimetype InFormOf(const IcsTime& like, const IcsTime& other);
