#pragma once
// Small helpers over libical's component trees, shared by the readers and the writers.

#include <libical/ical.h>

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IcalFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
  void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};
using IcalTree = std::unique_ptr<icalcomponent, IcalFree>;

// Real files nest 3 deep (VCALENDAR, VEVENT, VALARM).
inline constexpr int kMaxComponentNesting = 64;

// The deepest nesting of components in the text, counted as libical's parser counts it: on
// content lines unfolded, whose name (before ':' or ';', trailing spaces dropped) is BEGIN or END.
int ComponentNesting(std::string_view text);
// libical's tree of the text, the only way text reaches libical's parser. Parsing, freeing and
// walking a tree recurse once per level, so text nested deeper than kMaxComponentNesting is
// refused unparsed. Null with the reason: "components nested too deeply" or "no iCalendar data".
IcalTree ParseIcal(std::string_view text, std::string& error);

// The direct children of a component of a kind (ICAL_ANY_COMPONENT for all), listed before the
// caller walks them: resolving a TZID or removing a child moves the component's own iterator.
std::vector<icalcomponent*> ChildComponents(icalcomponent* comp, icalcomponent_kind kind);

// A text property's plain (unescaped) value; empty when absent.
std::string PlainText(icalcomponent* comp, icalproperty_kind kind);
// What identifies a component without UID besides its position: its DTSTART and SUMMARY.
std::string Fingerprint(icalcomponent* comp);

// Which of several copies of one component (same UID and RECURRENCE-ID) counts, as servers and
// exporters leave them after edits: the highest SEQUENCE, then the later LAST-MODIFIED, then
// the later DTSTAMP.
struct ComponentRank {
  int64_t sequence = 0;
  int64_t lastModified = 0;  // seconds since 1970 UTC, 0 when absent
  int64_t stamp = 0;
  friend auto operator<=>(const ComponentRank&, const ComponentRank&) = default;
};
ComponentRank RankOf(icalcomponent* comp);

// Whether the parser dropped something a rewrite would lose. Properties without a value
// (Google's "LOCATION:") are dropped without loss and do not count.
bool HasLossyParseErrors(icalcomponent* comp);
// Removes the parser's error notes so that they are never written to a file.
void RemoveParseErrors(icalcomponent* comp);

// A file's tree as this program starts one: VCALENDAR with VERSION and our PRODID.
IcalTree NewCalendar();
// The tree's text, without the parser's error notes; false when libical gives none.
bool Serialize(icalcomponent* root, std::string& out);
// Whether a file's tree holds anything besides time zones: journals, free/busy and unknown
// components keep a file as items do.
bool HasContent(icalcomponent* root);
// Removes a child from its parent and frees it.
void Detach(icalcomponent* root, icalcomponent* comp);
