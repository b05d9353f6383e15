#include "pim/store/IcsRecurrence.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>

#include "pim/store/IcalHelpers.h"

namespace {

constexpr int kMaxSteps = 100000;                 // iterator steps per rule and window
constexpr int kMaxBoundSteps = 20000;             // steps spent finding the end of a COUNT rule
constexpr WallTime kMargin = 2 * kSecondsPerDay;  // more than any difference of two zones

std::atomic<uint64_t> gRuleSteps{0};

// A rule read from text; the text's RSCALE is the reader's to free.
struct TextRule {
  icalrecurrencetype rule;
  explicit TextRule(const std::string& text) : rule(icalrecurrencetype_from_string(text.c_str())) {}
  ~TextRule() { free(rule.rscale); }
  TextRule(const TextRule&) = delete;
  TextRule& operator=(const TextRule&) = delete;
};

// The local start and end of an occurrence that starts at `at` on the master's clock.
IcsOccurrence OccurrenceAt(const IcsFields& master, const icaltimetype& at) {
  IcsTime t = master.start;
  t.value = at;
  t.value.zone = master.start.value.zone;
  t.value.is_date = master.start.value.is_date;
  IcsOccurrence occ;
  occ.key = t.OwnWall();
  if (t.IsDate()) {
    occ.start = occ.key;
    occ.end = master.allDay ? occ.start + master.lastDayOffset * kSecondsPerDay : occ.start + master.lengthSeconds;
    return occ;
  }
  if (t.kind == IcsTime::Kind::floating) {
    occ.start = occ.key;
    occ.end = occ.start + master.lengthSeconds;
  } else {
    const time_t unix = t.ToUnix();
    occ.start = LocalWallFromUnix(unix);
    occ.end = LocalWallFromUnix(static_cast<time_t>(unix + master.lengthSeconds));
  }
  return occ;
}

bool Excluded(const IcsItem& item, WallTime key) {
  if (std::find(item.exdates.begin(), item.exdates.end(), key) != item.exdates.end()) {
    return true;
  }
  return !item.exdateDays.empty() &&
         std::find(item.exdateDays.begin(), item.exdateDays.end(), WallDay(key)) != item.exdateDays.end();
}

bool Overridden(const IcsItem& item, WallTime key) {
  return std::any_of(item.overrides.begin(), item.overrides.end(), [&](const IcsOverride& o) { return o.key == key; });
}

// The shortest span between two candidates libical tries for a rule, in seconds: one unit of
// its frequency times its interval (a month counts as 28 days, a year as 365).
int64_t CandidateSpan(const icalrecurrencetype& rule) {
  int64_t unit = 1;
  switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
      unit = 1;
      break;
    case ICAL_MINUTELY_RECURRENCE:
      unit = 60;
      break;
    case ICAL_HOURLY_RECURRENCE:
      unit = 3600;
      break;
    case ICAL_DAILY_RECURRENCE:
      unit = kSecondsPerDay;
      break;
    case ICAL_WEEKLY_RECURRENCE:
      unit = 7 * kSecondsPerDay;
      break;
    case ICAL_MONTHLY_RECURRENCE:
      unit = 28 * kSecondsPerDay;
      break;
    default:
      unit = 365 * kSecondsPerDay;
      break;
  }
  return unit * std::max<int64_t>(1, rule.interval);
}

// libical gives up by itself before this; a walk that would end later needs no UNTIL of ours.
const WallTime kLibicalLastWall = WallFromFields(2600, 1, 1, 0, 0, 0);

enum class WalkEnd { complete, cutShort, stopped };

