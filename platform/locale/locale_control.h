#pragma once
// Control over the locale the formatting calls of locale.h use: for tests and diagnostics, and
// the clock a setting forces.

#include <string>

// Uses posixName (e.g. "de_DE.UTF-8") in place of the environment until called again; null goes
// back to the choice of locale.h (the environment and the texts' language).
void SetUserLocaleName(const char* posixName);

// The ICU locale id the formatting calls use now, e.g. "de_DE".
std::string UserLocaleName();

// Maps a POSIX locale name to an ICU locale id: the encoding is dropped, the modifiers @latin,
// @cyrillic and @devanagari become a script, other modifiers are dropped; "C", "POSIX", an empty
// name and names with characters outside [A-Za-z0-9_.@-] give "en_US".
std::string IcuLocaleFromPosix(const char* posixName);

// The clock of the default time format: the locale's, or forced to 12 or 24 hours.
enum class ClockChoice { locale, twelveHour, twentyFourHour };
void SetClockChoice(ClockChoice choice);
ClockChoice GetClockChoice();
