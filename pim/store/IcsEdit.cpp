// The program's changes to stored items: a task's completion, deleting an item or an
// occurrence. They run on the file's tree and write back only what they changed.

#include "pim/store/IcsEdit.h"

#include <algorithm>
#include <vector>

#include "pim/store/IcsEditParts.h"
#include "pim/store/IcsLossless.h"
#include "pim/store/IcsRecurrence.h"

// Text that cannot be opened and an item that is not in it both give notFound. The changes are
// made on the tree held by edit, and the caller's text is not touched.
IcsEditResult EditSetComplete(const std::string& text, const IcsItemRef& ref, bool complete, time_t now,
                              std::string& newText) {
  CLosslessEdit edit;
  Found found;
  if (!edit.Begin(text) || !FindItem(edit.Root(), ref, found)) {
    return IcsEditResult::notFound;
  }
  icalcomponent* target = nullptr;
  if (!ref.hasOccurrence) {
    // An override already in the file is changed directly; only without one is the series asked
    // whether it has the occurrence, and a new override added.
    target = found.master;
  } else if (!(target = OverrideOf(found, ref.occurrenceKey))) {
    // One occurrence of a series changes alone, never the series.
    if (!found.master || !found.masterStartProp || !IsSeries(found.master) || !SeriesHasOccurrence(text, ref)) {
      return IcsEditResult::notFound;
    }
    target = AddOverride(edit.Root(), found, ref.occurrenceKey);
  }
  // Also reached when the whole item is meant but the file holds only overrides of it.
  if (!target) {
    return IcsEditResult::notFound;
  }
  SetCompletion(target, complete, now);
  Bump(target, now);
  return edit.Finish(newText) ? IcsEditResult::changed : IcsEditResult::failed;
}

// Either adds an exception to a series, takes out a lone override, or removes the item with all
// its parts. On removeFile nothing is put in newText.
IcsEditResult EditDelete(const std::string& text, const IcsItemRef& ref, time_t now, std::string& newText) {
  CLosslessEdit edit;
  Found found;
  if (!edit.Begin(text) || !FindItem(edit.Root(), ref, found)) {
    return IcsEditResult::notFound;
  }
  icalcomponent* const root = edit.Root();
  if (ref.hasOccurrence) {
    icalcomponent* instance = OverrideOf(found, ref.occurrenceKey);
    for (const auto& [comp, key] : found.copies) {
      if (key == ref.occurrenceKey) {
        Detach(root, comp);  // a copy of the override would stand in its place
      }
    }
    if (found.master) {
      if (instance) {
        Detach(root, instance);
      }
      // Taking out the override alone would let the rule produce the occurrence again at its old
      // time; the EXDATE on the master prevents that.
      icalcomponent_add_property(found.master, OccurrenceProperty(ICAL_EXDATE_PROPERTY, found, ref.occurrenceKey));
      Bump(found.master, now);
    } else if (instance) {
      // Without a master no rule can bring the occurrence back, so removing the component is
      // enough.
      Detach(root, instance);
    } else {
      return IcsEditResult::notFound;
    }
  } else {
    if (!found.master) {
      return IcsEditResult::notFound;
    }
    // Outranked copies go with the item: left behind, they would show in its place.
    for (icalcomponent* comp : found.overrides) {
      Detach(root, comp);
    }
    for (const auto& [comp, key] : found.copies) {
      Detach(root, comp);
    }
    Detach(root, found.master);
  }
  // Asked before Finish: when only time zones are left, the caller is told to remove the file
  // instead of writing it.
  if (!HasContent(root)) {
    return IcsEditResult::removeFile;
  }
  return edit.Finish(newText) ? IcsEditResult::changed : IcsEditResult::failed;
}

