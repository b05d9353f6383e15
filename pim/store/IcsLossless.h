#pragma once
// Edits of a stored file that change only what they change. libical's parser drops what it does
// not know (nested components such as VLOCATION or X-VENDOR-BLOB, unknown parameters), so a
// file written back from its tree would lose them. An edit here runs on libical's tree as
// usual; Finish then compares the tree with what it was when parsed and carries over only the
// properties and nested components that differ into the file's own lines, which stay byte for
// byte as they were everywhere else.

#include <libical/ical.h>

#include <string>
#include <string_view>
#include <vector>

#include "pim/store/IcalHelpers.h"

class CLosslessEdit {
 public:
  // Parses the text; false when libical reads no calendar from it.
  bool Begin(std::string_view text);
  // The tree to edit. New components may be added and components removed; a copy of a
  // component (icalcomponent_new_clone) counts as new.
  icalcomponent* Root() const { return tree.get(); }
  // The file's text with the tree's changes; false when none can be written.
  bool Finish(std::string& out);

  // One content line (a first physical line and its continuations), or a nested component.
  struct Node {
    std::string text;          // the line's bytes with their line ends; for a component: empty
    std::string name;          // property name (upper case), or the component's name
    std::vector<Node> children;  // a component's lines and components, BEGIN and END included
    bool IsComponent() const { return !children.empty(); }
  };

 private:
  struct Snapshot {
    std::vector<std::string> properties;  // each property as libical writes it, in order
    std::vector<std::string> components;  // each nested component as libical writes it
  };
  static Snapshot Take(icalcomponent* comp);

  std::string original;
  IcalTree tree;
  Node raw;                         // the VCALENDAR as the file has it
  bool rawUsable = false;           // one well-formed VCALENDAR
  // By place among raw's children: whether the tree holds that component, and what it was.
  std::vector<bool> tagged;
  std::vector<Snapshot> before;
  Snapshot rootBefore;
};
