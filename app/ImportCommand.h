#pragma once
// Importing a calendar file into the store: `pelmora --import FILE.ics` without a window, and
// the question the calendar asks when it is started with a calendar file.

#include <cstdio>
#include <string>

#include "base/DateTime.h"
#include "base/Language.h"
#include "base/WideString.h"
#include "pim/store/IcsImport.h"

// The reasons and the question are in language's texts.

// Reads the file at path and plans its import into the store at root. False with a one-line
// reason when it cannot be read or holds no iCalendar data.
bool PlanImportFile(const CLanguage& language, const std::string& path, const std::string& root, ImportPlan& plan,
                    std::string& error);

// The store root the import writes to (made when it is the default place and missing); empty
// with error set when there is none.
std::string ImportStoreRoot(const CLanguage& language, std::string& error);

// Imports the file and prints one line per item: the action, the start date, the subject and,
// for an item left alone, the reason. Returns 0, or 2 when the file cannot be read.
int RunImportCommand(const CLanguage& language, const std::string& path, std::FILE* out, std::FILE* err);

// Whether carrying out the plan changes the store: an item is added, updated or removed.
bool ImportChangesStore(const ImportPlan& plan);

// What the question before an import says: how many items, the first date, the first subjects.
CWideString ImportQuestion(const CLanguage& language, const ImportPlan& plan);

// The date of the first item that will be added or updated; false, leaving date untouched, when
// there is none.
bool FirstImportedDate(const ImportPlan& plan, Date& date);
