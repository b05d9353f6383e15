// Planning an import: reading the file's items and deciding each against the store.

#include "pim/store/IcsImport.h"

#include <libical/ical.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "pim/store/FileIo.h"
#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsImportParts.h"
#include "pim/store/VdirStore.h"

namespace {

// Turns the text of a calendar file into a plan. PlanImport checks and parses the text, puts back
// the blanks of the subjects, groups events and tasks by UID in file order, and looks up those
// UIDs in the store through FindStored. Decide then compares SEQUENCE numbers and picks each
// group's action. The component pointers passed along belong to the parsed tree, which ends with
// PlanImport, so each group leaves as text. ReplanImport parses that text again later and puts the
// items still to be written through Decide once more.
bool StartsWithNoCase(const std::string& text, size_t pos, const char* word) {
  for (size_t i = 0; word[i]; ++i) {
    // Only the text's side is raised to upper case, so word must be given in capitals: "UID"
    // matches "uid:1", while "uid" would match nothing. Reaching the end of the text is a
    // mismatch.
    if (pos + i >= text.size() || std::toupper(static_cast<unsigned char>(text[pos + i])) != word[i]) {
      return false;
    }
  }
  return true;
}

// Lines joined again where the file folded them (a line break followed by a space or tab).
std::string Unfold(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' && i + 2 < text.size() &&
        (text[i + 2] == ' ' || text[i + 2] == '\t')) {
      // Skips the line feed and the blank; the loop's own step passes the carriage return.
      // "SUMM\r\n ARY" becomes "SUMMARY", while a break without a blank after it is copied and
      // still ends its line.
      i += 2;
    } else if (text[i] == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
      i += 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The values of every UID line of a file, without parsing the rest of it.
std::vector<std::string> UidsOf(const std::string& text) {
  std::vector<std::string> uids;
  const std::string unfolded = Unfold(text);
  size_t pos = 0;
  while (pos < unfolded.size()) {
    size_t end = unfolded.find('\n', pos);
    if (end == std::string::npos) end = unfolded.size();
    // The character after the name must be a colon or semicolon, which keeps out longer names such
    // as UIDX.
    if (StartsWithNoCase(unfolded, pos, "UID") && pos + 3 < end &&
        (unfolded[pos + 3] == ':' || unfolded[pos + 3] == ';')) {
      const size_t colon = unfolded.find(':', pos);
      // The search for the colon does not stop at the line's end. A colon on a later line, or none
      // at all (npos), is not below end, so a line without a value is passed over.
      if (colon < end) {
        std::string value = unfolded.substr(colon + 1, end - colon - 1);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        uids.push_back(value);
      }
    }
    pos = end + 1;
  }
  return uids;
}

std::string UpperCase(std::string text) {
  // The cast to unsigned char matters: toupper is undefined for negative values, which the bytes
  // of non-ASCII text are where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A TEXT value as its property holds it (RFC 5545 3.3.11).
std::string UnescapedText(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept. Otherwise it is dropped
    // and the next character taken as it is, except n or N: "Tea\, cake\nRoom 4" becomes "Tea,
    // cake", a line break and "Room 4".
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
    } else {
      const char next = value[++i];
      out += next == 'n' || next == 'N' ? '\n' : next;
    }
  }
  return out;
}

// The SUMMARY of each event, task, journal and free/busy entry of the text's calendars, in
// file order, as the file writes it; empty for one without.
std::vector<std::string> RawSummaries(const std::string& text) {
  std::vector<std::string> summaries;
  const std::string unfolded = Unfold(text);
  // Counts open components: 1 inside the calendar, 2 inside an entry, 3 inside an entry's alarm.
  // Taking SUMMARY at depth 2 alone keeps an alarm's summary from replacing its event's.
  int depth = 0;
  bool inEntry = false;
  bool seen = false;
  for (size_t pos = 0; pos < unfolded.size();) {
    size_t end = unfolded.find('\n', pos);
    if (end == std::string::npos) end = unfolded.size();
    std::string_view line(unfolded.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    // Eight characters are enough to recognise BEGIN:, END: and SUMMARY with its separator, so
    // long lines are not copied whole.
    const std::string head = UpperCase(std::string(line.substr(0, 8)));
    if (head.rfind("BEGIN:", 0) == 0) {
      ++depth;
      const std::string kind = UpperCase(std::string(line.substr(6)));
      if (depth == 2 && (kind == "VEVENT" || kind == "VTODO" || kind == "VJOURNAL" || kind == "VFREEBUSY")) {
        // The place is made at BEGIN, not at SUMMARY, so an entry without a subject still has one;
        // RestoreSummaries pairs the list with the components by position.
        summaries.emplace_back();
        inEntry = true;
        seen = false;
      }
    } else if (head.rfind("END:", 0) == 0) {
      if (depth == 2) inEntry = false;
      --depth;
    } else if (inEntry && depth == 2 && !seen && head.rfind("SUMMARY", 0) == 0 && line.size() > 7 &&
               (line[7] == ':' || line[7] == ';')) {
      // The value starts at the first colon outside a quoted parameter value.
      bool quoted = false;
      // In SUMMARY;ALTREP="cid:1":Tea the colon at 19 lies inside quotes and is passed over; the
      // one at 22 ends the parameters, which leaves "Tea".
      size_t colon = 7;
      for (; colon < line.size() && (quoted || line[colon] != ':'); ++colon) {
        if (line[colon] == '"') quoted = !quoted;
      }
      if (colon < line.size()) summaries.back() = UnescapedText(line.substr(colon + 1));
      seen = true;
    }
  }
  return summaries;
}

// libical drops the blanks that begin and end every value it parses; a subject keeps the text
// as the file gives it. entries are the file's content components in file order.
void RestoreSummaries(const std::string& text, const std::vector<icalcomponent*>& entries) {
  const std::vector<std::string> raw = RawSummaries(text);
  // Pairing is by position, so with differing counts a subject could land on the wrong entry; the
  // parsed subjects then stay as they are.
  if (raw.size() != entries.size()) return;
  for (size_t i = 0; i < entries.size(); ++i) {
    const char* parsed = icalcomponent_get_summary(entries[i]);
    const size_t first = raw[i].find_first_not_of(" \t");
    const size_t last = raw[i].find_last_not_of(" \t");
    const std::string trimmed = first == std::string::npos ? "" : raw[i].substr(first, last - first + 1);
    // The raw text is used only when it differs from the parsed subject by nothing but outer
    // blanks: raw "  Tea " replaces parsed "Tea". Where the two readings disagree otherwise,
    // libical's stands.
    if (parsed != nullptr && trimmed == parsed && raw[i] != parsed) icalcomponent_set_summary(entries[i], raw[i].c_str());
  }
}

}  // namespace

bool IsItemKind(icalcomponent_kind kind) { return kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT; }

namespace {

// These four kinds must stay the same as those RawSummaries lists; otherwise the counts in
// RestoreSummaries differ and no subject gets its blanks back.
bool IsContentKind(icalcomponent_kind kind) {
  return IsItemKind(kind) || kind == ICAL_VJOURNAL_COMPONENT || kind == ICAL_VFREEBUSY_COMPONENT;
}

std::string UidOf(icalcomponent* comp) {
  const char* uid = icalcomponent_get_uid(comp);
  return uid ? uid : "";
}

}  // namespace

// The property's presence alone tells an occurrence from a master; its value is not looked at.
bool HasRecurrenceId(icalcomponent* comp) {
  return icalcomponent_get_first_property(comp, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

namespace {

int SequenceOf(icalcomponent* comp) {
  icalproperty* p = icalcomponent_get_first_property(comp, ICAL_SEQUENCE_PROPERTY);
  // No SEQUENCE counts as 0, the default iCalendar gives it.
  return p ? icalproperty_get_sequence(p) : 0;
}

// The SEQUENCE an item is compared by: its master's, else the highest of its occurrences.
int ItemSequence(const std::vector<icalcomponent*>& comps) {
  int best = -1;
  for (icalcomponent* c : comps) {
    // The first master ends the search, whatever its occurrences say: a master at 2 with an
    // override at 5 gives 2. Overrides alone at 1 and 4 give 4, and an empty list gives 0.
    if (!HasRecurrenceId(c)) return SequenceOf(c);
    best = std::max(best, SequenceOf(c));
  }
  return std::max(best, 0);
}

icalcomponent* MasterOf(const std::vector<icalcomponent*>& comps) {
  for (icalcomponent* c : comps) {
    if (!HasRecurrenceId(c)) return c;
  }
  // A file may carry occurrences without their master; the first one then stands in for subject,
  // date and kind. Null comes back for an empty list only, which PlanImport's groups never are.
  return comps.empty() ? nullptr : comps.front();
}

std::string DateText(icaltimetype t) {
  // PlanImport reads the empty text as "no valid start", so an impossible date must not be
  // formatted here.
  if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

// A UID for a component that has none, taken from its text so that importing the same file
// again finds the same item (FNV-1a, 64 bits).
std::string DerivedUid(icalcomponent* comp) {
  // The _r form hands over a buffer the caller owns, hence the free below.
  char* text = icalcomponent_as_ical_string_r(comp);
  uint64_t hash = 1469598103934665603ull;
  for (const char* p = text; p && *p; ++p) {
    hash = (hash ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
  }
  free(text);
  char uid[40];
  std::snprintf(uid, sizeof uid, "import-%016llx", static_cast<unsigned long long>(hash));
  return uid;
}

void CollectZoneIds(icalcomponent* comp, std::set<std::string>& ids) {
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_ANY_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_ANY_PROPERTY)) {
    if (icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
      if (const char* id = icalparameter_get_tzid(tzid)) ids.insert(id);
    }
  }
  // Goes down into children too, so that a zone named only inside a nested component is also
  // carried along.
  for (icalcomponent* c : ChildComponents(comp, ICAL_ANY_COMPONENT)) CollectZoneIds(c, ids);
}

}  // namespace

std::string ZoneIdOf(icalcomponent* vtimezone) {
  icalproperty* p = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY);
  const char* id = p ? icalproperty_get_tzid(p) : nullptr;
  return id ? id : "";
}

namespace {

// The file text of one item: our calendar header, the zones the item names, its components.
std::string ItemText(const std::vector<icalcomponent*>& comps, const std::map<std::string, icalcomponent*>& zones) {
  IcalTree calendar = NewCalendar();
  std::set<std::string> ids;
  for (icalcomponent* c : comps) CollectZoneIds(c, ids);
  for (const std::string& id : ids) {
    // A zone the file names but does not define is passed over; the item keeps its TZID without a
    // VTIMEZONE.
    if (auto it = zones.find(id); it != zones.end()) {
      // Adding gives a component to its new parent, so clones go in and the parsed tree keeps its
      // own.
      icalcomponent_add_component(calendar.get(), icalcomponent_new_clone(it->second));
    }
  }
  for (icalcomponent* c : comps) icalcomponent_add_component(calendar.get(), icalcomponent_new_clone(c));
  std::string text;
  Serialize(calendar.get(), text);
  return text;
}

// The text is kept beside the version so that Decide can read the stored SEQUENCE without opening
// the file again.
struct StoredFile {
  std::string path;
  FileVersion version;
  std::string text;
  std::vector<StoredCopy> copies;  // the further files that hold the same UID
};

// The store files that hold the given UIDs (the first file found for each, with the others as
// its copies), found by the store's own rules: a linked file is taken where it lies, and
// nothing outside the root.
std::map<std::string, StoredFile> FindStored(const std::string& root, const std::set<std::string>& wanted) {
  std::map<std::string, StoredFile> found;
  const std::string canonical = RealPath(root);
  if (canonical.empty()) return found;
  // The root comes first, so a file lying directly in it is found before one in a collection and
  // becomes the main file of its UID.
  std::vector<std::string> dirs{canonical};  // the root is a collection when it holds items itself
  for (const std::string& collection : ListFolder(canonical)) {
    FileVersion version;
    const std::string dir = AdmitEntry(canonical, canonical, collection, EntryType::directory, version);
    if (!dir.empty()) dirs.push_back(dir);
  }
  for (const std::string& dir : dirs) {
    FileVersion version;
    for (const std::string& name : ListFolder(dir)) {
      if (!IsItemFileName(name)) continue;
      StoredFile file{AdmitEntry(canonical, dir, name, EntryType::file, version), {}, {}, {}};
      // The version kept is the one filled in together with the text, not the one from AdmitEntry,
      // so the two describe the same reading. A file that is not admitted or not read ok is passed
      // over.
      if (file.path.empty() || ReadWholeFile(file.path, kMaxItemFileBytes, file.text, file.version) != ReadStatus::ok) {
        continue;
      }
      const std::vector<std::string> uids = UidsOf(file.text);
      // A series with three overrides has four UID lines in one file. Without the set the file
      // would be listed three times as a copy of itself, and a cancellation would edit it again.
      for (const std::string& uid : std::set<std::string>(uids.begin(), uids.end())) {  // once per file
        if (!wanted.count(uid)) continue;
        if (const auto first = found.find(uid); first != found.end()) {
          first->second.copies.push_back({file.path, file.version});
        } else {
          found[uid] = file;
        }
      }
    }
  }
  return found;
}

}  // namespace

std::vector<icalcomponent*> ComponentsWithUid(icalcomponent* root, const std::string& uid) {
  std::vector<icalcomponent*> out;
  for (icalcomponent* c : ChildComponents(root, ICAL_ANY_COMPONENT)) {
    // Looks at direct children of the root only. The pointers belong to root and must not outlive
    // it.
    if (IsContentKind(icalcomponent_isa(c)) && UidOf(c) == uid) out.push_back(c);
  }
  return out;
}

IcalTree ParseItem(const ImportItem& item) {
  std::string error;
  // An unreadable text gives an empty tree, and its error is dropped, so callers must test the
  // result. They must also hold the tree for as long as they use its components.
  return ParseIcal(item.itemText, error);
}

// A refusal is final for the plan: ReplanImport passes over refused items.
void Refuse(ImportItem& item, const std::string& reason) {
  item.action = ImportAction::refuse;
  item.reason = reason;
}

namespace {

// What importing does with an item of the given SEQUENCE against the store's file of the
// same UID (null: the store has none). The reason of an item still to be added is kept.
void Decide(ImportItem& item, int sequence, const StoredFile* stored, const ImportPlan& plan) {
  const bool cancel = plan.cancel;
  // Cleared first because the item may come from an earlier decision, and a path to a file that
  // has since gone must not remain.
  item.existingPath.clear();
  item.existingVersion = FileVersion{};
  item.otherCopies.clear();
  // Comes before the cancel and SEQUENCE rules: a reply is taken whatever its number, and it
  // changes the first file found, not the copies.
  if (plan.reply) {
    // An answer to an invitation of the user's: it changes only the attendees' answers.
    if (stored == nullptr) {
      Refuse(item, "it answers an invitation the store does not hold");
    } else {
      item.action = ImportAction::update;
      item.isReply = true;
      item.reason.clear();
      item.existingPath = stored->path;
      item.existingVersion = stored->version;
    }
    return;
  }
  if (stored == nullptr) {
    if (cancel) {
      // Nothing is left to cancel, so this is no failure.
      item.action = ImportAction::unchanged;
      item.reason = "it is not in the store";
    } else {
      // An item still to be added keeps the note about left-out lines. One that was to be an
      // update and has lost its stored file drops its old reason.
      if (item.action != ImportAction::add) item.reason.clear();
      item.action = ImportAction::add;
    }
    return;
  }
  item.existingPath = stored->path;
  item.existingVersion = stored->version;
  item.otherCopies = stored->copies;
  item.reason.clear();
  std::string error;
  IcalTree storedTree = ParseIcal(stored->text, error);
  // Stored text that cannot be parsed counts as SEQUENCE 0.
  const int storedSequence = storedTree ? ItemSequence(ComponentsWithUid(storedTree.get(), item.uid)) : 0;
  if (cancel) {
    // Equal numbers cancel but do not update. With 3 in the store, a cancellation at 3 removes and
    // one at 2 does not; a new version needs 4.
    if (sequence < storedSequence) {
      item.action = ImportAction::unchanged;
      item.reason = "the store holds a newer version";
    } else {
      item.action = ImportAction::remove;
    }
  } else if (sequence > storedSequence) {
    item.action = ImportAction::update;
  } else {
    item.action = ImportAction::unchanged;
    item.reason = "the store holds this version or a newer one";
  }
}

}  // namespace

// When two imports of one file have both planned to add an item, the second finds the first's file
// here, compares equal numbers and turns to unchanged.
void ReplanImport(const std::string& root, ImportPlan& plan) {
  const auto writes = [](const ImportItem& item) {
    return item.action == ImportAction::add || item.action == ImportAction::update ||
           item.action == ImportAction::remove;
  };
  std::set<std::string> wanted;
  for (const ImportItem& item : plan.items) {
    if (writes(item)) wanted.insert(item.uid);
  }
  if (wanted.empty()) return;
  const std::map<std::string, StoredFile> stored = FindStored(root, wanted);
  for (ImportItem& item : plan.items) {
    // Only what the plan writes is decided again: a refused component of the same UID (a
    // journal, free/busy data) has no text to write.
    if (!writes(item)) continue;
    const auto found = stored.find(item.uid);
    IcalTree incoming = ParseItem(item);
    // The number comes from the item's own text, as the tree it was planned from is gone.
    const int sequence = incoming ? ItemSequence(ComponentsWithUid(incoming.get(), item.uid)) : 0;
    Decide(item, sequence, found == stored.end() ? nullptr : &found->second, plan);
  }
}

const char* ImportActionName(ImportAction action) {
  switch (action) {
    case ImportAction::add:
      return "added";
    case ImportAction::update:
      return "updated";
    case ImportAction::unchanged:
      return "unchanged";
    case ImportAction::remove:
      return "removed";
    case ImportAction::refuse:
      return "refused";
  }
  // Reached by a value outside the enum. With no default case, a compiler can warn when a new
  // action has no word.
  return "refused";
}

bool PlanImport(const std::string& root, const std::string& text, ImportPlan& plan, std::string& error) {
  plan = ImportPlan{};
  // A byte order mark and leading white space are allowed before BEGIN; start is where the
  // calendar itself begins.
  size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  const std::string upper = UpperCase(text);
  // END may stand anywhere, since blank lines or further calendars can follow the first. A file
  // cut off before it is turned away, not imported in part.
  if (!StartsWithNoCase(text, start, "BEGIN:VCALENDAR") || upper.find("END:VCALENDAR") == std::string::npos) {
    plan.error = ImportPlanError::notCalendar;
    error = "not an iCalendar file (it must begin with BEGIN:VCALENDAR and end with END:VCALENDAR)";
    return false;
  }
  IcalTree parsed = ParseIcal(std::string_view(text).substr(start), error);
  if (!parsed) {
    plan.error = ImportPlanError::unreadable;
    error = "the iCalendar data cannot be read (" + error + ")";
    return false;
  }
  std::vector<icalcomponent*> calendars;
  if (icalcomponent_isa(parsed.get()) == ICAL_VCALENDAR_COMPONENT) {
    calendars.push_back(parsed.get());
  } else {
    // Several calendars in one text come back as children of a common root.
    calendars = ChildComponents(parsed.get(), ICAL_VCALENDAR_COMPONENT);
  }
  if (calendars.empty()) {
    plan.error = ImportPlanError::noCalendar;
    error = "the file holds no calendar";
    return false;
  }

  std::vector<icalcomponent*> entries;
  for (icalcomponent* cal : calendars) {
    for (icalcomponent* c : ChildComponents(cal, ICAL_ANY_COMPONENT)) {
      if (IsContentKind(icalcomponent_isa(c))) entries.push_back(c);
    }
  }
  // Must come before the grouping below, because derived UIDs, subjects and item texts are all
  // taken from the restored components. The text is cut at start since a byte order mark would
  // hide the first BEGIN and put the depth count off by one.
  RestoreSummaries(text.substr(start), entries);

  std::map<std::string, icalcomponent*> zones;
  std::vector<std::string> order;
  std::map<std::string, std::vector<icalcomponent*>> groups;
  for (icalcomponent* cal : calendars) {
    // One calendar's METHOD counts for the whole file, including items of its other calendars.
    if (icalcomponent_get_method(cal) == ICAL_METHOD_CANCEL) plan.cancel = true;
    if (icalcomponent_get_method(cal) == ICAL_METHOD_REPLY) plan.reply = true;
    // For a zone defined twice, emplace keeps the first definition.
    for (icalcomponent* z : ChildComponents(cal, ICAL_VTIMEZONE_COMPONENT)) zones.emplace(ZoneIdOf(z), z);
    for (icalcomponent* c : ChildComponents(cal, ICAL_ANY_COMPONENT)) {
      const icalcomponent_kind kind = icalcomponent_isa(c);
      if (kind == ICAL_VJOURNAL_COMPONENT || kind == ICAL_VFREEBUSY_COMPONENT) {
        ImportItem item;
        item.uid = UidOf(c);
        if (const char* s = icalcomponent_get_summary(c)) item.subject = s;
        Refuse(item, kind == ICAL_VJOURNAL_COMPONENT ? "journal entries are not kept" : "free/busy data is not kept");
        plan.items.push_back(item);
        continue;
      }
      if (!IsItemKind(kind)) continue;
      std::string uid = UidOf(c);
      if (uid.empty()) {
        // The hash is taken before the UID is set. Setting it on the component puts it into the
        // item's text, where ReplanImport looks for it. Two identical components without UIDs get
        // the same one and fall into one group.
        uid = DerivedUid(c);
        icalcomponent_set_uid(c, uid.c_str());
      }
      // The map sorts by UID; this list keeps the order of the file for the plan.
      if (!groups.count(uid)) order.push_back(uid);
      groups[uid].push_back(c);
    }
  }

  std::set<std::string> wanted(order.begin(), order.end());
  const std::map<std::string, StoredFile> stored = FindStored(root, wanted);
  for (const std::string& uid : order) {
    const std::vector<icalcomponent*>& comps = groups[uid];
    icalcomponent* master = MasterOf(comps);
    ImportItem item;
    item.uid = uid;
    item.isTask = icalcomponent_isa(master) == ICAL_VTODO_COMPONENT;
    if (const char* s = icalcomponent_get_summary(master)) item.subject = s;
    icaltimetype first = icalcomponent_get_dtstart(master);
    // A task may have no start, so its due date is shown instead.
    if (item.isTask && icaltime_is_null_time(first)) first = icalcomponent_get_due(master);
    item.firstDate = DateText(first);
    bool lossy = false;
    for (icalcomponent* c : comps) {
      // Asked before the parse errors are removed, as they are what it looks for; both steps come
      // before ItemText so that the errors stay out of the written text.
      lossy = lossy || HasLossyParseErrors(c);
      RemoveParseErrors(c);
    }
    item.itemText = ItemText(comps, zones);
    // Cancellations and replies only need to name their item, and a task may go undated; an event
    // to be stored needs a start.
    if (!item.isTask && item.firstDate.empty() && !plan.cancel && !plan.reply) {
      Refuse(item, "it has no valid start (DTSTART)");
      plan.items.push_back(item);
      continue;
    }
    const auto found = stored.find(uid);
    Decide(item, ItemSequence(comps), found == stored.end() ? nullptr : &found->second, plan);
    // Set after Decide, which clears the reason of a fresh item; when the plan is made again, an
    // item still to be added keeps it.
    if (item.action == ImportAction::add && lossy) item.reason = "lines that cannot be read were left out";
    plan.items.push_back(item);
  }
  // Success means the file could be read: items may still be refused, or the list may be empty.
  return true;
}
