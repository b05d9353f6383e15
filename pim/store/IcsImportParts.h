#pragma once
// What the import's planner and writer share: the components of an item in a file's tree, and
// deciding again what an item's import does against the store as it is now.

#include <libical/ical.h>

#include <string>
#include <vector>

#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsImport.h"

// Events and tasks: the components that become items of the store.
bool IsItemKind(icalcomponent_kind kind);
bool HasRecurrenceId(icalcomponent* comp);
std::string ZoneIdOf(icalcomponent* vtimezone);
// Components of the store file's tree with that UID.
std::vector<icalcomponent*> ComponentsWithUid(icalcomponent* root, const std::string& uid);
// The item's components as the import gave them, parsed again from its text.
IcalTree ParseItem(const ImportItem& item);
void Refuse(ImportItem& item, const std::string& reason);

// Decides again, against what the store holds now, every item the plan would write: another
// import may have written the same items since the plan was made.
void ReplanImport(const std::string& root, ImportPlan& plan);
