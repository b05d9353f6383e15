#include "pim/store/StoreQuery.h"

#include <algorithm>
#include <map>

#include "pim/store/FileIo.h"
#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsAlarms.h"
#include "pim/store/IcsEditParts.h"
#include "pim/store/IcsRecurrence.h"
#include "pim/store/ObjectIds.h"
#include "pim/store/StoreIndex.h"
#include "pim/store/VdirStore.h"

namespace {

int MonthIndexOf(WallTime wall) {
  const StoreTime f = FieldsFromWall(wall);
  return f.year * 12 + f.month - 1;
}
WallTime MonthStart(int index) { return WallFromFields(index / 12, index % 12 + 1, 1, 0, 0, 0); }

// Where an item comes from: a file of the snapshot, or (kFromIndex set) a record of its index.
constexpr uint32_t kFromIndex = 0x80000000u;

struct Row {
  uint32_t source;
  const IcsItem* item;
  IcsOccurrence occ;
};

// An item that may have occurrences in the range, by its source.
struct Candidate {
  uint32_t source;
  const IcsItem* item;
};

class CRestrictedItems : public IItemCollection {
 public:
  CRestrictedItems(std::shared_ptr<const Snapshot> snapshot, std::vector<Row> rows, ItemIds ids)
      : snapshot(std::move(snapshot)), rows(std::move(rows)), ids(ids) {}

  bool Item(int index, ItemTexts texts, StoreItem& out) override {
    if (index < 1 || static_cast<size_t>(index) > rows.size()) {
      return false;
    }
    const Row& row = rows[static_cast<size_t>(index) - 1];
    const IcsItem& item = *row.item;
    const IcsFields& fields = FieldsOf(item, row.occ);
    out = StoreItem{};
    IcsItemRef ref;
    ref.kind = item.kind;
    ref.idKey = item.idKey;
    ref.hasOccurrence = item.isRecurring || row.occ.overrideIndex >= 0;
    ref.occurrenceKey = ref.hasOccurrence ? row.occ.key : 0;
    const bool fromIndex = (row.source & kFromIndex) != 0;
    const uint32_t record = row.source & ~kFromIndex;
    const bool wantsLocation = texts == ItemTexts::subjectAndLocation && item.kind == ItemKind::event;
    // The item's file path, made only when an id or the location needs it.
    if (ids == ItemIds::assign || wantsLocation) {
      if (fromIndex) {
        path.assign(snapshot->index->View().PathAt(record));
      } else {
        snapshot->PathOf(snapshot->files[row.source], path);
      }
    }
    if (ids == ItemIds::assign) out.oid = OidFor(path, ref);
    out.collection = snapshot->collectionIds[fromIndex ? snapshot->recordCollection[record]
                                                       : snapshot->files[row.source].collection];
    if (texts != ItemTexts::none) {
      out.subject = fields.summary;
    }
    if (wantsLocation) out.location = LocationOf(path, ref);
    out.isRecurring = item.isRecurring;
    out.recurrenceType = item.isRecurring ? item.recurrenceType : -1;
    out.start = FieldsFromWall(row.occ.start);
    if (item.kind == ItemKind::event) {
      out.allDay = fields.allDay;
      out.end = FieldsFromWall(row.occ.end);
    } else {
      if (fields.hasDue) {
        out.due = FieldsFromWall(row.occ.end);
      }
      out.complete = fields.complete;
    }
    return true;
  }

 private:
  // The location is not kept with the parsed fields: it is read from the file when asked for,
  // of the occurrence's override, else of the master. A file is read once per query, however
  // many occurrences of its series the query shows.
  std::string LocationOf(const std::string& filePath, const IcsItemRef& ref) {
    auto [it, fresh] = parsedFiles.try_emplace(filePath);
    if (fresh) {
      std::string text;
      std::string error;
      FileVersion version;
      if (ReadWholeFile(filePath, kMaxItemFileBytes, text, version) == ReadStatus::ok) {
        it->second = ParseIcal(text, error);
      }
    }
    Found found;
    if (!it->second || !FindItem(it->second.get(), ref, found)) return "";
    icalcomponent* comp = ComponentFor(found, ref);
    return comp ? PlainText(comp, ICAL_LOCATION_PROPERTY) : "";
  }

