#include "pim/store/IcsLossless.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

namespace {

using Node = CLosslessEdit::Node;

constexpr char kTag[] = "X-PELMORA-RAW-INDEX";

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The name of a content line (before its first ';' or ':') and its value (after the first ':'
// outside quotes), both of the unfolded line.
void NameAndValue(std::string_view line, std::string& name, std::string& value) {
  std::string unfolded;
  for (size_t i = 0; i < line.size(); ++i) {
    if ((line[i] == '\r' || line[i] == '\n')) {
      while (i + 1 < line.size() && (line[i + 1] == '\r' || line[i + 1] == '\n')) ++i;
      if (i + 1 < line.size() && (line[i + 1] == ' ' || line[i + 1] == '\t')) ++i;
      continue;
    }
    unfolded += line[i];
  }
  const size_t end = unfolded.find_first_of(";:");
  name = Upper(unfolded.substr(0, end));
  bool quoted = false;
  size_t colon = std::string::npos;
  for (size_t i = end == std::string::npos ? unfolded.size() : end; i < unfolded.size(); ++i) {
    if (unfolded[i] == '"') quoted = !quoted;
    if (unfolded[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  value = colon == std::string::npos ? "" : Upper(unfolded.substr(colon + 1));
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
}

// The text's logical lines: a physical line with its end, and the continuation lines after it.
std::vector<std::string> LogicalLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view physical = text.substr(pos, end - pos);
    if (!lines.empty() && (physical[0] == ' ' || physical[0] == '\t')) {
      lines.back() += physical;
    } else {
      lines.emplace_back(physical);
    }
    pos = end;
  }
  return lines;
}

bool IsBlank(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Builds the component tree of lines; false when BEGIN and END do not match.
bool BuildTree(const std::vector<std::string>& lines, std::vector<Node>& top) {
  std::vector<Node*> open;
  for (const std::string& line : lines) {
    Node node;
    node.text = line;
    std::string value;
    NameAndValue(line, node.name, value);
    if (node.name == "BEGIN") {
      Node comp;
      comp.name = value;
      comp.children.push_back(std::move(node));
      std::vector<Node>& siblings = open.empty() ? top : open.back()->children;
      siblings.push_back(std::move(comp));
      open.push_back(&siblings.back());
      continue;
    }
    if (node.name == "END") {
      if (open.empty() || open.back()->name != value) return false;
      open.back()->children.push_back(std::move(node));
      open.pop_back();
      continue;
    }
    if (open.empty()) {
      if (!IsBlank(line)) return false;
      top.push_back(std::move(node));
    } else {
      open.back()->children.push_back(std::move(node));
    }
  }
  return open.empty();
}

// Whether a component of the tree stands for the file's component of that name. libical
// names no unknown component it keeps: one of those stands for any name it does not know.
bool SameComponent(icalcomponent* comp, const std::string& name) {
  const icalcomponent_kind kind = icalcomponent_isa(comp);
  if (kind == ICAL_X_COMPONENT || kind == ICAL_XLICINVALID_COMPONENT) {
    const icalcomponent_kind named = icalcomponent_string_to_kind(name.c_str());
    return named == ICAL_X_COMPONENT || named == ICAL_NO_COMPONENT;
  }
  const char* own = icalcomponent_kind_to_string(kind);
  return own && Upper(own) == name;
}

bool IsTag(icalproperty* prop) {
  if (icalproperty_isa(prop) != ICAL_X_PROPERTY) return false;
  const char* name = icalproperty_get_x_name(prop);
  return name && std::string_view(name) == kTag;
}

int TagOf(icalcomponent* comp) {
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_X_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_X_PROPERTY)) {
    if (IsTag(p)) return std::atoi(icalproperty_get_x(p));
  }
  return -1;
}

void RemoveTags(icalcomponent* comp) {
  std::vector<icalproperty*> tags;
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_X_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_X_PROPERTY)) {
    if (IsTag(p)) tags.push_back(p);
  }
  for (icalproperty* p : tags) {
    icalcomponent_remove_property(comp, p);
    icalproperty_free(p);
  }
}

std::string Text(char* owned) {
  std::string text = owned ? owned : "";
  free(owned);
  return text;
}

// The texts of a snapshot's entries by name, in their order.
std::map<std::string, std::vector<std::string>> ByName(const std::vector<std::string>& texts, bool components) {
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& text : texts) {
    std::string name;
    std::string value;
    NameAndValue(text.substr(0, text.find('\n') + 1), name, value);
    out[components ? value : name].push_back(text);
  }
  return out;
}

