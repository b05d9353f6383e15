#include "app/Program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/MainWindow.h"
#include "calendar/CalendarCtrl.h"
#include "pim/store/StoreRoot.h"
#include "platform/backend/Headless.h"
#include "platform/backend/Platform.h"

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int MonthLength(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Digits only, exactly `count` of them.
bool ReadNumber(const char* text, int count, int* value) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

bool ParseDate(const char* text, ProgramOptions* options) {
  int y = 0, m = 0, d = 0;
  if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-' || !ReadNumber(text, 4, &y) ||
      !ReadNumber(text + 5, 2, &m) || !ReadNumber(text + 8, 2, &d))
    return false;
  if (y < 1601 || m < 1 || m > 12 || d < 1 || d > MonthLength(m, y)) return false;
  options->year = y;
  options->month = m;
  options->day = d;
  return true;
}

bool ParseSize(const char* text, ProgramOptions* options) {
  char* end = nullptr;
  long w = std::strtol(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  long h = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0') return false;
  if (w < kMinRenderSize || h < kMinRenderSize || w > kMaxRenderSize || h > kMaxRenderSize) return false;
  options->width = static_cast<int>(w);
  options->height = static_cast<int>(h);
  return true;
}

}  // namespace

const char* UsageText() {
  return "Usage: pelmora [OPTION]...\n"
         "A finger-operated month calendar over your iCalendar store.\n"
         "\n"
         "  --store PATH          use the store at PATH (default $PELMORA_STORE or ~/.local/share/pelmora)\n"
         "  --date YYYY-MM-DD     open the calendar on that date instead of today\n"
         "  --render FILE.png     paint the main window once without a display and write it to FILE.png\n"
         "  --size WxH            screen size for --render (default 480x800)\n"
         "  --list FROM [TO]      print the appointments and tasks from FROM to TO (YYYY-MM-DD)\n"
         "  --help                show this help and exit\n"
         "  --version             show the version and exit\n"
         "\n"
         "Settings are read from config.ini in $PELMORA_HOME, ~/.config/pelmora/, the program's\n"
         "folder or the installed data folder, the first that has one.\n";
}

bool ParseCommandLine(int argc, const char* const* argv, ProgramOptions* options, std::string* error) {
  *options = ProgramOptions{};
  bool sizeGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        inlineValue = true;
      }
    }
    auto takeValue = [&](const char* what) {
      if (inlineValue) return true;
      if (i + 1 >= argc) {
        *error = "option '" + arg + "' needs " + what;
        return false;
      }
      value = argv[++i];
      return true;
    };
    auto setMode = [&](ProgramOptions::Mode mode) {
      if (options->mode != ProgramOptions::Mode::Run && options->mode != mode) {
        *error = "option '" + arg + "' cannot be combined with the other actions";
        return false;
      }
      options->mode = mode;
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options->mode = ProgramOptions::Mode::Help;
      return true;
    } else if (arg == "--version") {
      options->mode = ProgramOptions::Mode::Version;
      return true;
    } else if (arg == "--list") {
      if (inlineValue) {
        *error = "option '--list' takes its dates as separate arguments";
        return false;
      }
      if (!setMode(ProgramOptions::Mode::List)) return false;
      ProgramOptions scratch;
      while (i + 1 < argc && options->listDates.size() < 2 && argv[i + 1][0] != '-') {
        if (!ParseDate(argv[i + 1], &scratch)) {
          *error = "'" + std::string(argv[i + 1]) + "' is not a date YYYY-MM-DD";
          return false;
        }
        options->listDates.push_back(argv[++i]);
      }
      if (options->listDates.empty()) {
        *error = "option '--list' needs a date FROM (and may take a date TO)";
        return false;
      }
    } else if (arg == "--store") {
      if (!takeValue("a folder")) return false;
      if (value.empty()) {
        *error = "option '--store' needs a folder";
        return false;
      }
      options->storePath = value;
    } else if (arg == "--date") {
      if (!takeValue("a date YYYY-MM-DD")) return false;
      if (!ParseDate(value.c_str(), options)) {
        *error = "'" + value + "' is not a date YYYY-MM-DD";
        return false;
      }
    } else if (arg == "--render") {
      if (!takeValue("a file name") || !setMode(ProgramOptions::Mode::Render)) return false;
      if (value.empty()) {
        *error = "option '--render' needs a file name";
        return false;
      }
      options->renderFile = value;
    } else if (arg == "--size") {
      if (!takeValue("a size WxH")) return false;
      if (!ParseSize(value.c_str(), options)) {
        *error = "'" + value + "' is not a size WxH between " + std::to_string(kMinRenderSize) + " and " +
                 std::to_string(kMaxRenderSize) + " pixels";
        return false;
      }
      sizeGiven = true;
    } else {
      *error = "unknown option '" + std::string(argv[i]) + "' (try --help)";
      return false;
    }
  }
  if (sizeGiven && options->mode != ProgramOptions::Mode::Render) {
    *error = "option '--size' needs '--render'";
    return false;
  }
  return true;
}

