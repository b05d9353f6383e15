#include "pim/store/IcsItems.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace {

constexpr int kMaxSteps = 100000;       // iterator steps per rule and window
constexpr int kMaxBoundSteps = 20000;   // steps spent finding the end of a COUNT rule
constexpr WallTime kMargin = 2 * kSecondsPerDay;  // more than any difference of two zones
constexpr int kMaxNesting = 64;  // real files nest 3 deep (VCALENDAR, VEVENT, VALARM)

std::atomic<uint64_t> gRuleSteps{0};

// A rule read from text; the text's RSCALE is the reader's to free.
struct TextRule {
  icalrecurrencetype rule;
  explicit TextRule(const std::string& text) : rule(icalrecurrencetype_from_string(text.c_str())) {}
  ~TextRule() { free(rule.rscale); }
  TextRule(const TextRule&) = delete;
  TextRule& operator=(const TextRule&) = delete;
};

struct IcalFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
  void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

}  // namespace

namespace {

bool StartsWithNoCase(std::string_view line, std::string_view word) {
  return line.size() >= word.size() && strncasecmp(line.data(), word.data(), word.size()) == 0;
}

// The deepest nesting of components in the text. Parsing, freeing and walking a tree recurse
// once per level, so a file nested deeper than any real one is refused before it is parsed.
int NestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t eol = text.find('\n', pos);
    const std::string_view line = text.substr(pos, eol == std::string_view::npos ? eol : eol - pos);
    if (StartsWithNoCase(line, "BEGIN:")) {
      deepest = std::max(deepest, ++depth);
    } else if (StartsWithNoCase(line, "END:")) {
      depth = std::max(0, depth - 1);
    }
    if (eol == std::string_view::npos) {
      break;
    }
    pos = eol + 1;
  }
  return deepest;
}

}  // namespace

std::string PlainText(icalcomponent* comp, icalproperty_kind kind) {
  icalproperty* prop = icalcomponent_get_first_property(comp, kind);
  if (!prop) {
    return "";
  }
  // SUMMARY and UID are wanted as plain text, not as escaped file text.
  icalvalue* v = icalproperty_get_value(prop);
  if (v && icalvalue_isa(v) == ICAL_TEXT_VALUE) {
    const char* plain = icalvalue_get_text(v);
    return plain ? plain : "";
  }
  const char* plain = icalproperty_get_value_as_string(prop);
  return plain ? plain : "";
}

namespace {

bool HasProperty(icalcomponent* comp, icalproperty_kind kind) {
  return icalcomponent_get_first_property(comp, kind) != nullptr;
}

WallTime DateOf(WallTime wall) { return WallDay(wall) * kSecondsPerDay; }

// The fields of a VEVENT or VTODO; false when it has no start.
bool ReadFields(icalcomponent* comp, ZoneScope& calendar, ItemKind kind, IcsFields& out) {
  out.summary = PlainText(comp, ICAL_SUMMARY_PROPERTY);
  IcsTime start;
  const bool hasStart = ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_DTSTART_PROPERTY), calendar, start);
  if (kind == ItemKind::todo) {
    IcsTime due;
    const bool hasDue = ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_DUE_PROPERTY), calendar, due);
    if (!hasStart && !hasDue) {
      return false;
    }
    out.start = hasStart ? start : due;
    out.hasDue = hasDue;
    out.localStart = DateOf(out.start.ToLocalWall());
    out.localEnd = hasDue ? DateOf(due.ToLocalWall()) : out.localStart;
    out.lengthSeconds = std::max<int64_t>(0, out.localEnd - out.localStart);
    out.complete = HasProperty(comp, ICAL_COMPLETED_PROPERTY) ||
                   (icalcomponent_get_first_property(comp, ICAL_STATUS_PROPERTY) &&
                    icalcomponent_get_status(comp) == ICAL_STATUS_COMPLETED);
    return true;
  }
  if (!hasStart) {
    return false;
  }
  out.start = start;
  out.allDay = start.IsDate();
  out.localStart = start.ToLocalWall();
  IcsTime end;
  const bool hasEnd = ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_DTEND_PROPERTY), calendar, end);
  icalproperty* durationProp = icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY);
  if (out.allDay) {
    int64_t days = 0;  // exclusive end minus start, in days
    if (hasEnd) {
      days = WallDay(end.OwnWall()) - WallDay(start.OwnWall());
    } else if (durationProp) {
      const int seconds = icaldurationtype_as_int(icalproperty_get_duration(durationProp));
      days = seconds / kSecondsPerDay;
    }
    out.lastDayOffset = static_cast<int>(std::clamp<int64_t>(days - 1, 0, 366 * 100));
    out.localEnd = out.localStart + out.lastDayOffset * kSecondsPerDay;
    return true;
  }
  int64_t length = 0;
  if (hasEnd) {
    length = end.IsDate() ? WallDay(end.OwnWall()) * kSecondsPerDay - start.OwnWall()
                          : static_cast<int64_t>(end.ToUnix()) - static_cast<int64_t>(start.ToUnix());
  } else if (durationProp) {
    length = icaldurationtype_as_int(icalproperty_get_duration(durationProp));
  }
  out.lengthSeconds = std::clamp<int64_t>(length, 0, int64_t{366} * 100 * kSecondsPerDay);
  if (start.kind == IcsTime::Kind::floating) {
    out.localEnd = out.localStart + out.lengthSeconds;
  } else {
    out.localEnd = LocalWallFromUnix(static_cast<time_t>(start.ToUnix() + out.lengthSeconds));
  }
  return true;
}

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

