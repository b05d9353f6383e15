/*
 * Turns the alarms of an event or task into offsets from its start, and later turns those offsets
 * into the moments reminders fall due. ReadReminders fills an IcsReminders from a component, and
 * the encode and decode pair carries it as one line of numbers and text. CollectItemReminders
 * widens the asked range by the lead and lag from FiringSpan, finds the occurrences in it and
 * keeps the firings from FiringsOf that fall inside. ReminderReachOf and ReachWindow bound that
 * search beforehand, so their slack must cover the widening done in CollectItemReminders.
 */
#include "pim/store/IcsAlarms.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "pim/store/IcsItems.h"
#include "pim/store/IcsRecurrence.h"

namespace {

// Bounds what one alarm can add per occurrence: the first showing and at most 1000 more.
constexpr int kMaxRepeat = 1000;
constexpr int64_t kMaxOffset = int64_t{366} * 100 * kSecondsPerDay;  // a century either way
constexpr WallTime kMargin = 2 * kSecondsPerDay;                     // more than any difference of two zones

// Keeps later sums within int64_t whatever a file says. Even a step of the largest day count,
// about 3.2e9 days or 2.7e14 seconds, repeated 1000 times gives 2.7e17, well below the limit of
// 9.2e18.
int64_t Clamp(int64_t v) { return std::clamp(v, -kMaxOffset, kMaxOffset); }

// Weeks and days stay apart from the clock part because a day is not 86400 seconds across a DST
// change. -P1DT2H gives days -1 and seconds -7200: the one sign covers both parts.
void SplitDuration(const icaldurationtype& d, int64_t& days, int64_t& seconds) {
  const int sign = d.is_neg ? -1 : 1;
  days = Clamp(sign * (int64_t{d.weeks} * 7 + d.days));
  seconds = Clamp(sign * (int64_t{d.hours} * 3600 + int64_t{d.minutes} * 60 + d.seconds));
}

// Seconds since 1970 of a wall time on the clock of `like`.
int64_t UnixOnClockOf(const IcsTime& like, WallTime wall) {
  // Dates and floating times have no zone of their own and are read on this computer's clock. A
  // UTC wall time already is the Unix time.
  switch (like.kind) {
    case IcsTime::Kind::date:
    case IcsTime::Kind::floating:
      return UnixFromLocalWall(wall);
    case IcsTime::Kind::utc:
      return wall;
    case IcsTime::Kind::zoned:
      break;
  }
  IcsTime t = like;  // zoned, so never a date
  t.value = IcalFromWall(wall, like.value);
  return t.ToUnix();
}

// Fills out from the alarm's first ACTION and TRIGGER. On false, out is left as it was, as each
// check comes before the first write.
bool ReadAlarm(icalcomponent* alarm, IcsAlarm& out) {
  icalproperty* action = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
  if (!action) {
    return false;
  }
  const icalproperty_action kind = icalproperty_get_action(action);
  if (kind != ICAL_ACTION_DISPLAY && kind != ICAL_ACTION_AUDIO) {
    return false;
  }
  icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
  if (!trigger || !icalproperty_get_value(trigger)) {
    return false;
  }
  const icaltriggertype t = icalproperty_get_trigger(trigger);
  // libical's trigger holds both a time and a duration; a time that is not null marks an absolute
  // trigger.
  if (!icaltime_is_null_time(t.time)) {
    if (!icaltime_is_valid_time(t.time)) {
      return false;
    }
    out.anchor = IcsAlarm::Anchor::absolute;
    const icaltimetype& v = t.time;
    const WallTime wall = WallFromFields(v.year, v.month, v.day, v.hour, v.minute, v.second);
    // The standard asks for UTC; a floating value is taken as local time.
    out.absoluteUnix = icaltime_is_utc(v) ? wall : UnixFromLocalWall(wall);
  } else {
    if (icaldurationtype_is_bad_duration(t.duration)) {
      return false;
    }
    SplitDuration(t.duration, out.days, out.seconds);
    icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
    // Without RELATED the trigger counts from the start, which is the standard's default.
    out.anchor = related && icalparameter_get_related(related) == ICAL_RELATED_END ? IcsAlarm::Anchor::end
                                                                                   : IcsAlarm::Anchor::start;
  }
  icalproperty* repeat = icalcomponent_get_first_property(alarm, ICAL_REPEAT_PROPERTY);
  icalproperty* every = icalcomponent_get_first_property(alarm, ICAL_DURATION_PROPERTY);
  // REPEAT counts only together with DURATION. REPEAT:3 with PT5M shows the alarm four times, 0,
  // 300, 600 and 900 seconds after its trigger. A step of zero or less leaves a single showing.
  if (repeat && every) {
    int64_t days = 0;
    int64_t seconds = 0;
    SplitDuration(icalproperty_get_duration(every), days, seconds);
    const int64_t step = days * kSecondsPerDay + seconds;
    if (step > 0) {
      out.repeat = std::clamp(icalproperty_get_repeat(repeat), 0, kMaxRepeat);
      out.repeatSeconds = step;
    }
  }
  return true;
}

// The end of a component from its start, as IcsReminders keeps it.
void ReadEnd(icalcomponent* comp, ZoneScope& zones, const IcsTime& start, IcsReminders& out) {
  const bool todo = icalcomponent_isa(comp) == ICAL_VTODO_COMPONENT;
  IcsTime end;
  const bool hasEnd = ReadPropertyTime(
      icalcomponent_get_first_property(comp, todo ? ICAL_DUE_PROPERTY : ICAL_DTEND_PROPERTY), zones, end);
  icalproperty* duration = icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY);
  // An explicit end wins over a DURATION when a component has both.
  if (hasEnd) {
    out.hasEnd = true;
    // Two dates are compared by day number, so a DST change between them does not count: 3 May to
    // 5 May gives endDays 2. If either has a time, the distance is in exact seconds.
    if (start.IsDate() && end.IsDate()) {
      out.endDays = Clamp(WallDay(end.OwnWall()) - WallDay(start.OwnWall()));
    } else {
      out.endSeconds = Clamp(static_cast<int64_t>(end.ToUnix()) - static_cast<int64_t>(start.ToUnix()));
    }
  } else if (duration) {
    out.hasEnd = true;
    SplitDuration(icalproperty_get_duration(duration), out.endDays, out.endSeconds);
  } else if (!todo) {
    // An event without an end lasts its day when it is all-day, else no time at all.
    out.hasEnd = true;
    // A task gets no such default: hasEnd stays false, and FiringsOf skips its end-related alarms.
    out.endDays = start.IsDate() ? 1 : 0;
  }
}

}  // namespace

