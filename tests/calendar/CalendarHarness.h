#pragma once
// A calendar control on the headless backend under a plain parent window that records the
// notifications, with the locale, time zone, today and the store root fixed by the test.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calendar/CalendarCtrl.h"
#include "platform/locale/locale_control.h"
#include "platform/wm/Headless.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"
#include "ui/Window.h"

namespace calendar_test {

struct Notification {
  UINT code;
  HWND from;
  int day, month, year;  // the control's selection when the parent read it
};

// The parent reads the selected date back as the main window does.
class RecordingParent : public CWindow {
 public:
  CCalendarCtrl* calendar = nullptr;
  std::vector<Notification> received;

  LRESULT OnNotify(WPARAM, NMHDR* header) override {
    received.push_back({header->code, header->hwndFrom, calendar ? calendar->GetSelectedDay() : 0,
                        calendar ? calendar->GetMonth() : 0, calendar ? calendar->GetYear() : 0});
    return 0;
  }
};

// A vdir store in a fresh temporary folder, named by $PELMORA_STORE while it lives.
class TempStore {
 public:
  TempStore() {
    dir.MakeFolder("calendar");
    dir.MakeFolder("tasks");
    setenv("PELMORA_STORE", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);  // any index the store keeps
  }
  ~TempStore() {
    unsetenv("PELMORA_STORE");
    unsetenv("XDG_CACHE_HOME");
  }
  // One item per file, in the collection `folder`.
  void Write(const std::string& folder, const std::string& name, const std::string& component) {
    dir.WriteFile(folder + "/" + name + ".ics", ics::Calendar(component));
  }
  // A floating (local) appointment; times as YYYYMMDDTHHMMSS.
  void Appointment(const std::string& uid, const std::string& start, const std::string& end) {
    Write("calendar", uid, ics::Event(uid, start, end, uid));
  }
  // A task starting on `date` (YYYYMMDD).
  void Task(const std::string& uid, const std::string& date) {
    Write("tasks", uid,
          ics::Component("VTODO", uid, {"DTSTART;VALUE=DATE:" + date, "DUE;VALUE=DATE:" + date, "SUMMARY:" + uid}));
  }

  TempDir dir;
  const std::filesystem::path root = dir.Root();
};

struct HarnessOptions {
  int width = 240;
  int height = 268;
  int screenHeight = 0;                           // 0: the control's height; taller leaves the parent showing below it
  const char* locale = "en_GB.UTF-8";             // Monday-first
  SYSTEMTIME today{2008, 3, 3, 12, 9, 30, 0, 0};  // Wednesday 12 March 2008, 09:30
};

// Starts the headless backend with a screen the size of the control (or taller), makes the
// parent over the whole screen and the control at (0, 0) and pumps until the first paint is on the screen. The store
// must exist before the control is constructed (its session opens with it).
class Harness {
 public:
  explicit Harness(const HarnessOptions& chosen = {}) : options(chosen) {
    setenv("TZ", "UTC", 1);
    SetUserLocaleName(options.locale);
    const int screenHeight = std::max(options.height, options.screenHeight);
    EXPECT_TRUE(HeadlessStart(options.width, screenHeight));
    HeadlessSetWatchdog(60);
    HeadlessSetLocalTime(options.today);
    parent = std::make_unique<RecordingParent>();
    parent->Create(nullptr, u"CALTESTPARENT", WS_POPUP | WS_VISIBLE, nullptr, 0, 0, options.width, screenHeight,
                   nullptr, 0);
    calendar = std::make_unique<CCalendarCtrl>();
    parent->calendar = calendar.get();
  }
  ~Harness() {
    calendar.reset();
    parent.reset();
    HeadlessSetWatchdog(0);
    HeadlessStop();
    SetUserLocaleName(nullptr);
  }

  // Creates the control over the whole parent and shows its first paint.
  void Create() {
    ASSERT_TRUE(calendar->Create(parent->GetHandle(), 0, 0, options.width, options.height));
    HeadlessPump();
  }

  // The centre of the cell of `day` in the shown month.
  POINT CentreOf(int day) {
    const MonthGeometry g = calendar->Geometry();
    const RECT r = g.Cell(g.RowOf(day), g.ColumnOf(day));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  HarnessOptions options;
  std::unique_ptr<RecordingParent> parent;
  std::unique_ptr<CCalendarCtrl> calendar;
};

}  // namespace calendar_test
