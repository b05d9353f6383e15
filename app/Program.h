#pragma once
// The program's command line and its runs: the calendar in a window, or one picture of the
// main window written to a PNG file without a display.

#include <string>
#include <vector>

// What the command line asks for.
struct ProgramOptions {
  enum class Mode { Run, Help, Version, List, Render, Import };
  Mode mode = Mode::Run;
  std::string storePath;    // --store: the iCalendar store's root; empty = the usual one
  int year = 0, month = 0, day = 0;  // --date; all 0 = today
  std::vector<std::string> listDates;  // --list FROM [TO], as given
  std::string renderFile;   // --render
  std::string importFile;   // --import
  std::string openFile;     // a calendar file to import after asking, then open
  int width = 480, height = 800;  // --size, for --render
};

// The screen sizes --size accepts, in pixels per side.
constexpr int kMinRenderSize = 64;
constexpr int kMaxRenderSize = 8192;

// Parses argv[1..]; false with a one-line reason in *error on a bad or unknown argument.
bool ParseCommandLine(int argc, const char* const* argv, ProgramOptions* options, std::string* error);

// The usage text of --help.
const char* UsageText();

// Starts the window system, creates the main window and runs its message loop; a second start
// raises the first instance's window instead. Returns the process exit code (1 when no window
// can be opened, with one line on stderr saying why).
int RunCalendar(const ProgramOptions& options);

// The same start-up on the headless backend at options.width x options.height, the date
// selected, one paint of the whole screen written to options.renderFile. Returns the exit code.
int RenderToFile(const ProgramOptions& options);

// `--import FILE`: the file's items added to the store without a window, one line each on
// stdout. Returns the exit code (2 when the file cannot be read).
int RunImport(const ProgramOptions& options);
