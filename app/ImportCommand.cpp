/*
 * Brings the items of a calendar file into the store, and supplies the pieces for doing so from a
 * window. The store root is settled first, then the file is read and planned against it, and only
 * then is the plan applied. The command runs these steps in a row and prints a line per item. The
 * remaining functions only read a plan: whether it changes anything, what to ask the user, and
 * which day comes first.
 */
#include "app/ImportCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/ListCommand.h"
#include "base/DateTime.h"
#include "forms/WriteFailureText.h"
#include "pim/store/FileIo.h"
#include "pim/store/StoreRoot.h"
#include "platform/kernel/kernel.h"

namespace {

// 64 << 20 is 67,108,864 bytes (64 MiB).
constexpr int64_t kMaxImportBytes = 64 << 20;
constexpr int kQuestionSubjects = 3;

// Items with other actions, refused ones among them, count neither for the question nor as a
// change to the store.
bool Changes(const ImportItem& item) {
  return item.action == ImportAction::add || item.action == ImportAction::update || item.action == ImportAction::remove;
}

CWideString Text(const std::string& utf8) {
  const std::u16string wide = Utf8ToWide(utf8);
  return CWideString(wide.c_str());
}

// The text of key in the user's language, for the message box and the command line.
std::string Text(const CLanguage& language, const char* key) { return WideToUtf8(language.Translate(key).GetText()); }

}  // namespace

// On failure `error` holds one line in the user's language that starts with the path.
bool PlanImportFile(const CLanguage& language, const std::string& path, const std::string& root, ImportPlan& plan,
                    std::string& error) {
  std::string text;
  FileVersion version;
  switch (ReadWholeFile(path, kMaxImportBytes, text, version)) {
    case ReadStatus::ok:
      break;
    case ReadStatus::tooLarge:
      error = path + ": " + Text(language, "import.TooLarge");
      return false;
    case ReadStatus::failed:
      error = path + ": " + Text(language, "import.Unreadable");
      return false;
  }
  // Whatever text PlanImport leaves in `error` is replaced below, chosen by plan.error; a failure
  // that names no kind is reported as unreadable.
  if (!PlanImport(root, text, plan, error)) {
    switch (plan.error) {
      case ImportPlanError::notCalendar:
        error = path + ": " + Text(language, "import.NotCalendar");
        break;
      case ImportPlanError::noCalendar:
        error = path + ": " + Text(language, "import.NoCalendar");
        break;
      case ImportPlanError::unreadable:
      case ImportPlanError::none:
        error = path + ": " + Text(language, "import.Unreadable");
        break;
    }
    return false;
  }
  return true;
}

// An empty result means failure, with the reason in `error`.
std::string ImportStoreRoot(const CLanguage& language, std::string& error) {
  const StoreRootChoice choice = ResolveStoreRoot();
  if (choice.path.empty()) {
    error = Text(language, "import.NoStore");
    return "";
  }
  // Only the default place is created. A folder that was asked for but is missing is reported by
  // the check below, which also catches a default that could not be made.
  if (choice.isDefault) MakeFolders(choice.path);  // as the store makes its default place
  // Now it has to be there, the default too.
  if (!StoreRootProblem(StoreRootChoice{.path = choice.path, .isDefault = false}).empty()) {
    error = WideToUtf8(StoreUnusableText(language).GetText());
    return "";
  }
  return choice.path;
}

// Returns 2 when no plan could be made and nothing was applied, 1 when at least one item was
// refused, otherwise 0.
int RunImportCommand(const CLanguage& language, const std::string& path, std::FILE* out, std::FILE* err) {
  std::string error;
  const std::string root = ImportStoreRoot(language, error);
  ImportPlan plan;
  // The empty root is tested first, so the file is not read without a store and the store's error
  // is not overwritten.
  if (root.empty() || !PlanImportFile(language, path, root, plan, error)) {
    std::fprintf(err, "pelmora: %s\n", error.c_str());
    return 2;
  }
  ApplyImport(root, plan);
  for (const ImportItem& item : plan.items) {
    std::fprintf(out, "%s\t%s\t%s", ImportActionName(item.action), item.firstDate.c_str(),
                 EscapedField(item.subject).c_str());
    if (!item.reason.empty()) std::fprintf(out, "\t(%s)", item.reason.c_str());
    std::fputc('\n', out);
  }
  const bool refused = std::any_of(plan.items.begin(), plan.items.end(),
                                   [](const ImportItem& item) { return item.action == ImportAction::refuse; });
  return refused ? 1 : 0;
}

// False for an empty plan too.
bool ImportChangesStore(const ImportPlan& plan) { return std::any_of(plan.items.begin(), plan.items.end(), Changes); }

// For five changing items the text names the first three subjects in plan order, then "...", but
// counts all five. An item without a subject shows as "-".
CWideString ImportQuestion(const CLanguage& language, const ImportPlan& plan) {
  int count = 0;
  std::string firstDate;
  std::string subjects;
  for (const ImportItem& item : plan.items) {
    if (!Changes(item)) continue;
    if (count < kQuestionSubjects) subjects += "\n" + (item.subject.empty() ? std::string("-") : item.subject);
    // Dates are compared as text, which orders YYYY-MM-DD correctly: "2024-02-10" comes before
    // "2024-11-02". An undated item never replaces a date already found.
    if (firstDate.empty() || (!item.firstDate.empty() && item.firstDate < firstDate)) firstDate = item.firstDate;
    ++count;
  }
  if (count > kQuestionSubjects) subjects += "\n...";
  CWideString question = language.Translate(plan.cancel ? "import.CancelQuestion" : "import.Question");
  CWideString number;
  number.Format(u"\n%d ", count);
  question += number;
  question += language.TranslateCount(count, "import.Item", "import.Items");
  question += Text(", " + firstDate + subjects);
  return question;
}

// Removed items are left out, unlike in the question. `date` is written only on success, so the
// caller's value survives a plan without a usable date.
bool FirstImportedDate(const ImportPlan& plan, Date& date) {
  std::string first;
  for (const ImportItem& item : plan.items) {
    if ((item.action == ImportAction::add || item.action == ImportAction::update) && !item.firstDate.empty() &&
        (first.empty() || item.firstDate < first))
      first = item.firstDate;
  }
  Date parsed;
  if (first.empty() || !ParseIsoDate(first, parsed)) return false;
  date = parsed;
  return true;
}
