#pragma once
// "Open" of a reminder: the calendar program started on the reminder's day with `--date`
// (a running calendar raises itself on that day instead), without a shell.

#include <string>

struct StoreTime;

// The calendar program: `pelmora` beside the executable at executablePath when it is there,
// else from PATH.
std::string CalendarProgram(const std::string& executablePath);

// Starts program --date YYYY-MM-DD and does not wait (the service leaves the reaping to the
// kernel); false when it cannot be started.
bool OpenCalendarOn(const std::string& program, const StoreTime& day);
