#pragma once
// The texts of the day view's entries: an appointment's time line with its recurrence label,
// and the markup of its two-line entry.

#include <cstdint>

#include "base/Language.h"
#include "base/WideString.h"
#include "pim/PimRecords.h"

// The bracketed label of a recurrence kind; empty for 0 and for values outside 1-6.
CWideString RecurrenceLabel(const CLanguage& language, int32_t recurrence);

// The second line of an appointment's entry on the day `shown`: the start time, " - " and the
// end (with the end's short date when it lies on another day), or the all-day text; then a
// space and, for a series, "(label)". On a later day than its start (an appointment over
// several days) the line says that it continues, and until when, instead of its times. Times
// and dates in the user's locale.
CWideString AppointmentTimeLine(const CLanguage& language, const AppointmentRecord& record, const SYSTEMTIME& shown);

// The entry's markup: the subject in bold, a line break and the time line, and the location on
// a third line when there is one (its own line breaks as spaces), all in textColor.
// The subject goes in as it stands (the renderer decodes no entities), cut with the whole text
// at 1023 characters.
CWideString AppointmentMarkup(const CLanguage& language, const CWideString& textColor, const AppointmentRecord& record,
                              const SYSTEMTIME& shown);