// Location and end are read only once an alarm is found, so a component without usable alarms
// gives an empty IcsReminders, equal to any other such one.
void ReadReminders(icalcomponent* comp, ZoneScope& zones, const IcsTime& start, IcsReminders& out) {
  out = IcsReminders{};
  for (icalcomponent* alarm = icalcomponent_get_first_component(comp, ICAL_VALARM_COMPONENT); alarm;
       alarm = icalcomponent_get_next_component(comp, ICAL_VALARM_COMPONENT)) {
    IcsAlarm a;
    if (ReadAlarm(alarm, a)) {
      out.alarms.push_back(a);
    }
  }
  if (out.alarms.empty()) {
    return;
  }
  out.location = PlainText(comp, ICAL_LOCATION_PROPERTY);
  ReadEnd(comp, zones, start, out);
}

// Appends to out. Nominal days are added to the wall time before the conversion to Unix time,
// exact seconds after it. For a 09:00 start on the day after clocks went forward, -P1D still gives
// 09:00 the day before, though only 23 hours lie between.
void FiringsOf(const IcsReminders& r, const IcsTime& like, WallTime ownStart, std::vector<IcsFiring>& out) {
  for (size_t i = 0; i < r.alarms.size(); ++i) {
    const IcsAlarm& a = r.alarms[i];
    int64_t first = 0;
    if (a.anchor == IcsAlarm::Anchor::absolute) {
      // The same moment for whatever ownStart is passed, so a caller going through many
      // occurrences has to filter these out.
      first = a.absoluteUnix;
    } else {
      if (a.anchor == IcsAlarm::Anchor::end && !r.hasEnd) {
        continue;
      }
      const bool toEnd = a.anchor == IcsAlarm::Anchor::end;
      // The nominal days of trigger and end are summed first and go through the clock together. An
      // all-day event of one day (endDays 1) with -PT15M from its end fires at the next midnight
      // less 900 seconds, at 23:45.
      const int64_t days = a.days + (toEnd ? r.endDays : 0);
      first = UnixOnClockOf(like, ownStart + days * kSecondsPerDay) + a.seconds + (toEnd ? r.endSeconds : 0);
    }
    for (int k = 0; k <= a.repeat; ++k) {
      out.push_back({first + k * a.repeatSeconds, static_cast<int>(i), k});
    }
  }
}