namespace {

// The occurrence of an item that ref names, found by its key near its local start.
bool FindOccurrence(const IcsItem& item, WallTime key, IcsOccurrence& out) {
  // The key is on the item's own clock, but the search goes by local start. Two zones can differ
  // by up to 26 hours (UTC-12 and UTC+14), so two days to each side cover the difference.
  std::vector<IcsOccurrence> found;
  CollectOccurrences(item, key - 2 * kSecondsPerDay, key + 2 * kSecondsPerDay, found);
  for (const IcsOccurrence& occ : found) {
    if (occ.key == key) {
      out = occ;
      return true;
    }
  }
  return false;
}

const IcsItem* FindParsedItem(const IcsFile& file, const IcsItemRef& ref) {
  // The result points into file.items, so file must outlive it and stay unchanged. Kind is
  // compared too, as an event and a task could share an idKey.
  for (const IcsItem& item : file.items) {
    if (item.kind == ref.kind && item.idKey == ref.idKey) return &item;
  }
  return nullptr;
}

void SetText(icalcomponent* comp, icalproperty_kind kind, const std::string& value) {
  // Text that already matches is left alone, which keeps the property's parameters and its form in
  // the file. An absent property counts as empty text.
  if (PlainText(comp, kind) == value && (value.empty() || icalcomponent_get_first_property(comp, kind))) return;
  RemoveAll(comp, kind);
  // An empty value means no property at all, not one with an empty text.
  if (value.empty()) return;
  icalproperty* prop = icalproperty_new(kind);
  icalproperty_set_value(prop, icalvalue_new_text(value.c_str()));
  icalcomponent_add_property(comp, prop);
}

// The one reminder the form shows: a display or audio alarm some minutes before (or at) the
// start. Anything else is custom and kept as it is.
void ReadReminder(icalcomponent* comp, StoreFields& out) {
  const std::vector<icalcomponent*> alarms = ChildComponents(comp, ICAL_VALARM_COMPONENT);
  if (alarms.empty()) return;
  // Custom is assumed first, so each early return below leaves the alarms marked as something the
  // form must keep.
  out.reminderCustom = true;
  if (alarms.size() != 1) return;
  icalproperty* trigger = icalcomponent_get_first_property(alarms[0], ICAL_TRIGGER_PROPERTY);
  if (!trigger) return;
  icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
  if (related && icalparameter_get_related(related) == ICAL_RELATED_END) return;
  const icaltriggertype t = icalproperty_get_trigger(trigger);
  if (!icaltime_is_null_time(t.time)) return;
  const int seconds = icaldurationtype_as_int(t.duration);
  // -PT15M is -900 seconds and gives 15 minutes; a trigger of zero gives 0, at the start. -PT90S
  // leaves a remainder and stays custom, as does a trigger after the start.
  if (seconds > 0 || seconds % 60 != 0) return;
  out.reminderCustom = false;
  out.hasReminder = true;
  out.reminderMinutes = -seconds / 60;
}

// A rule the form can show: one RRULE of a known frequency without interval, count, end,
// set positions or several weekdays, and no RDATE or EXRULE.
bool IsPlainRule(icalcomponent* master) {
  if (icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY) ||
      icalcomponent_get_first_property(master, ICAL_EXRULE_PROPERTY)) {
    return false;
  }
  icalproperty* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
  // A second RRULE makes the series more than the form can show.
  if (!rule || icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) return false;
  const icalrecurrencetype r = icalproperty_get_rrule(rule);
  // libical ends its by-lists with ICAL_RECURRENCE_ARRAY_MAX, so the marker in by_day[1] means a
  // single weekday: BYDAY=MO passes, BYDAY=MO,WE does not. An interval of 1 is the same as none.
  return r.interval <= 1 && r.count == 0 && icaltime_is_null_time(r.until) &&
         r.by_set_pos[0] == ICAL_RECURRENCE_ARRAY_MAX &&
         (r.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX || r.by_day[1] == ICAL_RECURRENCE_ARRAY_MAX);
}

// Sets a time property to a local wall time: in the property's own form and zone when it has
// one of the same kind (date or date-time), else as new items write it. False when the zone
// it needs cannot be written.
bool SetTime(icalcomponent* root, icalcomponent* comp, icalproperty_kind kind, const StoreTime& value, bool isDate,
             const std::string& zone, ZoneScope& zones) {
  icalproperty* old = icalcomponent_get_first_property(comp, kind);
  IcsTime oldTime;
  // Changing the value in place keeps an event in the zone it was written in, even when that is
  // not the zone new items get.
  if (old && ReadPropertyTime(old, zones, oldTime) && oldTime.IsDate() == isDate) {
    if (isDate) {
      icalproperty_set_value(old, icalvalue_new_date(IcalOf(value, true)));
      return true;
    }
    // The form's value is a wall time without a zone; as a floating time it can be brought into
    // the form of the old value.
    IcsTime local;
    local.kind = IcsTime::Kind::floating;
    local.value = IcalOf(value, false);
    icalproperty_set_value(old, icalvalue_new_datetime(InFormOf(oldTime, local)));
    return true;
  }
  // Reached when the property is missing, cannot be read, or switches between date and date-time.
  RemoveAll(comp, kind);
  icalcomponent_add_property(comp, TimeProperty(kind, value, isDate, isDate ? "" : zone));
  // A date or a time without a zone name needs no zone definition; otherwise the one named must be
  // in the file as well.
  return isDate || zone.empty() || EnsureZone(root, zone);
}