void ReadRecurrence(icalcomponent* comp, ZoneScope& calendar, IcsItem& item) {
  const IcsTime& ds = item.master.start;
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_RRULE_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_RRULE_PROPERTY)) {
    icalrecurrencetype rule = icalproperty_get_rrule(p);
    if (rule.freq == ICAL_NO_RECURRENCE || rule.interval < 1) {
      continue;
    }
    char* text = icalrecurrencetype_as_string_r(&rule);
    if (!text) {
      continue;
    }
    if (item.rrules.empty()) {
      item.recurrenceType = RecurrenceTypeOf(rule);
    }
    item.rrules.emplace_back(text);
    free(text);
  }
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_RDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_RDATE_PROPERTY)) {
    IcsTime t;
    if (ReadPropertyTime(p, calendar, t)) {
      item.rdates.push_back(t);
    }
  }
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_EXDATE_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_EXDATE_PROPERTY)) {
    IcsTime t;
    if (!ReadPropertyTime(p, calendar, t)) {
      continue;
    }
    if (t.IsDate() && !ds.IsDate()) {
      item.exdateDays.push_back(WallDay(t.OwnWall()));
    } else {
      IcsTime own = ds;
      own.value = InFormOf(ds, t);
      item.exdates.push_back(own.OwnWall());
    }
  }
  item.isRecurring = !item.rrules.empty() || !item.rdates.empty();
  if (item.rrules.empty()) {
    item.recurrenceType = -1;
  }
}

// Where the occurrences of an item can lie, so that queries pass over the others quickly.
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

}  // namespace

uint64_t RuleStepsForTesting() { return gRuleSteps.load(); }

std::string Fingerprint(icalcomponent* comp) {
  std::string text;
  if (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_DTSTART_PROPERTY)) {
    const char* v = icalproperty_get_value_as_string(p);
    text += v ? v : "";
  }
  text += '|';
  text += PlainText(comp, ICAL_SUMMARY_PROPERTY);
  return std::to_string(std::hash<std::string>{}(text));
}

bool HasLossyParseErrors(icalcomponent* comp) {
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_XLICERROR_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_XLICERROR_PROPERTY)) {
    const char* text = icalproperty_get_xlicerror(p);
    if (!text || std::strncmp(text, "No value for ", 13) != 0) {
      return true;
    }
  }
  for (icalcomponent* c : ChildComponents(comp, ICAL_ANY_COMPONENT)) {
    if (icalcomponent_isa(c) == ICAL_XLICINVALID_COMPONENT || HasLossyParseErrors(c)) {
      return true;
    }
  }
  return false;
}

void RemoveParseErrors(icalcomponent* comp) {
  while (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_XLICERROR_PROPERTY)) {
    icalcomponent_remove_property(comp, p);
    icalproperty_free(p);
  }
  for (icalcomponent* c : ChildComponents(comp, ICAL_ANY_COMPONENT)) {
    RemoveParseErrors(c);
  }
}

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