// Walks a rule's instances on the master's clock from `from` (when the rule allows a jump)
// until `to`, calling visit for each instance in [from, to) until it returns false.
// One step is one candidate libical tries, found or not: one call of libical's iterator may
// try thousands when the rule's filters pass few (FREQ=HOURLY;BYMONTH=10;BYDAY=-1SU), so the
// walk is given an UNTIL no later than its budget of candidates reaches and is charged for
// the span each call covered. COUNT is counted here, since libical takes no UNTIL beside it.
WalkEnd WalkRule(const std::string& text, const IcsTime& dtstart, WallTime from, WallTime to, int maxSteps,
                 int64_t& fileSteps, const std::function<bool(const icaltimetype&)>& visit) {
  const TextRule parsed(text);
  icalrecurrencetype rule = parsed.rule;
  if (rule.freq == ICAL_NO_RECURRENCE) {
    return WalkEnd::complete;
  }
  const int count = rule.count;
  rule.count = 0;
  const int64_t span = CandidateSpan(rule);
  const WallTime begin = count == 0 && from > dtstart.OwnWall() ? from : dtstart.OwnWall();
  const int64_t budget = std::min<int64_t>(maxSteps, fileSteps);
  if (budget <= 0) {
    return WalkEnd::cutShort;
  }
  const WallTime reach = begin > kLibicalLastWall - budget * span ? kLibicalLastWall : begin + budget * span;
  const WallTime end = std::min(to, reach);
  bool ourUntil = false;
  if (end < kLibicalLastWall) {
    const icaltimetype until = IcalFromWall(end, dtstart.value);
    if (icaltime_is_null_time(rule.until) || icaltime_compare(until, rule.until) < 0) {
      rule.until = until;
      ourUntil = true;
    }
  }
  std::unique_ptr<icalrecur_iterator, IcalFree> it(icalrecur_iterator_new(rule, dtstart.value));
  if (!it) {
    return WalkEnd::complete;
  }
  if (begin > dtstart.OwnWall()) {
    icalrecur_iterator_set_start(it.get(), IcalFromWall(begin, dtstart.value));
  }
  int64_t spent = 0;
  const auto charge = [&](int64_t steps) {
    steps = std::clamp<int64_t>(steps, 1, budget - spent);
    spent += steps;
    fileSteps -= steps;
    gRuleSteps.fetch_add(static_cast<uint64_t>(steps), std::memory_order_relaxed);
  };
  WallTime last = begin;
  for (int found = 0;; ++found) {
    if (spent >= budget) {
      return WalkEnd::cutShort;
    }
    if (count > 0 && found >= count) {
      charge(1);
      return WalkEnd::complete;
    }
    const icaltimetype t = icalrecur_iterator_next(it.get());
    if (icaltime_is_null_time(t)) {
      charge((end - last) / span);
      return ourUntil && reach < to ? WalkEnd::cutShort : WalkEnd::complete;
    }
    IcsTime own = dtstart;
    own.value = t;
    const WallTime wall = own.OwnWall();
    charge((wall - last) / span);
    last = std::max(last, wall);
    if (wall >= to) {
      return WalkEnd::complete;
    }
    if (wall >= from && !visit(t)) {
      return WalkEnd::stopped;
    }
  }
}

}  // namespace

void ComputeBounds(IcsItem& item, int64_t& fileSteps, std::vector<std::string>& unexpandable) {
  const size_t unexpandableBefore = unexpandable.size();
  WallTime first = INT64_MAX;
  WallTime last = INT64_MIN;
  auto widen = [&](WallTime w) {
    first = std::min(first, w);
    last = std::max(last, w);
  };
  if (item.hasMaster) {
    widen(item.master.localStart);
  }
  for (const IcsOverride& o : item.overrides) {
    widen(o.fields.localStart);
  }
  if (item.hasMaster && item.isRecurring) {
    const IcsTime& ds = item.master.start;
    for (const IcsTime& r : item.rdates) {
      IcsTime own = ds;
      own.value = InFormOf(ds, r);
      widen(own.OwnWall() + kMargin);
    }
    for (const std::string& text : item.rrules) {
      const TextRule parsed(text);
      const icalrecurrencetype& rule = parsed.rule;
      // A rule whose first instance libical cannot reach within the bound's steps (it may
      // have none, as FREQ=HOURLY;BYMONTH=10;BYDAY=-1SU has none) is set aside; DTSTART and
      // RDATEs still stand. A walk cut short by the file's budget proves nothing. So is a rule
      // without UNTIL that libical walked to its year limit without an instance: every later
      // window would pay that walk again (RSCALE rules do not stop at our UNTIL).
      bool found = false;
      WallTime lastSeen = ds.OwnWall();
      const int64_t before = fileSteps;
      const WalkEnd end =
          WalkRule(text, ds, INT64_MIN, INT64_MAX, kMaxBoundSteps, fileSteps, [&](const icaltimetype& t) {
            found = true;
            IcsTime own = ds;
            own.value = t;
            lastSeen = own.OwnWall();
            return rule.count > 0;
          });
      const bool exhausted = end == WalkEnd::cutShort && before - fileSteps >= kMaxBoundSteps;
      if (!found && (exhausted || (end == WalkEnd::complete && icaltime_is_null_time(rule.until)))) {
        unexpandable.push_back(text);
      } else if (!icaltime_is_null_time(rule.until)) {
        IcsTime until;
        until.value = rule.until;
        until.kind = rule.until.is_date ? IcsTime::Kind::date : IcsTime::Kind::floating;
        widen(until.OwnWall() + kMargin);
      } else if (rule.count > 0) {
        widen(end == WalkEnd::complete ? lastSeen + kMargin : INT64_MAX);
      } else {
        widen(INT64_MAX);
      }
    }
    first -= kMargin;
    item.rrules.erase(std::remove_if(item.rrules.begin(), item.rrules.end(),
                                     [&](const std::string& r) {
                                       return std::find(unexpandable.begin() + unexpandableBefore, unexpandable.end(),
                                                        r) != unexpandable.end();
                                     }),
                      item.rrules.end());
  }
  item.firstLocal = first;
  item.lastLocal = last;
}

