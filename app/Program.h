#pragma once
// The program's runs: the calendar in a window, or one picture of the
// main window written to a PNG file without a display.

#include <cstdio>

#include "app/CommandLine.h"

// The whole program behind main: parses the command line and runs what it asks for; the usage
// text, the version and the --list lines go to out, errors to err. Returns the exit code (2 for
// a bad command line, with one line on err).
int RunCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// Starts the window system, creates the main window and runs its message loop; a second start
// raises the first instance's window instead. Returns the process exit code (1 when no window
// can be opened, with one line on stderr saying why).
int RunCalendar(const ProgramOptions& options);

// The same start-up on the headless backend at options.width x options.height, the date
// selected, one paint of the whole screen written to options.renderFile. Returns the exit code.
int RenderToFile(const ProgramOptions& options);

// `--import FILE`: the file's items added to the store without a window, one line each on out.
// Returns the exit code (2 when the file cannot be read).
int RunImport(const ProgramOptions& options, std::FILE* out, std::FILE* err);