namespace {

// Tells whoever waits on $PELMORA_READY_FD (a pipe) that the first frame is on the screen.
void NotifyReady() {
  const char* text = std::getenv("PELMORA_READY_FD");
  if (!text) return;
  char* end = nullptr;
  long fd = std::strtol(text, &end, 10);
  struct stat info{};
  if (end == text || *end != '\0' || fd <= 2 || fd > 1024 || fstat(static_cast<int>(fd), &info) != 0 ||
      !S_ISFIFO(info.st_mode))
    return;
  ssize_t written = write(static_cast<int>(fd), "ready\n", 6);
  (void)written;
  close(static_cast<int>(fd));
}

void ApplyStoreOption(const ProgramOptions& options) {
  if (options.storePath.empty()) return;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(options.storePath, error);
  SetStoreRootSetting(error ? options.storePath : absolute.string());
}

// One line on stderr, whatever the reason's own line breaks.
void PrintError(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "pelmora: %s\n", line.c_str());
}

// Paints the main window and its calendar now, so that the first frame is presented.
void PaintNow(CMainWindow& main) {
  UpdateWindow(main.GetHandle());
  if (CCalendarCtrl* calendar = main.GetCalendar()) UpdateWindow(calendar->GetHandle());
}

// The start-up on the running window system: the store choice, the main window with its
// calendar on the chosen date, its first frame; then `run` with the window. Returns the exit code.
template <typename Run>
int WithMainWindow(const ProgramOptions& options, Run run) {
  ApplyStoreOption(options);
  CMainWindow main;
  main.SetStartDate(options.year, options.month, options.day);
  if (!main.CreateAndShow()) {
    PrintError("the main window could not be created");
    return 1;
  }
  PaintNow(main);
  return run(main);
}

}  // namespace

int RunCalendar(const ProgramOptions& options) {
  // A running instance is raised instead, and this process opens no window at all.
  if (HWND other = FindWindowW(u"PELMORAWND", u"Pelmora")) {
    // With --date the other instance shows that day (a reminder's "Open" starts us so).
    if (options.year)
      PostMessageW(other, WM_APP_SHOWDATE, static_cast<WPARAM>(options.year * 10000 + options.month * 100 + options.day), 0);
    ShowWindow(other, SW_MAXIMIZE);
    BringWindowToTop(other);
    SetForegroundWindow(other);
    return 0;
  }
  // Without a display the window system would fall back to an invisible off-screen window
  // and the program would run unseen: allow only the real ones unless the user chose.
  if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); !chosen || !*chosen)
    setenv("SDL_VIDEODRIVER", "x11,wayland,kmsdrm", 1);
  std::string error;
  if (!PlatformStart(BackendKind::Sdl, 0, 0, &error)) {
    PrintError("no window can be opened (no X11 or Wayland display and no usable KMS device): " + error);
    return 1;
  }
  int code = WithMainWindow(options, [](CMainWindow& main) {
    main.FollowStore();
    NotifyReady();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return 0;
  });
  PlatformStop();
  return code;
}

int RenderToFile(const ProgramOptions& options) {
  if (!HeadlessStart(options.width, options.height)) {
    PrintError("the headless screen could not be opened");
    return 1;
  }
  int code = WithMainWindow(options, [&](CMainWindow&) {
    HeadlessPump();
    NotifyReady();
    // The headless screen says itself why a file cannot be written.
    return HeadlessSaveScreen(options.renderFile) ? 0 : 1;
  });
  HeadlessStop();
  return code;
}