uint64_t RuleStepsForTesting() { return gRuleSteps.load(); }

int RecurrenceTypeOf(const icalrecurrencetype& rule) {
  bool positioned = false;
  for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
    if (icalrecurrencetype_day_position(rule.by_day[i]) != 0) {
      positioned = true;
    }
  }
  if (rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX && rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX) {
    positioned = true;
  }
  switch (rule.freq) {
    case ICAL_DAILY_RECURRENCE:
      return kRecursDaily;
    case ICAL_WEEKLY_RECURRENCE:
      return kRecursWeekly;
    case ICAL_MONTHLY_RECURRENCE:
      return positioned ? kRecursMonthNth : kRecursMonthly;
    case ICAL_YEARLY_RECURRENCE:
      return positioned ? kRecursYearNth : kRecursYearly;
    default:
      return -1;
  }
}

void CollectOccurrences(const IcsItem& item, WallTime from, WallTime to, std::vector<IcsOccurrence>& out,
                        int64_t* fileSteps) {
  int64_t ownSteps = kFileRuleSteps;
  int64_t& steps = fileSteps ? *fileSteps : ownSteps;
  if (item.lastLocal < from || item.firstLocal >= to) {
    return;
  }
  for (size_t i = 0; i < item.overrides.size(); ++i) {
    const IcsOverride& o = item.overrides[i];
    // An override stands on its own, also when an EXDATE names the instance it replaces (as
    // libical, khal and Evolution read it).
    if (o.fields.localStart >= from && o.fields.localStart < to) {
      out.push_back({o.fields.localStart, o.fields.localEnd, o.key, static_cast<int>(i)});
    }
  }
  if (!item.hasMaster) {
    return;
  }
  const IcsFields& m = item.master;
  if (!item.isRecurring) {
    if (m.localStart >= from && m.localStart < to) {
      out.push_back({m.localStart, m.localEnd, 0, -1});
    }
    return;
  }
  const size_t begin = out.size();
  const auto emit = [&](const icaltimetype& t) {
    IcsOccurrence occ = OccurrenceAt(m, t);
    if (occ.start >= from && occ.start < to && !Excluded(item, occ.key) && !Overridden(item, occ.key)) {
      out.push_back(occ);
    }
    return true;
  };
  // The clock of the series differs from the local one by less than the margin.
  const WallTime ownFrom = from == INT64_MIN ? from : from - kMargin;
  const WallTime ownTo = to == INT64_MAX ? to : to + kMargin;
  emit(m.start.value);  // DTSTART is always the first instance
  for (const std::string& rule : item.rrules) {
    WalkRule(rule, m.start, ownFrom, ownTo, kMaxSteps, steps, emit);
  }
  for (const IcsTime& r : item.rdates) {
    emit(InFormOf(m.start, r));
  }
  // DTSTART, several rules and RDATEs may name the same instance: keep one.
  std::sort(out.begin() + begin, out.end(),
            [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key < b.key; });
  out.erase(std::unique(out.begin() + begin, out.end(),
                        [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key == b.key; }),
            out.end());
}
