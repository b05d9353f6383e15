// The entry point: the command line decides between the calendar, a picture of it, the store
// listing, the usage text and the version.

#include <cstdio>
#include <string>

#include "app/ListCommand.h"
#include "app/Program.h"

int main(int argc, char** argv) {
  ProgramOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(stderr, "pelmora: %s\n", error.c_str());
    return 2;
  }
  switch (options.mode) {
    case ProgramOptions::Mode::Help:
      std::fputs(UsageText(), stdout);
      return 0;
    case ProgramOptions::Mode::Version:
      std::printf("Pelmora %s\n", PELMORA_VERSION);
      return 0;
    case ProgramOptions::Mode::List:
      return RunListCommand(argc, argv, stdout, stderr);
    case ProgramOptions::Mode::Render:
      return RenderToFile(options);
    case ProgramOptions::Mode::Import:
      return RunImport(options);
    case ProgramOptions::Mode::Run:
      break;
  }
  return RunCalendar(options);
}
