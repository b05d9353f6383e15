#pragma once
// `pelmora --calendars [--store PATH]`: the store's calendars, one tab-separated line each
// (ID, NAME, COLOR, rw|ro, KINDS, default|-), in display-name order. Needs no display.

#include <cstdio>

#include "app/CommandLine.h"

// Returns the exit status: 0, or 2 with one line on err when the store cannot be opened.
int RunCalendarsCommand(const ProgramOptions& options, std::FILE* out, std::FILE* err);