void Write(const Node& node, std::string& out) {
  if (!node.IsComponent()) {
    out += node.text;
    return;
  }
  for (const Node& child : node.children) Write(child, out);
}

// A component of the file with the properties and nested components whose text changed
// between before and after replaced by after's; everything else as the file has it.
void WriteEdited(const Node& comp, const std::vector<std::string>& beforeProps,
                 const std::vector<std::string>& afterProps, const std::vector<std::string>* beforeComps,
                 const std::vector<std::string>* afterComps, std::string& out) {
  const auto propsBefore = ByName(beforeProps, false);
  const auto propsAfter = ByName(afterProps, false);
  std::set<std::string> changedProps;
  for (const auto* map : {&propsBefore, &propsAfter}) {
    for (const auto& [name, texts] : *map) {
      const auto b = propsBefore.find(name);
      const auto a = propsAfter.find(name);
      if (b == propsBefore.end() || a == propsAfter.end() || b->second != a->second) changedProps.insert(name);
    }
  }
  std::map<std::string, std::vector<std::string>> compsBefore;
  std::map<std::string, std::vector<std::string>> compsAfter;
  std::set<std::string> changedComps;
  if (beforeComps && afterComps) {
    compsBefore = ByName(*beforeComps, true);
    compsAfter = ByName(*afterComps, true);
    for (const auto* map : {&compsBefore, &compsAfter}) {
      for (const auto& [name, texts] : *map) {
        const auto b = compsBefore.find(name);
        const auto a = compsAfter.find(name);
        if (b == compsBefore.end() || a == compsAfter.end() || b->second != a->second) changedComps.insert(name);
      }
    }
  }
  std::set<std::string> writtenProps;
  std::set<std::string> writtenComps;
  const auto writeAll = [&](const std::map<std::string, std::vector<std::string>>& after, std::set<std::string>& written,
                            const std::string& name) {
    if (!written.insert(name).second) return;
    if (const auto it = after.find(name); it != after.end()) {
      for (const std::string& text : it->second) out += text;
    }
  };
  bool propertiesFlushed = false;
  // Properties the file did not have go before the first nested component, as RFC 5545 orders them.
  const auto flushProperties = [&] {
    if (propertiesFlushed) return;
    propertiesFlushed = true;
    for (const std::string& name : changedProps) writeAll(propsAfter, writtenProps, name);
  };
  for (size_t i = 0; i < comp.children.size(); ++i) {
    const Node& child = comp.children[i];
    const bool isBegin = i == 0;
    const bool isEnd = i + 1 == comp.children.size();
    if (isBegin) {
      out += child.text;
    } else if (isEnd) {
      flushProperties();
      for (const std::string& name : changedComps) writeAll(compsAfter, writtenComps, name);
      out += child.text;
    } else if (child.IsComponent()) {
      flushProperties();
      if (beforeComps && changedComps.contains(child.name)) {
        writeAll(compsAfter, writtenComps, child.name);
      } else {
        Write(child, out);
      }
    } else if (changedProps.contains(child.name)) {
      writeAll(propsAfter, writtenProps, child.name);
    } else {
      out += child.text;
    }
  }
}

}  // namespace

CLosslessEdit::Snapshot CLosslessEdit::Take(icalcomponent* comp) {
  Snapshot snap;
  for (icalproperty* p = icalcomponent_get_first_property(comp, ICAL_ANY_PROPERTY); p;
       p = icalcomponent_get_next_property(comp, ICAL_ANY_PROPERTY)) {
    if (IsTag(p) || icalproperty_isa(p) == ICAL_XLICERROR_PROPERTY) continue;
    snap.properties.push_back(Text(icalproperty_as_ical_string_r(p)));
  }
  for (icalcomponent* c : ChildComponents(comp, ICAL_ANY_COMPONENT)) {
    snap.components.push_back(Text(icalcomponent_as_ical_string_r(c)));
  }
  return snap;
}

