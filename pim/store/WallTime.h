#pragma once
// Wall times: seconds since 1970-01-01 00:00 of a wall clock, counted as if that clock had no
// zone, so that local wall times sort and split into days without any zone arithmetic.

#include <libical/ical.h>

#include <cstdint>
#include <ctime>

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

// The wall fields of a libical value, read as they stand (its zone is not applied).
WallTime WallOfIcal(const icaltimetype& t);
// The value `like` (its form and zone) at the date, and unless it is a date the time, of a wall time.
icaltimetype IcalFromWall(WallTime wall, const icaltimetype& like);