bool ParseIcsText(std::string_view text, IcsFile& out, std::string& error) {
  out = IcsFile{};
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
    text.remove_prefix(3);
  }
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    error = "empty file";
    return false;
  }
  if (text.find('\0') != std::string_view::npos) {
    error = "binary data";
    return false;
  }
  if (NestingDepth(text) > kMaxNesting) {
    error = "components nested too deeply";
    return false;
  }
  const std::string copy(text);
  std::unique_ptr<icalcomponent, IcalFree> root(icalparser_parse_string(copy.c_str()));
  if (!root) {
    error = "no iCalendar data";
    return false;
  }
  std::vector<icalcomponent*> calendars;
  icalcomponent_kind rootKind = icalcomponent_isa(root.get());
  if (rootKind == ICAL_VEVENT_COMPONENT || rootKind == ICAL_VTODO_COMPONENT) {
    // A bare component, as some programs export single items: read, never written.
    icalcomponent* wrapper = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_component(wrapper, root.release());
    root.reset(wrapper);
    rootKind = ICAL_VCALENDAR_COMPONENT;
    out.writable = false;
  }
  if (rootKind == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(root.get());
  } else if (rootKind == ICAL_XROOT_COMPONENT) {
    out.writable = false;  // several calendars in one file: written back, they would merge
    calendars = ChildComponents(root.get(), ICAL_VCALENDAR_COMPONENT);
  }
  if (calendars.empty()) {
    error = "no VCALENDAR";
    return false;
  }
  if (HasLossyParseErrors(root.get())) {
    out.writable = false;
  }

  std::map<std::pair<int, std::string>, size_t> byUid;
  struct Pending {
    size_t item;
    IcsTime recurrenceId;
    IcsFields fields;
  };
  std::vector<Pending> overrides;
  int position = 0;
  for (icalcomponent* cal : calendars) {
    ZoneScope calendar{cal, {}};
    // Listed first: resolving a TZID walks the calendar with its own iterator.
    for (icalcomponent* comp : ChildComponents(cal, ICAL_ANY_COMPONENT)) {
      const icalcomponent_kind kind = icalcomponent_isa(comp);
      if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) {
        continue;
      }
      const int pos = position++;
      const ItemKind itemKind = kind == ICAL_VEVENT_COMPONENT ? ItemKind::event : ItemKind::todo;
      IcsFields fields;
      if (!ReadFields(comp, calendar, itemKind, fields)) {
        continue;
      }
      const std::string uid = PlainText(comp, ICAL_UID_PROPERTY);
      IcsTime recurrenceId;
      const bool isOverride =
          ReadPropertyTime(icalcomponent_get_first_property(comp, ICAL_RECURRENCEID_PROPERTY), calendar, recurrenceId);
      size_t index = out.items.size();
      const auto key = std::make_pair(static_cast<int>(itemKind), uid);
      auto found = uid.empty() ? byUid.end() : byUid.find(key);
      if (found != byUid.end() && (isOverride || !out.items[found->second].hasMaster)) {
        index = found->second;
      } else {
        IcsItem item;
        item.kind = itemKind;
        item.idKey = uid.empty() || found != byUid.end() ? "P" + std::to_string(pos) + ":" + Fingerprint(comp)
                                                         : "U" + uid;
        out.items.push_back(std::move(item));
        if (!uid.empty() && found == byUid.end()) {
          byUid.emplace(key, index);
        }
      }
      IcsItem& item = out.items[index];
      if (isOverride) {
        overrides.push_back({index, recurrenceId, std::move(fields)});
      } else {
        item.hasMaster = true;
        item.master = std::move(fields);
        ReadRecurrence(comp, calendar, item);
      }
    }
  }
  for (Pending& p : overrides) {
    IcsItem& item = out.items[p.item];
    IcsOverride o;
    if (item.hasMaster) {
      IcsTime own = item.master.start;
      own.value = InFormOf(item.master.start, p.recurrenceId);
      o.key = own.OwnWall();
    } else {
      o.key = p.recurrenceId.OwnWall();
    }
    o.fields = std::move(p.fields);
    item.overrides.push_back(std::move(o));
  }
  int64_t fileSteps = kFileRuleSteps;
  for (IcsItem& item : out.items) {
    ComputeBounds(item, fileSteps);
  }
  return true;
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
