#pragma once
// CStartupReadAhead: what the first frame needs from the disk, read on two threads of its own
// while the main thread opens the display: the font configuration with the shipped aliases on
// one, a logged-on store session and the items of the month the calendar opens on on the other.
// Opening an X11 or Wayland display and reading a large store each take tens of milliseconds;
// side by side, the user waits for the longest only.
//
// Between Start and Take nothing else may set up fonts or use the store; the store settings
// (the command line's and config.ini's) must be applied before Start.

#include <future>
#include <memory>

#include "pim/PimRecords.h"
#include "pim/PimSession.h"

struct StartupReadAheadResult {
  std::unique_ptr<CPimSession> session;  // null when Start was not called
  int year = 0;                          // the month read, 1-12
  int month = 0;
  AppointmentList appointments;
  TaskList tasks;
};

class CStartupReadAhead {
 public:
  CStartupReadAhead() = default;
  ~CStartupReadAhead();  // waits for the threads
  CStartupReadAhead(const CStartupReadAhead&) = delete;
  CStartupReadAhead& operator=(const CStartupReadAhead&) = delete;

  // Starts the threads for the month of year/month, or today's month when year is 0.
  void Start(int year, int month);
  // Waits for the threads and hands over what they read; an empty result when they never
  // started. Once only.
  StartupReadAheadResult Take();

 private:
  std::future<void> fonts;
  std::future<void> store;
  StartupReadAheadResult result;
};
