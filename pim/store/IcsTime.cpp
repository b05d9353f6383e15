/*
 * Reads time properties into values that know their clock (date, floating, UTC or zoned) and
 * converts them to Unix time, to local wall time or to the clock of another value. The kind
 * settled on reading decides the path of each later conversion. Work on libical's zones runs under
 * IcalZoneMutex, which ToUnix takes itself, so callers must not hold it.
 */
#include "pim/store/IcsTime.h"

#include <mutex>

time_t IcsTime::ToUnix() const {
  switch (kind) {
    case Kind::date:
    case Kind::floating:
      return UnixFromLocalWall(WallOfIcal(value));
    case Kind::utc:
      // UTC fields counted as a wall clock already are seconds since 1970.
      return static_cast<time_t>(WallOfIcal(value));
    case Kind::zoned: {
      std::lock_guard lock(IcalZoneMutex());
      return icaltime_as_timet_with_zone(value, zone->At(WallOfIcal(value)));
    }
  }
  return 0;
}

WallTime IcsTime::ToLocalWall() const {
  if (kind == Kind::date || kind == Kind::floating) {
    return WallOfIcal(value);
  }
  return LocalWallFromUnix(ToUnix());
}

WallTime IcsTime::OwnWall() const { return WallOfIcal(value); }

// Leaves out untouched unless the value passes the checks; of a period only the start is kept.
bool ReadPropertyTime(icalproperty* prop, ZoneScope& zones, IcsTime& out) {
  if (!prop) {
    return false;
  }
  icalvalue* value = icalproperty_get_value(prop);
  if (!value) {
    return false;
  }
  icaltimetype t;
  const icalvalue_kind kind = icalvalue_isa(value);
  if (kind == ICAL_DATETIME_VALUE || kind == ICAL_DATE_VALUE) {
    t = icalvalue_get_datetime(value);
  } else if (kind == ICAL_DATETIMEPERIOD_VALUE) {
    const icaldatetimeperiodtype p = icalvalue_get_datetimeperiod(value);
    t = icaltime_is_null_time(p.time) ? p.period.start : p.time;
  } else if (kind == ICAL_PERIOD_VALUE) {
    t = icalvalue_get_period(value).start;
  } else {
    return false;
  }
  if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t) || t.year < 1 || t.year > 9999 || t.month < 1 ||
      t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 60) {
    return false;
  }
  out = IcsTime{};
  if (t.is_date) {
    t.zone = nullptr;
    out.kind = IcsTime::Kind::date;
  } else if (icaltime_is_utc(t)) {
    out.kind = IcsTime::Kind::utc;
  } else {
    icalparameter* tzid = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    IcsZoneRef zone = tzid ? ResolveZone(icalparameter_get_tzid(tzid), zones) : nullptr;
    // A TZID that names UTC gives the utc kind, so out.zone stays empty.
    if (zone && zone->zone == icaltimezone_get_utc_timezone()) {
      t.zone = zone->zone;
      out.kind = IcsTime::Kind::utc;
    } else if (zone) {
      t.zone = zone->zone;
      out.kind = IcsTime::Kind::zoned;
      out.zone = std::move(zone);
    } else {
      t.zone = nullptr;
      out.kind = IcsTime::Kind::floating;  // unknown zones count as local
    }
  }
  // A leap second is moved back, 23:59:60 becoming 23:59:59.
  if (t.second == 60) {
    t.second = 59;
  }
  out.value = t;
  return true;
}

icaltimetype InFormOf(const IcsTime& like, const IcsTime& other) {
  icaltimetype result;
  const bool sameClock = other.kind == like.kind && (like.kind != IcsTime::Kind::zoned || like.zone == other.zone);
  // A date takes the other value's own day without conversion: 1 May 23:00 UTC stays 1 May,
  // whatever the local zone.
  if (like.kind == IcsTime::Kind::date || sameClock) {
    result = other.value;
    result.is_date = like.IsDate();
    if (result.is_date) {
      result.hour = result.minute = result.second = 0;
    }
  } else if (like.kind == IcsTime::Kind::floating) {
    result = IcalFromWall(other.ToLocalWall(), icaltime_null_time());
  } else {
    // Must come before the lock, since ToUnix may take the same non-recursive mutex.
    const time_t t = other.ToUnix();
    std::lock_guard lock(IcalZoneMutex());
    if (like.kind == IcsTime::Kind::utc) {
      result = icaltime_from_timet_with_zone(t, 0, icaltimezone_get_utc_timezone());
    } else {
      result = icaltime_from_timet_with_zone(t, 0, like.zone->zone);
      // Which zone counts depends on the wall time, so a first conversion finds it and a second is
      // made when At names another.
      if (icaltimezone* counts = like.zone->At(WallOfIcal(result)); counts != like.zone->zone) {
        result = icaltime_from_timet_with_zone(t, 0, counts);
      }
    }
  }
  result.zone = like.value.zone;
  return result;
}
