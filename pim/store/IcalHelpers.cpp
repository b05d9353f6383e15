/*
 * Wraps libical for the store: parses calendar text, reads identifying values from components, and
 * cleans and writes trees back. ParseIcal first has ComponentNesting measure the raw text, so text
 * nested beyond the limit never reaches the parser. Parse errors stay in the tree as properties
 * until Serialize strips them, so HasLossyParseErrors has to be asked before that. The helpers
 * work on borrowed component pointers; Detach is the one that frees the component it is given.
 */
#include "pim/store/IcalHelpers.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// A fixed set, so the answer depends neither on the locale nor on the sign of char.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the unfolded characters of one content line and tells whether its name is BEGIN or END.
class LineNameMatcher {
 public:
  // undecided is also the final result of a line that ends without ':' or ';', and such a line
  // does not change the depth.
  enum class Name { undecided, begin, end, other };

  // State is kept between calls, so a name split by folding is still recognised: "BE" and then
  // "GIN:VEVENT" gives begin. Once decided, the rest of the line is skipped.
  void Feed(std::string_view chars) {
    for (size_t i = 0; i < chars.size() && name == Name::undecided; ++i) {
      Step(chars[i]);
    }
  }
  Name Result() const { return name; }

 private:
  // Spaces after the name are allowed but not within it: "BEGIN :" is begin, while "BE GIN:"
  // becomes other at the G. A sixth letter also makes it other, as word is full.
  void Step(char c) {
    if (c == ':' || c == ';') {
      name = Decide();
    } else if (IsSpace(c)) {
      afterWord = afterWord || length > 0;
      if (length == 0) name = Name::other;  // a name never starts with a space
    } else if (afterWord || length == sizeof word) {
      name = Name::other;
    } else {
      word[length++] = c;
    }
  }
  Name Decide() const {
    const std::string_view w(word, length);
    // word has no terminating NUL, so the length is compared first. Upper and lower case count
    // alike.
    if (w.size() == 5 && strncasecmp(w.data(), "BEGIN", 5) == 0) return Name::begin;
    if (w.size() == 3 && strncasecmp(w.data(), "END", 3) == 0) return Name::end;
    return Name::other;
  }

  char word[5] = {};
  size_t length = 0;
  bool afterWord = false;
  Name name = Name::undecided;
};

}  // namespace

// BEGIN, BEGIN, END, BEGIN takes the depth through 1, 2, 1, 2 and returns 2. The component names
// after the colon are not compared, and empty text gives 0.
int ComponentNesting(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  LineNameMatcher line;
  size_t lineLength = 0;  // the content line as libical buffers it, without its last line break
  size_t held = 0;        // that break: LF, or CR LF; 0 at the end of the text
  // Runs once per content line, when it is known that no further line continues it.
  const auto finish = [&] {
    if (line.Result() == LineNameMatcher::Name::begin) {
      deepest = std::max(deepest, ++depth);
    } else if (line.Result() == LineNameMatcher::Name::end) {
      // Stopping at 0 keeps surplus END lines from offsetting later BEGIN lines and hiding their
      // depth.
      depth = std::max(0, depth - 1);
    }
  };
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    const size_t eol = text.find('\n', pos);
    const size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    // Never empty, as pos is before the end of the text, so front() is valid below.
    std::string_view physical = text.substr(pos, next - pos);
    pos = next;
    // libical joins a line that starts with a space or tab to the one before when that one
    // ends in a line break and holds something besides it; the break, a CR before it and the
    // one space go.
    const bool continues =
        !first && held > 0 && lineLength + held >= 2 && (physical.front() == ' ' || physical.front() == '\t');
    if (continues) {
      physical.remove_prefix(1);
    } else {
      if (!first) finish();
      line = LineNameMatcher{};
      lineLength = 0;
    }
    first = false;
    // The line's own break is held back: the next line may continue this one.
    std::string_view content = physical;
    // Reset only after the continuation test has used the previous line's value. That test tells
    // empty lines apart: after a lone LF the sum is 0 + 1 and the next line starts anew, after CR
    // LF it is 0 + 2 and a leading space continues it.
    held = 0;
    if (!content.empty() && content.back() == '\n') {
      content.remove_suffix(1);
      ++held;
      if (!content.empty() && content.back() == '\r') {
        content.remove_suffix(1);
        ++held;
      }
    }
    line.Feed(content);
    lineLength += content.size();
  }
  if (!first) finish();
  return deepest;
}

