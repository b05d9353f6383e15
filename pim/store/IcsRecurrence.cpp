#include "pim/store/IcsRecurrence.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>

#include "pim/store/IcalHelpers.h"

namespace {

constexpr int kMaxSteps = 100000;       // iterator steps per rule and window
constexpr int kMaxBoundSteps = 20000;   // steps spent finding the end of a COUNT rule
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

icaltimetype IcalFromWall(WallTime wall, const icaltimetype& like) {
  const StoreTime f = FieldsFromWall(wall);
  icaltimetype t = like;
  t.year = f.year;
  t.month = f.month;
  t.day = f.day;
  if (!t.is_date) {
    t.hour = f.hour;
    t.minute = f.minute;
    t.second = f.second;
  }
  return t;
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

// FIXME(a single libical step is unbounded): libical finds the next instance by trying every
// unit of the rule's frequency, so a sub-daily rule whose filters pass few units
// (FREQ=HOURLY;BYMONTH=10;BYDAY=-1SU, from a fuzzed file) spends seconds in one step, out of
// reach of the step budgets below.
// Walks a rule's instances on the master's clock from `from` (when the rule allows a jump)
// until `to`, calling visit for each instance in [from, to). Returns false when the walk was
// cut short by the step limit.
bool WalkRule(const std::string& text, const IcsTime& dtstart, WallTime from, WallTime to, int maxSteps,
              int64_t& fileSteps, const std::function<void(const icaltimetype&)>& visit) {
  const TextRule parsed(text);
  const icalrecurrencetype& rule = parsed.rule;
  if (rule.freq == ICAL_NO_RECURRENCE) {
    return true;
  }
  std::unique_ptr<icalrecur_iterator, IcalFree> it(icalrecur_iterator_new(rule, dtstart.value));
  if (!it) {
    return true;
  }
  if (rule.count == 0 && from > dtstart.OwnWall()) {
    icalrecur_iterator_set_start(it.get(), IcalFromWall(from, dtstart.value));
  }
  for (int step = 0;; ++step) {
    if (step >= maxSteps || fileSteps <= 0) {
      return false;
    }
    --fileSteps;
    gRuleSteps.fetch_add(1, std::memory_order_relaxed);
    const icaltimetype t = icalrecur_iterator_next(it.get());
    if (icaltime_is_null_time(t)) {
      return true;
    }
    IcsTime own = dtstart;
    own.value = t;
    const WallTime wall = own.OwnWall();
    if (wall >= to) {
      return true;
    }
    if (wall >= from) {
      visit(t);
    }
  }
}

}  // namespace

void ComputeBounds(IcsItem& item, int64_t& fileSteps) {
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
      if (!icaltime_is_null_time(rule.until)) {
        IcsTime until;
        until.value = rule.until;
        until.kind = rule.until.is_date ? IcsTime::Kind::date : IcsTime::Kind::floating;
        widen(until.OwnWall() + kMargin);
      } else if (rule.count > 0) {
        WallTime lastSeen = ds.OwnWall();
        const bool complete = WalkRule(text, ds, INT64_MIN, INT64_MAX, kMaxBoundSteps, fileSteps, [&](const icaltimetype& t) {
          IcsTime own = ds;
          own.value = t;
          lastSeen = own.OwnWall();
        });
        widen(complete ? lastSeen + kMargin : INT64_MAX);
      } else {
        widen(INT64_MAX);
      }
    }
    first -= kMargin;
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
  std::sort(out.begin() + begin, out.end(), [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key < b.key; });
  out.erase(std::unique(out.begin() + begin, out.end(),
                        [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key == b.key; }),
            out.end());
}