bool CLosslessEdit::Begin(std::string_view text) {
  original = std::string(text);
  std::string error;
  tree = ParseIcal(original, error);
  if (!tree || icalcomponent_isa(tree.get()) != ICAL_VCALENDAR_COMPONENT) return false;
  std::vector<Node> top;
  rawUsable = BuildTree(LogicalLines(original), top);
  size_t calendars = 0;
  for (Node& node : top) {
    if (node.IsComponent()) {
      ++calendars;
      raw = node;
    }
  }
  rawUsable = rawUsable && calendars == 1 && raw.name == "VCALENDAR";
  rootBefore = Take(tree.get());
  if (!rawUsable) return true;
  // The tree's components, in order, are the file's components of the same names that the
  // parser kept; each is tagged with its place among the file's lines.
  size_t next = 1;
  for (icalcomponent* comp : ChildComponents(tree.get(), ICAL_ANY_COMPONENT)) {
    while (next < raw.children.size() &&
           !(raw.children[next].IsComponent() && SameComponent(comp, raw.children[next].name))) {
      ++next;
    }
    if (next >= raw.children.size()) {
      rawUsable = false;  // the tree holds what the lines do not: write the tree whole
      break;
    }
    icalproperty* tag = icalproperty_new_x(std::to_string(next).c_str());
    icalproperty_set_x_name(tag, kTag);
    icalcomponent_add_property(comp, tag);
    ++next;
  }
  before.clear();
  for (icalcomponent* comp : ChildComponents(tree.get(), ICAL_ANY_COMPONENT)) {
    if (const int tag = TagOf(comp); tag >= 0) before.resize(std::max<size_t>(before.size(), tag + 1));
  }
  for (icalcomponent* comp : ChildComponents(tree.get(), ICAL_ANY_COMPONENT)) {
    if (const int tag = TagOf(comp); tag >= 0) before[static_cast<size_t>(tag)] = Take(comp);
  }
  tagged.assign(before.size(), false);
  for (icalcomponent* comp : ChildComponents(tree.get(), ICAL_ANY_COMPONENT)) {
    if (const int tag = TagOf(comp); tag >= 0) tagged[static_cast<size_t>(tag)] = true;
  }
  return true;
}

bool CLosslessEdit::Finish(std::string& out) {
  if (!tree) return false;
  if (!rawUsable) {
    // Written from the tree alone, which must then hold all the file did.
    if (HasLossyParseErrors(tree.get())) return false;
    for (icalcomponent* comp : ChildComponents(tree.get(), ICAL_ANY_COMPONENT)) RemoveTags(comp);
    return Serialize(tree.get(), out);
  }
  RemoveParseErrors(tree.get());
  // Which of the file's components are still in the tree, and as what; the rest are new.
  std::map<int, icalcomponent*> kept;
  std::vector<icalcomponent*> added;
  for (icalcomponent* comp : ChildComponents(tree.get(), ICAL_ANY_COMPONENT)) {
    const int tag = TagOf(comp);
    if (tag >= 0 && !kept.contains(tag)) {
      kept[tag] = comp;
    } else {
      added.push_back(comp);  // a new component, or a copy of one of the file's
    }
  }
  std::vector<Node> top;
  BuildTree(LogicalLines(original), top);
  std::string text;
  for (const Node& node : top) {
    if (!node.IsComponent()) {
      text += node.text;
      continue;
    }
    // The calendar's own properties as its other components: changed ones replaced.
    Node header;
    header.children.push_back(node.children.front());
    for (size_t i = 1; i + 1 < node.children.size(); ++i) {
      if (!node.children[i].IsComponent()) header.children.push_back(node.children[i]);
    }
    header.children.push_back(node.children.back());
    std::string headerText;
    WriteEdited(header, rootBefore.properties, Take(tree.get()).properties, nullptr, nullptr, headerText);
    const std::string endLine = node.children.back().text;
    text += headerText.substr(0, headerText.size() - endLine.size());
    for (size_t i = 1; i + 1 < node.children.size(); ++i) {
      const Node& child = node.children[i];
      if (!child.IsComponent()) continue;
      const int index = static_cast<int>(i);
      if (static_cast<size_t>(index) >= tagged.size() || !tagged[static_cast<size_t>(index)]) {
        Write(child, text);  // the parser did not keep it: it stays as it is
      } else if (const auto it = kept.find(index); it != kept.end()) {
        const Snapshot after = Take(it->second);
        const Snapshot& was = before[static_cast<size_t>(index)];
        WriteEdited(child, was.properties, after.properties, &was.components, &after.components, text);
      }
      // else: removed by the edit
    }
    for (icalcomponent* comp : added) {
      RemoveTags(comp);
      text += Text(icalcomponent_as_ical_string_r(comp));
    }
    text += endLine;
  }
  out = std::move(text);
  return true;
}
