#pragma once
// The program's command line: what it asks for, parsed once for every mode.

#include <string>

#include "base/DateTime.h"

// What the command line asks for.
struct ProgramOptions {
  enum class Mode { run, help, version, list, calendars, render, import };
  Mode mode = Mode::run;
  std::string storePath;             // --store: absolute or "~/..."; empty = the usual root
  Date date;                         // --date; all 0 = today
  Date listFrom, listTo;             // --list FROM [TO]; TO defaults to FROM
  std::string renderFile;            // --render
  std::string importFile;            // --import
  std::string openFile;              // a calendar file to import after asking, then open
  int width = 480, height = 800;     // --size, for --render
};

// The screen sizes --size accepts, in pixels per side.
constexpr int kMinRenderSize = 64;
constexpr int kMaxRenderSize = 8192;

// Parses argv[1..]. Every option with a value takes it as `--opt=value` or `--opt value`.
// False with a one-line reason in *error on a bad, unknown or misplaced argument.
bool ParseCommandLine(int argc, const char* const* argv, ProgramOptions* options, std::string* error);

// The usage text of --help.
const char* UsageText();