// Only raises lead and lag, so callers start both at 0 and pass several components through in
// turn.
void FiringSpan(const IcsReminders& r, int64_t& lead, int64_t& lag) {
  for (const IcsAlarm& a : r.alarms) {
    if (a.anchor == IcsAlarm::Anchor::absolute) {
      continue;
    }
    const bool toEnd = a.anchor == IcsAlarm::Anchor::end;
    const int64_t days = a.days + (toEnd ? r.endDays : 0);
    const int64_t exact = a.seconds + (toEnd ? r.endSeconds : 0);
    // Each nominal day may last an hour more or less than 24. For -P1D, low is -86400 - 3600 =
    // -90000, so lead becomes 90000, while high is -82800 and leaves lag alone.
    const int64_t low = days * kSecondsPerDay - std::abs(days) * 3600 + exact;
    const int64_t high = days * kSecondsPerDay + std::abs(days) * 3600 + exact + a.repeat * a.repeatSeconds;
    lead = std::max(lead, -low);
    lag = std::max(lag, high);
  }
}

// The location comes last and unescaped, as it may hold spaces itself. A -PT15M alarm on a
// one-hour event in "Room 2" gives "1 0 0 -900 0 0 0 1 0 3600 Room 2". DecodeReminders reads by
// position, so a change of order or count here needs the same change there.
std::string EncodeReminders(const IcsReminders& r) {
  std::string text = std::to_string(r.alarms.size());
  for (const IcsAlarm& a : r.alarms) {
    for (int64_t v : {int64_t{static_cast<uint8_t>(a.anchor)}, a.days, a.seconds, a.absoluteUnix, int64_t{a.repeat},
                      a.repeatSeconds}) {
      text += ' ' + std::to_string(v);
    }
  }
  for (int64_t v : {int64_t{r.hasEnd}, r.endDays, r.endSeconds}) {
    text += ' ' + std::to_string(v);
  }
  text += ' ';
  return text + r.location;
}

bool DecodeReminders(const std::string& text, IcsReminders& out) {
  out = IcsReminders{};
  const char* p = text.c_str();
  bool ok = true;
  // Reads one number and the single space that must follow it. After a failure p stays put and ok
  // stays false, so the callers can read on and check ok once at the end.
  const auto next = [&]() -> int64_t {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno != 0 || *end != ' ') {
      ok = false;
      return 0;
    }
    p = end + 1;
    return v;
  };
  const int64_t count = next();
  // Checked before the loop, so that damaged text cannot ask for a huge number of alarms.
  if (!ok || count < 0 || count > 10000) {
    return false;
  }
  for (int64_t i = 0; ok && i < count; ++i) {
    IcsAlarm a;
    const int64_t anchor = next();
    // The clamp keeps the enum valid until the check below rejects a number outside 0 to 2.
    a.anchor = static_cast<IcsAlarm::Anchor>(std::clamp<int64_t>(anchor, 0, 2));
    a.days = next();
    a.seconds = next();
    a.absoluteUnix = next();
    a.repeat = static_cast<int>(std::clamp<int64_t>(next(), 0, kMaxRepeat));
    a.repeatSeconds = next();
    ok = ok && anchor >= 0 && anchor <= 2;
    out.alarms.push_back(a);
  }
  out.hasEnd = next() != 0;
  out.endDays = next();
  out.endSeconds = next();
  if (!ok) {
    out = IcsReminders{};
    return false;
  }
  out.location = p;
  return true;
}

