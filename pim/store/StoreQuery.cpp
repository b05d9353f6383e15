#include "pim/store/StoreQuery.h"

#include <algorithm>
#include <map>

#include "pim/store/FileIo.h"
#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsEditParts.h"
#include "pim/store/IcsRecurrence.h"
#include "pim/store/ObjectIds.h"
#include "pim/store/VdirStore.h"

namespace {

int MonthIndexOf(WallTime wall) {
  const StoreTime f = FieldsFromWall(wall);
  return f.year * 12 + f.month - 1;
}
WallTime MonthStart(int index) { return WallFromFields(index / 12, index % 12 + 1, 1, 0, 0, 0); }

struct Row {
  uint32_t file;
  uint32_t item;
  IcsOccurrence occ;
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
    const Snapshot::File& file = snapshot->files[row.file];
    const IcsItem& item = file.file->items[row.item];
    const IcsFields& fields = FieldsOf(item, row.occ);
    out = StoreItem{};
    IcsItemRef ref;
    ref.kind = item.kind;
    ref.idKey = item.idKey;
    ref.hasOccurrence = item.isRecurring || row.occ.overrideIndex >= 0;
    ref.occurrenceKey = ref.hasOccurrence ? row.occ.key : 0;
    out.oid = ids == ItemIds::assign ? OidFor(snapshot->PathOf(file, path), ref) : 0;
    out.collection = snapshot->collectionIds[file.collection];
    if (texts != ItemTexts::none) {
      out.subject = fields.summary;
    }
    if (texts == ItemTexts::subjectAndLocation && item.kind == ItemKind::event) {
      out.location = LocationOf(snapshot->PathOf(file, path), ref);
    }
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
  // of the occurrence's override, else of the master.
  static std::string LocationOf(const std::string& filePath, const IcsItemRef& ref) {
    std::string text;
    std::string error;
    FileVersion version;
    Found found;
    if (ReadWholeFile(filePath, kMaxItemFileBytes, text, version) != ReadStatus::ok) return "";
    IcalTree root = ParseIcal(text, error);
    if (!root || !FindItem(root.get(), ref, found)) return "";
    icalcomponent* comp = ref.hasOccurrence ? OverrideOf(found, ref.occurrenceKey) : nullptr;
    if (!comp) comp = found.master;
    return comp ? PlainText(comp, ICAL_LOCATION_PROPERTY) : "";
  }

  std::shared_ptr<const Snapshot> snapshot;
  std::vector<Row> rows;
  ItemIds ids;
  std::string path;  // reused for every item's path
};

bool IsSeries(const IcsItem& item) { return item.hasMaster && item.isRecurring; }

// Expands the series that may have occurrences in [from, to) into the months they lack. Series
// are expanded a month at a time and kept, so that repaints cost nothing; the files are spread
// over threads, and the series of one file share its rule steps for each month.
void ExpandSeries(const Snapshot& snap, int folder, WallTime from, WallTime to) {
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
  std::vector<std::pair<size_t, size_t>> groups;  // runs of others[folder] that need work, by file
  const auto& others = snap.others[folder];
  for (size_t k = 0; k < others.size(); ++k) {
    if (!lacksMonths(snap.files[others[k].first].file->items[others[k].second])) {
      continue;
    }
    if (!groups.empty() && others[groups.back().second - 1].first == others[k].first) {
      groups.back().second = k + 1;
    } else {
      groups.emplace_back(k, k + 1);
    }
  }
  ParallelFor(groups.size(), 16, [&](size_t g) {
    std::map<int, int64_t> steps;  // left per month for this file
    for (size_t k = groups[g].first; k < groups[g].second; ++k) {
      const IcsItem& item = snap.files[others[k].first].file->items[others[k].second];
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

std::vector<Row> Query(const Snapshot& snap, int folder, WallTime from, WallTime to, StoreSelection selection) {
  std::vector<Row> rows;
  const auto& singles = snap.singles[folder];
  auto it = std::lower_bound(singles.begin(), singles.end(), from,
                             [](const Snapshot::Single& s, WallTime w) { return s.start < w; });
  if (selection == StoreSelection::byOverlap && folder == KindIndex(ItemKind::event)) {
    // Appointments that began before the range and still run into it: an all-day one covers
    // its last day whole.
    const auto coverEnd = [](const IcsFields& f, const IcsOccurrence& occ) {
      return f.allDay ? occ.end + kSecondsPerDay : occ.end;
    };
    for (auto s = singles.begin(); s != it; ++s) {
      const IcsItem& item = snap.files[s->file].file->items[s->item];
      const IcsOccurrence occ{item.master.localStart, item.master.localEnd, 0, -1};
      if (coverEnd(item.master, occ) > from) {
        rows.push_back({s->file, s->item, occ});
      }
    }
    // Series occurrences from the month before on come from the kept months; an occurrence
    // longer than that is looked for by its rule.
    const WallTime kept = MonthStart(MonthIndexOf(from) - 1);
    ExpandSeries(snap, folder, kept, from);
    std::vector<IcsOccurrence> earlier;
    for (const auto& [f, i] : snap.others[folder]) {
      const IcsItem& item = snap.files[f].file->items[i];
      // The longest occurrence, with a day to spare for a change of the clock in between.
      const auto length = [](const IcsFields& fields) {
        return fields.allDay ? (fields.lastDayOffset + 1) * kSecondsPerDay : fields.lengthSeconds;
      };
      int64_t longest = item.hasMaster ? length(item.master) : 0;
      for (const IcsOverride& o : item.overrides) {
        longest = std::max(longest, length(o.fields));
      }
      const WallTime back = from - longest - kSecondsPerDay;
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
          rows.push_back({f, i, occ});
        }
      }
    }
  }
  for (; it != singles.end() && it->start < to; ++it) {
    const IcsItem& item = snap.files[it->file].file->items[it->item];
    rows.push_back({it->file, it->item, {item.master.localStart, item.master.localEnd, 0, -1}});
  }
  ExpandSeries(snap, folder, from, to);
  std::vector<IcsOccurrence> found;
  for (const auto& [f, i] : snap.others[folder]) {
    const IcsItem& item = snap.files[f].file->items[i];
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
      rows.push_back({f, i, occ});
    }
  }
  const auto subject = [&](const Row& r) -> const std::string& {
    return FieldsOf(snap.files[r.file].file->items[r.item], r.occ).summary;
  };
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

}  // namespace

std::unique_ptr<IItemCollection> QueryItems(std::shared_ptr<const Snapshot> snapshot, ItemKind kind, WallTime from,
                                            WallTime to, ItemIds ids, StoreSelection selection) {
  std::vector<Row> rows = to > from ? Query(*snapshot, KindIndex(kind), from, to, selection) : std::vector<Row>{};
  return std::make_unique<CRestrictedItems>(std::move(snapshot), std::move(rows), ids);
}
