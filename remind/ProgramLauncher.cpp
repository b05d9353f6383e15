/*
 * Finds the calendar executable and spawns it with a date argument, reporting only whether the
 * spawn succeeded.
 */
#include "remind/ProgramLauncher.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>

#include "pim/store/IItemStore.h"

extern char** environ;

std::string CalendarProgram(const std::string& executablePath) {
  if (const size_t slash = executablePath.rfind('/'); slash != std::string::npos) {
    // The slash is kept: /opt/bin/x gives /opt/bin/pelmora.
    const std::string beside = executablePath.substr(0, slash + 1) + "pelmora";
    if (access(beside.c_str(), X_OK) == 0) {
      return beside;
    }
  }
  return "pelmora";
}

bool OpenCalendarOn(const std::string& program, const StoreTime& day) {
  char date[16];
  // The remainders bound each field, so even negative values give at most 13 characters and fit
  // the buffer.
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year % 10000, day.month % 100, day.day % 100);
  std::string arg0 = program;
  std::string option = "--date";
  char* argv[] = {arg0.data(), option.data(), date, nullptr};
  // The calendar gets the default SIGCHLD back, as an ignored signal would be inherited.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawnp searches PATH only for a name without a slash, and returns an error number
  // instead of setting errno.
  const bool started = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, environ) == 0;
  posix_spawnattr_destroy(&attr);
  return started;
}
