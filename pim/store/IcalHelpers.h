#pragma once
// Small helpers over libical's component trees, shared by the readers and the writers.

#include <libical/ical.h>

#include <memory>
#include <string>
#include <vector>

struct IcalFree {
  void operator()(icalcomponent* c) const { icalcomponent_free(c); }
  void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};
using IcalTree = std::unique_ptr<icalcomponent, IcalFree>;

// The direct children of a component of a kind (ICAL_ANY_COMPONENT for all), listed before the
// caller walks them: resolving a TZID or removing a child moves the component's own iterator.
std::vector<icalcomponent*> ChildComponents(icalcomponent* comp, icalcomponent_kind kind);

// A text property's plain (unescaped) value; empty when absent.
std::string PlainText(icalcomponent* comp, icalproperty_kind kind);
// What identifies a component without UID besides its position: its DTSTART and SUMMARY.
std::string Fingerprint(icalcomponent* comp);

// Whether the parser dropped something a rewrite would lose. Properties without a value
// (Google's "LOCATION:") are dropped without loss and do not count.
bool HasLossyParseErrors(icalcomponent* comp);
// Removes the parser's error notes so that they are never written to a file.
void RemoveParseErrors(icalcomponent* comp);
