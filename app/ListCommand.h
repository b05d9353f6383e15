#pragma once
// `pelmora --list FROM [TO] [--store PATH]`: the appointments and then the tasks of a range of
// days, one tab-separated line per record, for scripts and checks. Needs no display.

#include <cstdio>
#include <string>

// argv holds the whole command line. Returns the exit status: 0, or 2 for bad arguments (a
// one-line error on err).
int RunListCommand(int argc, char** argv, std::FILE* out, std::FILE* err);

// A UTF-8 field of an output line: tab, CR, LF and backslash written as \t, \r, \n and \\.
std::string EscapedField(const std::string& text);
