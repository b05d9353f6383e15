#pragma once
// The expansion of a parsed item's series (RRULE, RDATE, EXDATE, overrides) into occurrences,
// with every rule walk bounded so that no file can stall a query.

#include <cstdint>
#include <string>
#include <vector>

#include "pim/store/IcsItems.h"

// A rule step is one candidate time libical tries, whether or not the rule's filters pass it.
// Rule steps all items of one file may spend, once for their bounds and once per query window:
// a file of many rules that never end (FREQ=SECONDLY and the like) costs no more than a file of
// ordinary series ever needs (5,000 daily series over a month take about 200,000).
constexpr int64_t kFileRuleSteps = 200000;

// Sets where the occurrences of an item can lie (firstLocal, lastLocal), so that queries pass
// over the others quickly; spends from fileSteps as CollectOccurrences does. A rule whose first
// instance lies beyond what its steps can reach is removed from the item and its text added to
// unexpandable, for the caller to report as it reports a malformed item.
void ComputeBounds(IcsItem& item, int64_t& fileSteps, std::vector<std::string>& unexpandable);

// The occurrences of an item whose local start lies in [from, to), in no particular order.
// fileSteps, when given, is what is left of the rule steps the item's file may spend on this
// window, shared by its items and reduced by what this call spends; a series whose walk it cuts
// short yields the occurrences found so far.
void CollectOccurrences(const IcsItem& item, WallTime from, WallTime to, std::vector<IcsOccurrence>& out,
                        int64_t* fileSteps = nullptr);

// The recurrence type of a rule: FREQ, with a positioned BYDAY for the n-th weekday kinds.
int RecurrenceTypeOf(const icalrecurrencetype& rule);

// Rule steps taken by this process so far.
uint64_t RuleStepsForTesting();
