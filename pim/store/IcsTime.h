#pragma once
// Date and date-time values of iCalendar files, read with their zones and converted to wall
// times of the local zone.

#include <libical/ical.h>

#include <ctime>

#include "pim/store/IcsZone.h"
#include "pim/store/WallTime.h"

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

// The value of a date-time property with its TZID parameter resolved; false when the property
// holds no valid time.
bool ReadPropertyTime(icalproperty* prop, ZoneScope& zones, IcsTime& out);
// A value in the zone and form of `like` for the moment of `other`.
icaltimetype InFormOf(const IcsTime& like, const IcsTime& other);