  std::shared_ptr<const Snapshot> snapshot;
  std::vector<Row> rows;
  ItemIds ids;
  std::string path;  // reused for every item's path
  std::map<std::string, IcalTree> parsedFiles;  // the files locations were read from
};

bool IsSeries(const IcsItem& item) { return item.hasMaster && item.isRecurring; }

// Expands the series that may have occurrences in [from, to) into the months they lack. Series
// are expanded a month at a time and kept, so that repaints cost nothing; the files are spread
// over threads, and the series of one file share its rule steps for each month.
void ExpandSeries(const std::vector<Candidate>& others, WallTime from, WallTime to) {
  const int first = MonthIndexOf(from);
  const int last = MonthIndexOf(to - 1);
  const auto lacksMonths = [&](const IcsItem& item) {
    if (!IsSeries(item) || item.lastLocal < from || item.firstLocal >= to) {
      return false;
    }
    for (int m = first; m <= last; ++m) {
      if (!item.months.contains(m)) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::pair<size_t, size_t>> groups;  // runs of others that need work, by file
  for (size_t k = 0; k < others.size(); ++k) {
    if (!lacksMonths(*others[k].item)) {
      continue;
    }
    if (!groups.empty() && others[groups.back().second - 1].source == others[k].source) {
      groups.back().second = k + 1;
    } else {
      groups.emplace_back(k, k + 1);
    }
  }
  ParallelFor(groups.size(), 16, [&](size_t g) {
    std::map<int, int64_t> steps;  // left per month for this file
    for (size_t k = groups[g].first; k < groups[g].second; ++k) {
      const IcsItem& item = *others[k].item;
      if (!lacksMonths(item)) {
        continue;
      }
      if (item.months.size() > 64) {
        item.months.clear();
      }
      for (int m = first; m <= last; ++m) {
        if (!item.months.contains(m)) {
          std::vector<IcsOccurrence> occs;
          auto left = steps.try_emplace(m, kFileRuleSteps).first;
          CollectOccurrences(item, MonthStart(m), MonthStart(m + 1), occs, &left->second);
          item.months.emplace(m, std::move(occs));
        }
      }
    }
  });
}

// The occurrences of a series starting in [from, to), from the months ExpandSeries kept.
void KeptOccurrences(const IcsItem& item, WallTime from, WallTime to, std::vector<IcsOccurrence>& out) {
  for (int m = MonthIndexOf(from); m <= MonthIndexOf(to - 1); ++m) {
    for (const IcsOccurrence& occ : item.months.at(m)) {
      if (occ.start >= from && occ.start < to) {
        out.push_back(occ);
      }
    }
  }
}

// The shown item of a record of the index, decoded now; null when it is not shown.
const IcsItem* IndexedItem(const Snapshot& snap, const IndexSpan& span) {
  if (!snap.Shows(span.record)) {
    return nullptr;
  }
  const std::shared_ptr<const IcsFile> file = snap.index->FileAt(span.record);
  if (span.item >= file->items.size()) {
    return nullptr;
  }
  const IcsItem* item = &file->items[span.item];
  return snap.outranked.contains(item) ? nullptr : item;
}

// The index's singles of a kind: the position of the first that starts at or after `at`.
size_t FirstIndexedSingle(const StoreIndexView& view, int folder, WallTime at) {
  size_t low = 0;
  size_t high = view.SpanCount(SpanTable::singles, folder);
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    (view.SpanAt(SpanTable::singles, folder, mid).from < at ? low = mid + 1 : high = mid);
  }
  return low;
}

// An item of the index whose occurrences the index holds.
struct Held {
  IndexSpan span;
  size_t first;  // in the index's occurrence table
  size_t count;
};

// Series and items with overrides that may have an occurrence running in [from, to): those of
// the index whose occurrences it holds (read from there, decoded only when one is in the range),
// and the others.
std::vector<Candidate> OthersFor(const Snapshot& snap, int folder, WallTime from, WallTime to,
                                 std::vector<Held>& held) {
  std::vector<Candidate> out;
  for (const auto& [f, i] : snap.others[folder]) {
    out.push_back({f, &snap.files[f].file->items[i]});
  }
  if (!snap.index) {
    return out;
  }
  const StoreIndexView& view = snap.index->View();
  const bool withinHorizon = to <= IndexHorizon();
  for (size_t k = 0, n = view.SpanCount(SpanTable::others, folder); k < n; ++k) {
    const IndexSpan span = view.SpanAt(SpanTable::others, folder, k);
    if (span.from >= to || span.to < from || !snap.Shows(span.record)) {
      continue;
    }
    size_t first = 0;
    size_t count = 0;
    if (withinHorizon && view.OccurrencesOf(folder, k, first, count)) {
      held.push_back({span, first, count});
    } else if (const IcsItem* item = IndexedItem(snap, span)) {
      out.push_back({kFromIndex | span.record, item});
    }
  }
  return out;
}

// The rows of the held items' occurrences that start in [from, to), or (coveringFrom) that
// start before `from` and still run into it.
void HeldRows(const Snapshot& snap, const std::vector<Held>& held, WallTime from, WallTime to, bool coveringFrom,
              std::vector<Row>& rows) {
  if (held.empty()) {
    return;  // also when there is no index
  }
  const StoreIndexView& view = snap.index->View();
  std::vector<IcsOccurrence> found;
  for (const Held& h : held) {
    found.clear();
    size_t i = h.first;
    const size_t end = h.first + h.count;
    if (!coveringFrom) {  // sorted by start: the first at or after `from`
      size_t high = end;
      while (i < high) {
        const size_t mid = i + (high - i) / 2;
        (view.OccurrenceAt(mid).start < from ? i = mid + 1 : high = mid);
      }
    }
    for (; i < end; ++i) {
      const IndexOccurrence occ = view.OccurrenceAt(i);
      if (coveringFrom ? occ.start >= from : occ.start >= to) {
        break;
      }
      if (!coveringFrom || (occ.allDay ? occ.end + kSecondsPerDay : occ.end) > from) {
        found.push_back({occ.start, occ.end, occ.key, occ.overrideIndex});
      }
    }
    if (found.empty()) {
      continue;
    }
    const IcsItem* item = IndexedItem(snap, h.span);
    if (!item) {
      continue;
    }
    std::sort(found.begin(), found.end(), [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key < b.key; });
    for (const IcsOccurrence& occ : found) {
      rows.push_back({kFromIndex | h.span.record, item, occ});
    }
  }
}

std::vector<Row> Query(const Snapshot& snap, int folder, WallTime from, WallTime to, StoreSelection selection) {
  std::vector<Row> rows;
  const auto& singles = snap.singles[folder];
  auto it = std::lower_bound(singles.begin(), singles.end(), from,
                             [](const Snapshot::Single& s, WallTime w) { return s.start < w; });
  const StoreIndexView* view = snap.index ? &snap.index->View() : nullptr;
  const size_t indexedFrom = view ? FirstIndexedSingle(*view, folder, from) : 0;
  const bool overlap = selection == StoreSelection::byOverlap && folder == KindIndex(ItemKind::event);
  std::vector<Held> held;
  const std::vector<Candidate> others = OthersFor(snap, folder, from, to, held);
  if (overlap) {
    // Appointments that began before the range and still run into it: an all-day one covers
    // its last day whole.
    const auto coverEnd = [](const IcsFields& f, const IcsOccurrence& occ) {
      return f.allDay ? occ.end + kSecondsPerDay : occ.end;
    };
    for (auto s = singles.begin(); s != it; ++s) {
      const IcsItem& item = snap.files[s->file].file->items[s->item];
      const IcsOccurrence occ{item.master.localStart, item.master.localEnd, 0, -1};
      if (coverEnd(item.master, occ) > from) {
        rows.push_back({s->file, &item, occ});
      }
    }
    for (size_t k = 0; view && k < indexedFrom; ++k) {
      const IndexSpan span = view->SpanAt(SpanTable::singles, folder, k);
      if (span.to <= from) {
        continue;
      }
      if (const IcsItem* item = IndexedItem(snap, span)) {
        rows.push_back({kFromIndex | span.record, item, {item->master.localStart, item->master.localEnd, 0, -1}});
      }
    }
    HeldRows(snap, held, from, to, true, rows);
    // Series occurrences from the month before on come from the kept months; an occurrence
    // longer than that is looked for by its rule.
    const WallTime kept = MonthStart(MonthIndexOf(from) - 1);
    ExpandSeries(others, kept, from);
    std::vector<IcsOccurrence> earlier;
    for (const Candidate& c : others) {
      const IcsItem& item = *c.item;
      // The longest occurrence, with a day to spare for a change of the clock in between.
      const WallTime back = from - LongestOccurrenceSeconds(item) - kSecondsPerDay;
      earlier.clear();
      if (IsSeries(item) && back >= kept) {
        if (item.lastLocal < kept || item.firstLocal >= from) {
          continue;  // not expanded: no occurrence in the kept months
        }
        KeptOccurrences(item, back, from, earlier);
      } else {
        CollectOccurrences(item, back, from, earlier);
      }
      std::sort(earlier.begin(), earlier.end(),
                [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key < b.key; });
      for (const IcsOccurrence& occ : earlier) {
        if (coverEnd(FieldsOf(item, occ), occ) > from) {
          rows.push_back({c.source, &item, occ});
        }
      }
    }
  }
  for (; it != singles.end() && it->start < to; ++it) {
    const IcsItem& item = snap.files[it->file].file->items[it->item];
    rows.push_back({it->file, &item, {item.master.localStart, item.master.localEnd, 0, -1}});
  }
  for (size_t k = indexedFrom, n = view ? view->SpanCount(SpanTable::singles, folder) : 0; k < n; ++k) {
    const IndexSpan span = view->SpanAt(SpanTable::singles, folder, k);
    if (span.from >= to) {
      break;
    }
    if (const IcsItem* item = IndexedItem(snap, span)) {
      rows.push_back({kFromIndex | span.record, item, {item->master.localStart, item->master.localEnd, 0, -1}});
    }
  }
  HeldRows(snap, held, from, to, false, rows);
  ExpandSeries(others, from, to);
  std::vector<IcsOccurrence> found;
  for (const Candidate& c : others) {
    const IcsItem& item = *c.item;
    if (item.lastLocal < from || item.firstLocal >= to) {
      continue;
    }
    found.clear();
    if (IsSeries(item)) {
      KeptOccurrences(item, from, to, found);
    } else {
      CollectOccurrences(item, from, to, found);
    }
    std::sort(found.begin(), found.end(), [](const IcsOccurrence& a, const IcsOccurrence& b) { return a.key < b.key; });
    for (const IcsOccurrence& occ : found) {
      rows.push_back({c.source, &item, occ});
    }
  }
  const auto subject = [](const Row& r) -> const std::string& { return FieldsOf(*r.item, r.occ).summary; };
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    if (a.occ.start != b.occ.start) {
      return a.occ.start < b.occ.start;
    }
    if (a.occ.end != b.occ.end) {
      return a.occ.end < b.occ.end;
    }
    return subject(a) < subject(b);
  });
  return rows;
}

