#pragma once
// Importing a calendar file (an invitation, another program's export) into the store. Each
// item of the file, one UID with its master and overridden occurrences, becomes one file of
// the default collection for its kind; an item the store already holds is updated only by a
// newer SEQUENCE, so importing the same file again changes nothing, and the user's own VALARMs,
// CATEGORIES and X- properties survive the update (RFC 5546). METHOD:CANCEL removes the items
// (or the occurrences) it names; METHOD:REPLY sets the answers of the attendees it names.

#include <string>
#include <vector>

#include "pim/store/FileIo.h"

enum class ImportAction { add, update, unchanged, remove, refuse };

// A store file holding an item, as it was when read.
struct StoredCopy {
  std::string path;
  FileVersion version;
};

// One item of the file and what importing does with it.
struct ImportItem {
  ImportAction action = ImportAction::refuse;
  bool isTask = false;
  std::string uid;
  std::string subject;
  std::string firstDate;  // YYYY-MM-DD of the start (a task without one: its due date); may be empty
  std::string reason;     // why it is refused or left unchanged

  // What the plan writes: the item's components as iCalendar text, the store file it replaces
  // or edits and that file's version when it was read (written only if it is still that).
  std::string itemText;
  std::string existingPath;
  FileVersion existingVersion;
  bool isReply = false;  // an update that sets the replying attendees' answers only
  // Further store files with the same UID (copies another program or an older import made);
  // a cancellation removes them too.
  std::vector<StoredCopy> otherCopies;
};

// Why a file's text gives no plan.
enum class ImportPlanError { none, notCalendar, unreadable, noCalendar };

struct ImportPlan {
  ImportPlanError error = ImportPlanError::none;  // set when PlanImport fails
  bool cancel = false;  // the file's METHOD is CANCEL
  bool reply = false;   // the file's METHOD is REPLY: attendees' answers to the user's invitation
  std::vector<ImportItem> items;
};

// Reads a calendar file's text and decides, against the store at root, what becomes of each
// item. False with a one-line reason when the text is not iCalendar data; nothing is written.
bool PlanImport(const std::string& root, const std::string& text, ImportPlan& plan, std::string& error);

// Carries out the plan. An item whose write fails, or whose store file changed since it was
// planned, becomes refused with the reason.
void ApplyImport(const std::string& root, ImportPlan& plan);

// The word a report line starts with: "added", "updated", "unchanged", "removed", "refused".
const char* ImportActionName(ImportAction action);
