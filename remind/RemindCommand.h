#pragma once
// The command line of pelmora-remind and its runs: the service, or --next N for scripts.

#include <cstdint>
#include <cstdio>
#include <string>

struct RemindOptions {
  enum class Mode { service, next, help, version };
  Mode mode = Mode::service;
  int nextCount = 0;
  std::string storePath;  // --store; empty for config.ini's `store` or the usual place
  bool hasFrom = false;   // --from: --next counts from that local time instead of now
  int64_t fromUnix = 0;
};

// Parses argv[1..]; false with a one-line reason in error.
bool ParseRemindCommandLine(int argc, const char* const* argv, RemindOptions& options, std::string& error);
const char* RemindUsageText();

// Sets the store's root from --store, else from config.ini's `store`; false with a one-line
// reason when the store is missing.
bool ChooseReminderStore(const RemindOptions& options, const std::string& configStore, std::string& error);
// Logs on to the chosen store; false with a one-line reason when it cannot be read.
class IItemStore;
bool LogOnReminderStore(IItemStore& store, std::string& error);

// Prints the next count reminders after now, one line each; the exit code.
int PrintNextReminders(IItemStore& store, int64_t now, int count, std::FILE* out);
