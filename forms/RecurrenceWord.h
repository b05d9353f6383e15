#pragma once
// The name of a recurrence kind in the user's language. The form's row and the day view's label
// say the same kinds in their own sections of the language file (their case differs).

#include <cstdint>

#include "base/Language.h"
#include "base/WideString.h"

// The text of key "<section>.<Kind>" (Once, Daily, Weekly, Monthly, MonthlyNth, Yearly,
// YearlyNth); empty for a value that is no kind.
CWideString RecurrenceWord(const CLanguage& language, const char* section, int32_t recurrence);