// error is written only on failure. Nesting of exactly kMaxComponentNesting is still accepted.
IcalTree ParseIcal(std::string_view text, std::string& error) {
  if (ComponentNesting(text) > kMaxComponentNesting) {
    error = "components nested too deeply";
    return nullptr;
  }
  const std::string copy(text);  // libical reads up to a NUL
  IcalTree tree(icalparser_parse_string(copy.c_str()));
  if (!tree) error = "no iCalendar data";
  return tree;
}

// Direct children only. libical keeps its iteration position inside the component, so collecting
// the pointers first lets callers remove children or iterate again while they walk the list.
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
  // Values of other types come in their iCalendar text form. libical owns that buffer and reuses
  // it, so it is copied at once.
  const char* plain = icalproperty_get_value_as_string(prop);
  return plain ? plain : "";
}

std::string Fingerprint(icalcomponent* comp) {
  std::string text;
  if (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_DTSTART_PROPERTY)) {
    const char* v = icalproperty_get_value_as_string(p);
    text += v ? v : "";
  }
  // Keeps start and summary apart; a missing property leaves its side empty. std::hash promises
  // equal results only within one run of the program.
  text += '|';
  text += PlainText(comp, ICAL_SUMMARY_PROPERTY);
  return std::to_string(std::hash<std::string>{}(text));
}

ComponentRank RankOf(icalcomponent* comp) {
  ComponentRank rank;
  if (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_SEQUENCE_PROPERTY)) {
    rank.sequence = icalproperty_get_sequence(p);
  }
  // Gives seconds since 1970, so 19700101T000100Z is 60. A missing, invalid or null time, or a
  // value that is no date-time, gives 0.
  const auto utc = [&](icalproperty_kind kind) -> int64_t {
    icalproperty* p = icalcomponent_get_first_property(comp, kind);
    icalvalue* v = p ? icalproperty_get_value(p) : nullptr;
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
    // The 13 characters are the one message accepted as harmless; any other error, or one without
    // text, counts as loss.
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
  // Asks for the first one anew each round, because removal upsets an iteration. Removing only
  // unhooks the property, so it must be freed as well.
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
  // VERSION and PRODID are the two properties that iCalendar requires of every calendar.
  icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
  icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Pelmora//Pelmora " PELMORA_VERSION "//EN"));
  return calendar;
}

bool Serialize(icalcomponent* root, std::string& out) {
  // Changes the caller's tree, even when the call then fails; otherwise the error properties would
  // be written out with the data.
  RemoveParseErrors(root);
  char* text = icalcomponent_as_ical_string_r(root);
  if (!text) return false;
  out = text;
  // The _r variant hands over a buffer that the caller must free.
  free(text);
  return true;
}

// A calendar left with nothing but time zones, or with no components, has no content.
bool HasContent(icalcomponent* root) {
  for (icalcomponent* c : ChildComponents(root, ICAL_ANY_COMPONENT)) {
    if (icalcomponent_isa(c) != ICAL_VTIMEZONE_COMPONENT) return true;
  }
  return false;
}

void Detach(icalcomponent* root, icalcomponent* comp) {
  // Unhooked before it is freed, or root would keep a dangling pointer. comp must not be used
  // after the call.
  icalcomponent_remove_component(root, comp);
  icalcomponent_free(comp);
}