namespace {

// What a reminder shows as its time: an event's start, a task's due moment (else its start).
StoreTime ShownTime(const IcsItem& item, const IcsFields& f, const IcsTime& like, WallTime ownStart) {
  // Date items are shown at midnight of their day, a task at its due day, which lies endDays after
  // the start.
  if (like.IsDate()) {
    const WallTime day = ownStart + (item.kind == ItemKind::todo ? f.reminders.endDays : 0) * kSecondsPerDay;
    return FieldsFromWall(WallDay(day) * kSecondsPerDay);
  }
  int64_t unix = UnixOnClockOf(like, ownStart);
  if (item.kind == ItemKind::todo && f.reminders.hasEnd) {
    unix += f.reminders.endSeconds + f.reminders.endDays * kSecondsPerDay;
  }
  return FieldsFromWall(LocalWallFromUnix(static_cast<time_t>(unix)));
}

void Emit(const IcsItem& item, const IcsFields& f, WallTime ownStart, const IcsFiring& firing,
          std::vector<StoreReminder>& out) {
  StoreReminder r;
  r.dueUnix = firing.unix;
  // The firing moment is part of the key, so repeated showings of one alarm differ, while two
  // alarms of one occurrence due at the same second share a key. Line breaks are replaced so that
  // the key stays on one line.
  r.key = item.idKey + "|" + std::to_string(ownStart) + "|" + std::to_string(firing.unix);
  std::replace_if(
      r.key.begin(), r.key.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  r.subject = f.summary;
  r.location = f.reminders.location;
  r.start = ShownTime(item, f, f.start, ownStart);
  r.allDay = f.start.IsDate();
  r.isTask = item.kind == ItemKind::todo;
  out.push_back(std::move(r));
}

// The fields of an item whose alarms can show: its master's and its overrides', unless completed.
template <typename Visit>
bool ForEachAlarmedFields(const IcsItem& item, Visit visit) {
  bool any = false;
  const auto consider = [&](const IcsFields& f) {
    if (!f.reminders.alarms.empty() && !f.complete) {
      any = true;
      visit(f);
    }
  };
  if (item.hasMaster) {
    consider(item.master);
  }
  for (const IcsOverride& o : item.overrides) {
    consider(o.fields);
  }
  return any;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  // A sum overflows only when both numbers have the same sign, so the sign of b tells which limit
  // was passed.
  return __builtin_add_overflow(a, b, &sum) ? (b > 0 ? INT64_MAX : INT64_MIN) : sum;
}

// CollectItemReminders walks the occurrences of its range widened by lead and lag, turned into
// local time (less than a day off in any zone) and widened by kMargin: this covers all of it.
constexpr int64_t kReachSlack = kMargin + kSecondsPerDay;

}  // namespace

void ReachWindow(int64_t lead, int64_t lag, int64_t fromUnix, int64_t toUnix, WallTime& from, WallTime& to) {
  // Lag reaches back and lead reaches forward: a reminder firing an hour after its start can be
  // due now for an occurrence that began an hour ago.
  from = SaturatingAdd(fromUnix, -SaturatingAdd(lag, kReachSlack));
  to = SaturatingAdd(toUnix, SaturatingAdd(lead, kReachSlack));
}

bool ReminderReachOf(const IcsItem& item, IcsReminderReach& out) {
  out = IcsReminderReach{};
  // The bounds start inverted, so with relative alarms alone the min and max below take the
  // relative bounds.
  int64_t absoluteFrom = INT64_MAX;
  int64_t absoluteTo = INT64_MIN;
  bool relative = false;
  const bool any = ForEachAlarmedFields(item, [&](const IcsFields& f) {
    FiringSpan(f.reminders, out.lead, out.lag);
    for (const IcsAlarm& a : f.reminders.alarms) {
      if (a.anchor != IcsAlarm::Anchor::absolute) {
        relative = true;
        continue;
      }
      out.absolute = true;
      const int64_t last = SaturatingAdd(a.absoluteUnix, a.repeat * a.repeatSeconds);
      absoluteFrom = std::min({absoluteFrom, a.absoluteUnix, last});
      absoluteTo = std::max({absoluteTo, a.absoluteUnix, last});
    }
  });
  if (!any) {
    return false;
  }
  out.from = absoluteFrom;
  out.to = absoluteTo;
  if (relative) {
    // The moments whose ReachWindow meets [firstLocal, lastLocal].
    out.from = std::min(out.from, SaturatingAdd(item.firstLocal, -SaturatingAdd(out.lead, kReachSlack)));
    out.to = item.lastLocal == INT64_MAX
                 ? INT64_MAX
                 : std::max(out.to, SaturatingAdd(item.lastLocal, SaturatingAdd(out.lag, kReachSlack)));
  }
  return true;
}

// Works in two passes: absolute alarms once per component, then relative ones per occurrence. Lead
// and lag are gathered over master and overrides together, so one range of occurrences serves them
// all.
void CollectItemReminders(const IcsItem& item, int64_t fromUnix, int64_t toUnix, std::vector<StoreReminder>& out,
                          const OccurrenceSource& occurrences) {
  int64_t lead = 0;
  int64_t lag = 0;
  const bool any = ForEachAlarmedFields(item, [&](const IcsFields& f) { FiringSpan(f.reminders, lead, lag); });
  if (!any || fromUnix >= toUnix) {
    return;
  }
  std::vector<IcsFiring> firings;
  // Absolute alarms fire once, whatever the number of occurrences.
  const auto absolutes = [&](const IcsFields& f) {
    // These fields come straight from the item and not through ForEachAlarmedFields, so completion
    // is checked again here.
    if (f.complete) {
      return;
    }
    firings.clear();
    FiringsOf(f.reminders, f.start, f.start.OwnWall(), firings);
    for (const IcsFiring& firing : firings) {
      const IcsAlarm& a = f.reminders.alarms[static_cast<size_t>(firing.alarm)];
      if (a.anchor == IcsAlarm::Anchor::absolute && firing.unix >= fromUnix && firing.unix < toUnix) {
        Emit(item, f, f.start.OwnWall(), firing, out);
      }
    }
  };
  if (item.hasMaster) {
    absolutes(item.master);
  }
  for (const IcsOverride& o : item.overrides) {
    absolutes(o.fields);
  }
  const auto local = [](int64_t unix) {
    // Limits the moment to about 27,000 years either side of 1970 before the conversion to local
    // time.
    return LocalWallFromUnix(
        static_cast<time_t>(std::clamp<int64_t>(unix, INT32_MIN * int64_t{400}, INT32_MAX * int64_t{400})));
  };
  const WallTime from = local(fromUnix - lag) - kMargin;
  const WallTime to = local(toUnix + lead) + kMargin;
  std::vector<IcsOccurrence> found;
  if (occurrences) {
    occurrences(from, to, found);
  } else {
    CollectOccurrences(item, from, to, found);
  }
  // One order whichever way they were found, for reminders due at the same moment.
  std::sort(found.begin(), found.end(), [](const IcsOccurrence& a, const IcsOccurrence& b) {
    return a.start != b.start ? a.start < b.start : a.key < b.key;
  });
  for (const IcsOccurrence& occ : found) {
    const IcsFields& f = FieldsOf(item, occ);
    if (f.complete || f.reminders.alarms.empty()) {
      continue;
    }
    // FiringsOf needs the start on the item's own clock, whereas occ.start is local. For an
    // occurrence made by the rule that is its key; an override or single item has its own start
    // value.
    const WallTime ownStart = occ.overrideIndex >= 0 || !item.isRecurring ? f.start.OwnWall() : occ.key;
    firings.clear();
    FiringsOf(f.reminders, f.start, ownStart, firings);
    for (const IcsFiring& firing : firings) {
      const IcsAlarm& a = f.reminders.alarms[static_cast<size_t>(firing.alarm)];
      // The range of occurrences was only a rough one; this test decides. As toUnix is excluded,
      // adjoining queries do not report a reminder twice.
      if (a.anchor != IcsAlarm::Anchor::absolute && firing.unix >= fromUnix && firing.unix < toUnix) {
        Emit(item, f, ownStart, firing, out);
      }
    }
  }
}