// Writes the times of fields that differ from read into the component.
bool WriteTimes(icalcomponent* root, icalcomponent* comp, bool isTask, const StoreFields& read,
                const StoreFields& fields, const std::string& zoneName) {
  const IcsZoneRef named = zoneName.empty() ? nullptr : SystemZone(zoneName);
  // UTC is treated as no named zone, so SetTime does not ask for a definition of it.
  const std::string zone = named && named->zone == icaltimezone_get_utc_timezone() ? "" : zoneName;
  // Checked before the first write, so invalid dates leave the component unchanged.
  if (!ValidDate(fields.start) || (fields.end.IsSet() && !ValidDate(fields.end)) ||
      (fields.due.IsSet() && !ValidDate(fields.due))) {
    return false;
  }
  ZoneScope zones{root, {}, {}};
  const bool formChanged = fields.allDay != read.allDay;
  bool ok = true;
  // Switching between all-day and timed rewrites the start even when its value is the same, since
  // its type changes.
  if (formChanged || !(fields.start == read.start)) {
    ok = ok && SetTime(root, comp, ICAL_DTSTART_PROPERTY, fields.start, isTask || fields.allDay, zone, zones);
  }
  if (isTask) {
    if (!(fields.due == read.due)) {
      // DUE and DURATION exclude each other in a task, so the DURATION goes before a DUE is
      // written, and also when the due date is cleared.
      RemoveAll(comp, ICAL_DURATION_PROPERTY);
      if (fields.due.IsSet()) {
        ok = ok && SetTime(root, comp, ICAL_DUE_PROPERTY, fields.due, true, zone, zones);
      } else {
        RemoveAll(comp, ICAL_DUE_PROPERTY);
      }
    }
    return ok;
  }
  // A DURATION would move the end with the start: the end is written as DTEND instead.
  const bool hasDuration = icalcomponent_get_first_property(comp, ICAL_DURATION_PROPERTY) != nullptr;
  const bool startMoved = !(fields.start == read.start);
  // The end is left alone when neither it nor the all-day choice changed, except when a DURATION
  // hangs on a start that moved.
  if (!formChanged && fields.end == read.end && !(hasDuration && startMoved)) return ok;
  RemoveAll(comp, ICAL_DURATION_PROPERTY);
  if (fields.allDay) {
    const WallTime first = WallDay(WallFromStoreTime(fields.start)) * kSecondsPerDay;
    const WallTime last =
        std::max(first, fields.end.IsSet() ? WallDay(WallFromStoreTime(fields.end)) * kSecondsPerDay : 0);
    // DTEND names the first day after the event, whereas the form holds the last day: 3 May to 5
    // May is written as DTEND 6 May. An end before the start counts as the start's day.
    return ok && SetTime(root, comp, ICAL_DTEND_PROPERTY, FieldsFromWall(last + kSecondsPerDay), true, zone, zones);
  }
  if (fields.end.IsSet() && WallFromStoreTime(fields.end) > WallFromStoreTime(fields.start)) {
    return ok && SetTime(root, comp, ICAL_DTEND_PROPERTY, fields.end, false, zone, zones);
  }
  // An end that is unset or not after the start becomes a DURATION of zero. DTEND goes first, as
  // an event may not have both.
  RemoveAll(comp, ICAL_DTEND_PROPERTY);
  icalcomponent_add_property(comp, icalproperty_new_duration(icaldurationtype_null_duration()));
  return ok;
}

// The recurrence of fields as a new item's pattern, counted from its start.
StoreRecurrence PatternOf(const StoreFields& fields) {
  StoreRecurrence r;
  r.recurrenceType = fields.recurrenceType;
  r.noEndDate = true;
  r.startTime = fields.start;
  // One bit for the weekday of the start: weekday number 3 gives the mask 8.
  r.dayOfWeekMask = 1 << WeekdayOf(fields.start);
  r.dayOfMonth = fields.start.day;
  r.monthOfYear = fields.start.month;
  return r;
}

