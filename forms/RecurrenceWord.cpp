/*
 * Maps a stored recurrence number to a key name and looks that name up in the caller's section of
 * the language file.
 */
#include "forms/RecurrenceWord.h"

#include <string>

#include "pim/PimRecords.h"

namespace {

const char* KindKey(int32_t recurrence) {
  switch (static_cast<RecurrenceKind>(recurrence)) {
    case RecurrenceKind::none:
      return "Once";
    case RecurrenceKind::daily:
      return "Daily";
    case RecurrenceKind::weekly:
      return "Weekly";
    case RecurrenceKind::monthly:
      return "Monthly";
    case RecurrenceKind::monthlyNth:
      return "MonthlyNth";
    case RecurrenceKind::yearly:
      return "Yearly";
    case RecurrenceKind::yearlyNth:
      return "YearlyNth";
  }
  // Reached by a number that matches no case; the caller must test for null before joining the
  // key.
  return nullptr;
}

}  // namespace

CWideString RecurrenceWord(const CLanguage& language, const char* section, int32_t recurrence) {
  const char* kind = KindKey(recurrence);
  if (!kind) return CWideString();
  // Section "day" and the weekly kind give the key "day.Weekly".
  return language.Translate((std::string(section) + "." + kind).c_str());
}
