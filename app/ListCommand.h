#pragma once
// `pelmora --list FROM [TO] [--store PATH]`: the appointments and then the tasks of a range of
// days, one tab-separated line per record, for scripts and checks. Needs no display.

#include <cstdio>
#include <string>

#include "app/CommandLine.h"

// Lists options.listFrom to options.listTo from the store of options.storePath, else the
// configured one. Returns the exit status: 0, or 2 with one line on err when the store cannot
// be opened.
int RunListCommand(const ProgramOptions& options, std::FILE* out, std::FILE* err);

// A UTF-8 field of an output line: tab, CR, LF and backslash written as \t, \r, \n and \\;
// every other control character (C0, DEL, C1) as \xNN for each of its bytes.
std::string EscapedField(const std::string& text);