// Removes the overrides whose occurrence the series no longer has.
void DropStrandedOverrides(icalcomponent* root, const IcsItemRef& ref) {
  Found found;
  // Looks the item up anew, so that the keys and the series come from the tree as it stands after
  // the edit.
  if (!FindItem(root, ref, found)) return;
  if (!found.master || !IsSeries(found.master)) {
    // Without a rule no occurrence is left for an override to replace.
    for (icalcomponent* stranded : found.overrides) Detach(root, stranded);
    return;
  }
  // An override would answer for its own key: the series is asked without any of them, built
  // once for all.
  std::string text;
  Serialize(root, text);
  std::string error;
  // The probe is a second tree, so stripping its overrides leaves root as it is. If the copy
  // cannot be parsed or the item not found in it, nothing is dropped.
  IcalTree probe = ParseIcal(text, error);
  Found probeFound;
  if (!probe || !FindItem(probe.get(), ref, probeFound)) return;
  for (icalcomponent* o : probeFound.overrides) Detach(probe.get(), o);
  std::string seriesText;
  Serialize(probe.get(), seriesText);
  for (size_t i = 0; i < found.overrides.size(); ++i) {
    IcsItemRef occurrence = ref;
    occurrence.hasOccurrence = true;
    // overrides and overrideKeys run in parallel: the same index names a component and the
    // occurrence it replaces.
    occurrence.occurrenceKey = found.overrideKeys[i];
    if (!SeriesHasOccurrence(seriesText, occurrence)) Detach(root, found.overrides[i]);
  }
}

}  // namespace

// Reads the text twice: the parsed item gives times, completion and recurrence, the libical tree
// gives location, notes and reminder. out may be partly filled when the second half returns false.
bool ReadFields(const std::string& text, const IcsItemRef& ref, StoreFields& out) {
  IcsFile file;
  std::string error;
  if (!ParseIcsText(text, file, error)) return false;
  const IcsItem* item = FindParsedItem(file, ref);
  if (!item) return false;
  // Stands for the whole item: the master's local times with override index -1. It is replaced
  // below when ref names an occurrence.
  IcsOccurrence occ{item->master.localStart, item->master.localEnd, 0, -1};
  if (ref.hasOccurrence && !FindOccurrence(*item, ref.occurrenceKey, occ)) return false;
  if (!ref.hasOccurrence && !item->hasMaster) return false;
  const IcsFields& f = FieldsOf(*item, occ);
  out = StoreFields{};
  out.subject = f.summary;
  out.allDay = f.allDay;
  out.start = FieldsFromWall(occ.start);
  if (item->kind == ItemKind::event) {
    out.end = FieldsFromWall(occ.end);
  } else {
    // The end of a task's occurrence is passed on as due date only when the task has one.
    if (f.hasDue) out.due = FieldsFromWall(occ.end);
    out.complete = f.complete;
  }
  IcalTree root = ParseIcal(text, error);
  Found found;
  if (!root || !FindItem(root.get(), ref, found)) return false;
  icalcomponent* comp = ComponentFor(found, ref);
  if (!comp) return false;
  out.location = PlainText(comp, ICAL_LOCATION_PROPERTY);
  out.notes = PlainText(comp, ICAL_DESCRIPTION_PROPERTY);
  ReadReminder(comp, out);
  if (item->isRecurring) {
    out.recurrenceType = item->recurrenceType;
    out.recurrenceCustom = found.master && !IsPlainRule(found.master);
  } else if (found.master && IsSeries(found.master)) {
    out.recurrenceCustom = true;  // a rule that gives no occurrence the store can use
  }
  return true;
}

