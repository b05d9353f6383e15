/*
 * Splits a count of minutes into weeks, days, hours and minutes and joins the parts that are not
 * zero with commas.
 */
#include "forms/DurationText.h"

#include "base/DateTime.h"

namespace {

constexpr int32_t kDaysPerWeek = 7;
constexpr uint32_t kMinutesPerDay = 1440;

void AppendPart(const CLanguage& language, CWideString& text, int32_t count, const char* singular, const char* plural) {
  // Skipped parts add no comma either; a duration of 0 minutes therefore gives an empty text.
  if (count == 0) return;
  CWideString part;
  part.Format(u"%i %s", count, language.TranslateCount(count, singular, plural).GetText());
  if (text.GetLength() > 0) text += u", ";
  text += part;
}

}  // namespace

CWideString FormatDuration(const CLanguage& language, uint32_t minutes) {
  int32_t days = 0;
  int32_t hours = 0;
  int32_t mins = 0;
  int32_t seconds = 0;
  // The whole days first: SplitMinutes counts in seconds, which wrap past about 136 years.
  SplitMinutes(minutes % kMinutesPerDay, days, hours, mins, seconds);
  // 11610 minutes are 8 whole days and 90 minutes over, which ends as 1 week, 1 day, 1 hour and 30
  // minutes.
  days = static_cast<int32_t>(minutes / kMinutesPerDay);
  int32_t weeks = 0;
  if (days >= kDaysPerWeek) {
    weeks = days / kDaysPerWeek;
    days %= kDaysPerWeek;
  }
  CWideString text;
  AppendPart(language, text, weeks, "Week", "Weeks");
  AppendPart(language, text, days, "Day", "Days");
  AppendPart(language, text, hours, "Hour", "Hours");
  AppendPart(language, text, mins, "Minute", "Minutes");
  return text;
}