// The position of the first of the held occurrences [first, first + count) that starts at or
// after `from`, when the index holds the item's occurrences over [from, to); false when not.
bool FirstHeld(const StoreIndexView& view, const IndexReminderReach& r, WallTime from, WallTime to, size_t& at,
               size_t& end) {
  size_t first = 0;
  size_t count = 0;
  if (r.others == IndexReminderReach::kNoOthers || to > IndexHorizon() ||
      !view.OccurrencesOf(static_cast<int>(r.kind), r.others, first, count)) {
    return false;
  }
  at = first;
  end = first + count;
  size_t high = end;
  while (at < high) {
    const size_t mid = at + (high - at) / 2;
    (view.OccurrenceAt(mid).start < from ? at = mid + 1 : high = mid);
  }
  return true;
}

// Whether an item of the index whose reach meets [fromUnix, toUnix) may still bring a reminder
// there: for a series whose occurrences the index holds, only if one of them starts where the
// walk of its reminders would look.
bool MayFallDue(const StoreIndexView& view, const IndexReminderReach& r, int64_t fromUnix, int64_t toUnix) {
  WallTime from = 0;
  WallTime to = 0;
  ReachWindow(r.lead, r.lag, fromUnix, toUnix, from, to);
  size_t at = 0;
  size_t end = 0;
  return !FirstHeld(view, r, from, to, at, end) || (at < end && view.OccurrenceAt(at).start < to);
}

}  // namespace