// read is what the form showed and fields what it holds now; times, completion, reminder and
// recurrence are written only where the two differ, so the rest of the item stays as the file has
// it. With scope occurrence and an occurrence in ref, the change goes to an override, otherwise to
// the master.
IcsEditResult EditFields(const std::string& text, const IcsItemRef& ref, EditScope scope, const StoreFields& read,
                         const StoreFields& fields, const std::string& localZone, time_t now, std::string& newText) {
  CLosslessEdit edit;
  Found found;
  if (!edit.Begin(text) || !FindItem(edit.Root(), ref, found)) return IcsEditResult::notFound;
  icalcomponent* const root = edit.Root();
  const bool isTask = ref.kind == ItemKind::todo;
  const bool oneOccurrence = scope == EditScope::occurrence && ref.hasOccurrence;
  icalcomponent* target = found.master;
  if (oneOccurrence) {
    target = OverrideOf(found, ref.occurrenceKey);
    if (!target) {
      if (!found.master || !found.masterStartProp || !IsSeries(found.master) || !SeriesHasOccurrence(text, ref)) {
        return IcsEditResult::notFound;
      }
      target = AddOverride(root, found, ref.occurrenceKey);
    }
  }
  if (!target) return IcsEditResult::notFound;
  SetText(target, ICAL_SUMMARY_PROPERTY, fields.subject);
  // The location of a task is not written, so one already in the file stays.
  if (!isTask) SetText(target, ICAL_LOCATION_PROPERTY, fields.location);
  SetText(target, ICAL_DESCRIPTION_PROPERTY, fields.notes);
  // Times: a series edited whole keeps its own start unless the form changed it; an occurrence
  // moves alone.
  const bool timesChanged = !(fields.start == read.start) || !(fields.end == read.end) ||
                            !(fields.due == read.due) || fields.allDay != read.allDay;
  if (timesChanged) {
    StoreFields times = fields;
    StoreFields timesRead = read;
    if (!oneOccurrence && ref.hasOccurrence) {
      // The form showed one occurrence: the series' start moves by as much as it did.
      StoreFields master;
      IcsItemRef whole = ref;
      whole.hasOccurrence = false;
      if (!ReadFields(text, whole, master)) return IcsEditResult::failed;
      // If the form showed 10 June 09:00 and now holds 10:00, the shift is 3600 seconds, and a
      // series that began on 3 June 09:00 now begins on 3 June 10:00. Writing the form's date
      // itself would cut off the earlier occurrences.
      const WallTime shift = WallFromStoreTime(fields.start) - WallFromStoreTime(read.start);
      times.start = FieldsFromWall(WallFromStoreTime(master.start) + shift);
      // Length and due distance come from the form, but are counted from the shifted start of the
      // series.
      const WallTime length = WallFromStoreTime(fields.end.IsSet() ? fields.end : fields.start) - WallFromStoreTime(fields.start);
      times.end = FieldsFromWall(WallFromStoreTime(times.start) + length);
      if (fields.due.IsSet()) {
        times.due = FieldsFromWall(WallFromStoreTime(times.start) + WallFromStoreTime(fields.due) -
                                   WallFromStoreTime(fields.start));
      }
      // The new times are now the master's, so they must be compared with the master's old ones;
      // against the shown occurrence, an unmoved start would look changed.
      timesRead = master;
    }
    if (!WriteTimes(root, target, isTask, timesRead, times, localZone)) return IcsEditResult::failed;
  }
  if (isTask && fields.complete != read.complete) SetCompletion(target, fields.complete, now);
  const bool reminderChanged = fields.hasReminder != read.hasReminder ||
                               (fields.hasReminder && fields.reminderMinutes != read.reminderMinutes) ||
                               fields.reminderCustom != read.reminderCustom;
  // An unchanged reminder is left alone, along with whatever else its VALARM holds. A changed one
  // replaces all alarms of the component.
  if (!fields.reminderCustom && reminderChanged) {
    for (icalcomponent* alarm : ChildComponents(target, ICAL_VALARM_COMPONENT)) Detach(target, alarm);
    if (fields.hasReminder) icalcomponent_add_component(target, NewReminder(fields.subject, fields.reminderMinutes));
  }
  // A single occurrence has no rule of its own. A custom rule stays until the form gives it up,
  // and is then replaced even when the recurrence type is the same.
  if (!oneOccurrence && !fields.recurrenceCustom &&
      (fields.recurrenceType != read.recurrenceType || read.recurrenceCustom)) {
    for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXRULE_PROPERTY}) {
      RemoveAll(target, kind);
    }
    if (fields.recurrenceType >= 0) {
      const std::string rule = RuleText(PatternOf(fields));
      if (!rule.empty()) {
        icalcomponent_add_property(target, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.c_str())));
      }
    } else {
      // A negative type means no recurrence, and exception dates have nothing left to except.
      RemoveAll(target, ICAL_EXDATE_PROPERTY);
    }
  }
  Bump(target, now);
  // Runs last because it asks the series as edited: start and rule must already be in the tree.
  // The occurrence is cleared from ref so that the whole item is looked up.
  if (!oneOccurrence && (timesChanged || fields.recurrenceType != read.recurrenceType)) {
    IcsItemRef whole = ref;
    whole.hasOccurrence = false;
    DropStrandedOverrides(root, whole);
  }
  return edit.Finish(newText) ? IcsEditResult::changed : IcsEditResult::failed;
}

