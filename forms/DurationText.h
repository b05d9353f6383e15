#pragma once
// The length of a reminder's lead as words: weeks, days, hours and minutes, each left out when
// zero, with the singular or plural text of the language table ("1 Hour, 30 Minutes").

#include <cstdint>

#include "base/Language.h"
#include "base/WideString.h"

CWideString FormatDuration(const CLanguage& language, uint32_t minutes);
