#pragma once
// `pelmora --list FROM [TO] [--store PATH]`: the appointments and then the tasks of a range of
// days, one tab-separated line per record, for scripts and checks. Needs no display.

#include <cstdio>

// argv holds the whole command line. Returns the exit status: 0, or 2 for bad arguments (a
// one-line error on err).
int RunListCommand(int argc, char** argv, std::FILE* out, std::FILE* err);