// Ends the series just before the named occurrence by setting UNTIL on its rules, then removes the
// overrides from there on. Without an occurrence it is a plain delete.
IcsEditResult EditDeleteFrom(const std::string& text, const IcsItemRef& ref, time_t now, std::string& newText) {
  if (!ref.hasOccurrence) return EditDelete(text, ref, now, newText);
  CLosslessEdit edit;
  Found found;
  if (!edit.Begin(text) || !FindItem(edit.Root(), ref, found)) return IcsEditResult::notFound;
  icalcomponent* const root = edit.Root();
  // From the first occurrence on, nothing would remain, so the whole item is deleted. This starts
  // again from text, and the tree opened here is dropped.
  if (!found.master || !found.masterStartProp || ref.occurrenceKey <= found.masterStart.OwnWall()) {
    IcsItemRef whole = ref;
    whole.hasOccurrence = false;
    return EditDelete(text, whole, now, newText);
  }
  icalproperty* ruleProp = icalcomponent_get_first_property(found.master, ICAL_RRULE_PROPERTY);
  if (!ruleProp) return IcsEditResult::notFound;
  // UNTIL in the form of DTSTART: a date for a date, else UTC (RFC 5545, 3.3.10).
  IcsTime until = found.masterStart;
  icaltimetype value;
  if (until.IsDate()) {
    // UNTIL is inclusive, so the last day allowed is the one before: deleting from 10 June gives 9
    // June.
    value = IcalFromWall(ref.occurrenceKey - kSecondsPerDay, until.value);
    value.is_date = 1;
  } else {
    // One second before the occurrence: for 09:00:00 the series ends at 08:59:59 on its own clock,
    // which is then converted to UTC unless the start is floating.
    until.value = IcalFromWall(ref.occurrenceKey - 1, until.value);
    value = until.kind == IcsTime::Kind::floating ? until.value
                                                  : icaltime_from_timet_with_zone(until.ToUnix(), 0,
                                                                                  icaltimezone_get_utc_timezone());
  }
  for (icalproperty* p = ruleProp; p; p = icalcomponent_get_next_property(found.master, ICAL_RRULE_PROPERTY)) {
    icalrecurrencetype r = icalproperty_get_rrule(p);
    // A rule may have COUNT or UNTIL but not both, so the count is cleared.
    r.count = 0;
    r.until = value;
    icalproperty_set_rrule(p, r);
  }
  for (size_t i = 0; i < found.overrides.size(); ++i) {
    // Decided by the key, the place in the series, and not by the time an override was moved to.
    if (found.overrideKeys[i] >= ref.occurrenceKey) Detach(root, found.overrides[i]);
  }
  for (const auto& [comp, key] : found.copies) {
    // A copy without an occurrence key belongs to no single occurrence and stays.
    if (key != kNoWallTime && key >= ref.occurrenceKey) Detach(root, comp);
  }
  Bump(found.master, now);
  return edit.Finish(newText) ? IcsEditResult::changed : IcsEditResult::failed;
}

bool ExtractItem(const std::string& text, const IcsItemRef& ref, std::string& out) {
  // The file with everything but the item's components (and the zones) taken out: what stays is
  // written as the file has it.
  CLosslessEdit edit;
  Found found;
  if (!edit.Begin(text) || !FindItem(edit.Root(), ref, found)) return false;
  // Everything that belongs to the item, outranked copies included, so that the extract holds the
  // same versions as the file.
  std::vector<icalcomponent*> mine = found.overrides;
  if (found.master) mine.push_back(found.master);
  for (const auto& [comp, key] : found.copies) mine.push_back(comp);
  bool others = false;
  for (icalcomponent* c : ChildComponents(edit.Root(), ICAL_ANY_COMPONENT)) {
    if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT && std::find(mine.begin(), mine.end(), c) == mine.end()) {
      Detach(edit.Root(), c);
      others = true;
    }
  }
  if (!others) {
    // The item already stands alone, so the text is passed on unchanged without being written
    // anew.
    out = text;
    return true;
  }
  return edit.Finish(out);
}
