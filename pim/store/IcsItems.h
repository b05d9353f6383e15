#pragma once
// The items of one iCalendar file as the queries need them, and the expansion of a series into
// its occurrences. Parsing keeps no libical tree: a file is read into these values and freed.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pim/store/IcsTime.h"

enum class ItemKind { event, todo };

// What a query reads of one component (a single item, a series' master or an override).
struct IcsFields {
  std::string summary;
  IcsTime start;                  // events: DTSTART; tasks: DTSTART, else DUE
  WallTime localStart = 0;        // tasks: the local date at 00:00
  WallTime localEnd = 0;          // events: end (all-day: the last day); tasks: due date
  bool allDay = false;
  bool complete = false;
  bool hasDue = false;            // tasks: DUE given; without it the due date stays unset
  int64_t lengthSeconds = 0;      // timed events: DTEND - DTSTART; tasks: due - start
  int lastDayOffset = 0;          // all-day events: days from the first to the last day
};

struct IcsOccurrence {
  WallTime start = 0;
  WallTime end = 0;
  WallTime key = 0;      // the occurrence's original start on the series' own clock
  int overrideIndex = -1;  // the override it comes from, or -1 for the master
};

struct IcsOverride {
  WallTime key = 0;  // RECURRENCE-ID on the master's own clock
  IcsFields fields;
};

// One item of a file: the components of one UID (a master and its overrides), or one component
// without UID.
struct IcsItem {
  ItemKind kind = ItemKind::event;
  std::string idKey;  // "U" + UID, or "P<position>:<fingerprint>" for a component without UID
  bool hasMaster = false;
  IcsFields master;
  bool isRecurring = false;  // an RRULE or RDATE that could be read
  int recurrenceType = -1;   // a kRecurs value read from FREQ, or -1
  std::vector<std::string> rrules;
  std::vector<IcsTime> rdates;
  std::vector<WallTime> exdates;    // on the master's own clock
  std::vector<int64_t> exdateDays;  // DATE exclusions of a timed series, as days
  std::vector<IcsOverride> overrides;
  WallTime firstLocal = 0;  // no occurrence starts (locally) before this
  WallTime lastLocal = 0;   // nor after this; INT64_MAX when the series has no end

  // Occurrences by local month (year * 12 + month - 1), filled as queries ask.
  mutable std::unordered_map<int, std::vector<IcsOccurrence>> months;
};

struct IcsFile {
  std::vector<IcsItem> items;
  bool writable = true;  // false when rewriting could lose what the parser did not keep
};

// Reads a file's text. False with a reason for text that is no iCalendar data; components
// without a start are left out silently.
bool ParseIcsText(std::string_view text, IcsFile& out, std::string& error);

// Rule steps all items of one file may spend, once for their bounds and once per query window:
// a file of many rules that never end (FREQ=SECONDLY and the like) costs no more than a file of
// ordinary series ever needs (5,000 daily series over a month take about 200,000).
constexpr int64_t kFileRuleSteps = 200000;

// The occurrences of an item whose local start lies in [from, to), in no particular order.
// fileSteps, when given, is what is left of the rule steps the item's file may spend on this
// window, shared by its items and reduced by what this call spends; a series whose walk it cuts
// short yields the occurrences found so far.
void CollectOccurrences(const IcsItem& item, WallTime from, WallTime to, std::vector<IcsOccurrence>& out,
                        int64_t* fileSteps = nullptr);

// Rule steps taken by this process so far.
uint64_t RuleStepsForTesting();

// A text property's plain (unescaped) value; empty when absent.
std::string PlainText(icalcomponent* comp, icalproperty_kind kind);
// What identifies a component without UID besides its position: its DTSTART and SUMMARY.
std::string Fingerprint(icalcomponent* comp);

// Whether the parser dropped something a rewrite would lose. Properties without a value
// (Google's "LOCATION:") are dropped without loss and do not count.
bool HasLossyParseErrors(icalcomponent* comp);
// Removes the parser's error notes so that they are never written to a file.
void RemoveParseErrors(icalcomponent* comp);

// The recurrence type of a rule: FREQ, with a positioned BYDAY for the n-th weekday kinds.
int RecurrenceTypeOf(const icalrecurrencetype& rule);