std::vector<StoreReminder> QueryReminders(const Snapshot& snap, int64_t fromUnix, int64_t toUnix) {
  std::vector<StoreReminder> out;
  for (const Snapshot::File& file : snap.files) {
    for (const IcsItem& item : file.file->items) {
      CollectItemReminders(item, fromUnix, toUnix, out);
    }
  }
  if (snap.index && fromUnix < toUnix) {
    const StoreIndexView& view = snap.index->View();
    // The reaches are sorted by their end: those that end before the range are passed over.
    size_t low = 0;
    size_t high = view.ReachCount();
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      (view.ReachAt(mid).to < fromUnix ? low = mid + 1 : high = mid);
    }
    std::vector<IndexReminderReach> items;
    for (size_t i = low; i < view.ReachCount(); ++i) {
      const IndexReminderReach r = view.ReachAt(i);
      if (r.from < toUnix && snap.Shows(r.record) && MayFallDue(view, r, fromUnix, toUnix)) {
        items.push_back(r);
      }
    }
    // In the records' order, so that reminders due at the same moment keep one order.
    std::sort(items.begin(), items.end(), [](const IndexReminderReach& a, const IndexReminderReach& b) {
      return a.record != b.record ? a.record < b.record : a.item < b.item;
    });
    for (const IndexReminderReach& r : items) {
      const std::shared_ptr<const IcsFile> file = snap.index->FileAt(r.record);
      if (r.item >= file->items.size()) {
        continue;
      }
      const IcsItem& item = file->items[r.item];
      // A series' occurrences are read from the index where it holds them, not walked again.
      const OccurrenceSource held = [&](WallTime from, WallTime to, std::vector<IcsOccurrence>& found) {
        size_t at = 0;
        size_t end = 0;
        if (!FirstHeld(view, r, from, to, at, end)) {
          CollectOccurrences(item, from, to, found);
          return;
        }
        for (; at < end; ++at) {
          const IndexOccurrence occ = view.OccurrenceAt(at);
          if (occ.start >= to) {
            break;
          }
          found.push_back({occ.start, occ.end, occ.key, occ.overrideIndex});
        }
      };
      CollectItemReminders(item, fromUnix, toUnix, out, held);
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const StoreReminder& a, const StoreReminder& b) { return a.dueUnix < b.dueUnix; });
  return out;
}

std::unique_ptr<IItemCollection> QueryItems(std::shared_ptr<const Snapshot> snapshot, ItemKind kind, WallTime from,
                                            WallTime to, ItemIds ids, StoreSelection selection) {
  std::vector<Row> rows = to > from ? Query(*snapshot, KindIndex(kind), from, to, selection) : std::vector<Row>{};
  return std::make_unique<CRestrictedItems>(std::move(snapshot), std::move(rows), ids);
}
