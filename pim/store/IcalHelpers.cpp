/*
 * Reads, compares, strips and writes libical component trees. The root owns the tree, and the
 * child pointers handed out are borrowed from it. Serialize strips the parser's notes from the
 * tree itself, so HasLossyParseErrors has to be asked before it runs.
 */
#include "pim/store/IcalHelpers.h"

#include <cstring>
#include <functional>

std::vector<icalcomponent*> ChildComponents(icalcomponent* comp, icalcomponent_kind kind) {
  std::vector<icalcomponent*> children;
  for (icalcomponent* c = icalcomponent_get_first_component(comp, kind); c;
       c = icalcomponent_get_next_component(comp, kind)) {
    children.push_back(c);
  }
  return children;
}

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

// Hashes the two values joined by a bar into a decimal string; without a DTSTART, "Rent" is hashed
// as "|Rent". Equal values give equal prints, so the position has to tell such components apart.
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

ComponentRank RankOf(icalcomponent* comp) {
  ComponentRank rank;
  if (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_SEQUENCE_PROPERTY)) {
    rank.sequence = icalproperty_get_sequence(p);
  }
  const auto utc = [&](icalproperty_kind kind) -> int64_t {
    icalproperty* p = icalcomponent_get_first_property(comp, kind);
    icalvalue* v = p ? icalproperty_get_value(p) : nullptr;
    // Absent, date-only, invalid and null times all give 0, so a copy with a time after 1970 wins
    // when the fields before it tie.
    if (!v || icalvalue_isa(v) != ICAL_DATETIME_VALUE) {
      return 0;
    }
    const icaltimetype t = icalvalue_get_datetime(v);
    return icaltime_is_valid_time(t) && !icaltime_is_null_time(t) ? static_cast<int64_t>(icaltime_as_timet(t)) : 0;
  };
  rank.lastModified = utc(ICAL_LASTMODIFIED_PROPERTY);
  rank.stamp = utc(ICAL_DTSTAMP_PROPERTY);
  return rank;
}

bool HasLossyParseErrors(icalcomponent* comp) {
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_XLICERROR_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_XLICERROR_PROPERTY)) {
    const char* text = icalproperty_get_xlicerror(p);
    // 13 is the prefix's length, so the property name after it does not matter.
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
  // Asks for the first one again each round, as removal upsets the iterator. Removal only unlinks,
  // so the property has to be freed here.
  while (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_XLICERROR_PROPERTY)) {
    icalcomponent_remove_property(comp, p);
    icalproperty_free(p);
  }
  for (icalcomponent* c : ChildComponents(comp, ICAL_ANY_COMPONENT)) {
    RemoveParseErrors(c);
  }
}

IcalTree NewCalendar() {
  IcalTree calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Pelmora//Pelmora " PELMORA_VERSION "//EN"));
  return calendar;
}

bool Serialize(icalcomponent* root, std::string& out) {
  RemoveParseErrors(root);
  char* text = icalcomponent_as_ical_string_r(root);
  if (!text) return false;
  // out is set only on success; the _r call returned a malloc'd buffer that is ours to free.
  out = text;
  free(text);
  return true;
}

bool HasContent(icalcomponent* root) {
  for (icalcomponent* c : ChildComponents(root, ICAL_ANY_COMPONENT)) {
    if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT) return true;
  }
  return false;
}

// Unlinks before freeing, or root would keep a dangling pointer; comp is dead to the caller
// afterwards.
void Detach(icalcomponent* root, icalcomponent* comp) {
  icalcomponent_remove_component(root, comp);
  icalcomponent_free(comp);
}
