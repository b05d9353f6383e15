#include "app/Program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/DisplaySetup.h"
#include "app/ImportCommand.h"
#include "app/CalendarsCommand.h"
#include "app/ListCommand.h"
#include "app/MainWindow.h"
#include "app/ModuleDirectory.h"
#include "app/Settings.h"
#include "app/StartupReadAhead.h"
#include "base/Language.h"
#include "base/UserAlert.h"
#include "calendar/CalendarCtrl.h"
#include "forms/WriteFailureText.h"
#include "pim/store/StoreRoot.h"
#include "platform/wm/Headless.h"
#include "platform/wm/Platform.h"

namespace {

// Tells whoever waits on $PELMORA_READY_FD (a pipe) that the first frame is on the screen.
void NotifyReady() {
  const char* text = std::getenv("PELMORA_READY_FD");
  if (!text) return;
  char* end = nullptr;
  long fd = std::strtol(text, &end, 10);
  struct stat info {};
  if (end == text || *end != '\0' || fd <= 2 || fd > 1024 || fstat(static_cast<int>(fd), &info) != 0 ||
      !S_ISFIFO(info.st_mode))
    return;
  ssize_t written = write(static_cast<int>(fd), "ready\n", 6);
  (void)written;
  close(static_cast<int>(fd));
}

// One line on stderr, whatever the reason's own line breaks.
void PrintError(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "pelmora: %s\n", line.c_str());
}

// Paints the main window and its calendar now and presents them as one frame: the first frame
// the user sees is the whole month, not the strip over an empty area.
void PaintNow(CMainWindow& main) { RedrawWindow(main.GetHandle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

// The store of a run: the command line's folder, else config.ini's `store`. Before the first
// session.
// The start-up on the running window system, the store chosen: the main window with its
// calendar on the chosen date, its first frame; then `run` with the window. Returns the exit code.
template <typename Run>
int WithMainWindow(const ProgramOptions& options, const StartupConfig& startup, CStartupReadAhead* readAhead, Run run) {
  CMainWindow main;
  main.SetStartDate(options.date);
  main.SetStartupConfig(startup);
  main.SetReadAhead(readAhead);
  if (!main.CreateAndShow()) {
    PrintError("the main window could not be created");
    return 1;
  }
  // The month is shown empty then; the user is told why, as --list tells it.
  if (main.StoreUnusable()) ReportStoreUnavailable(stderr);
  PaintNow(main);
  return run(main);
}

// What an import needs before the main window exists: the store and the language of the
// question, loaded into texts.
void LoadImportSettings(const ProgramOptions& options, const StartupConfig& startup, CLanguage& texts) {
  ChooseStore(options.storePath, startup);
  UseStartupLanguage(texts, startup);
  UseStartupClock(startup);
}

// Imports the calendar file the program was started with, after asking; the calendar then opens
// on the month of its first item. False when the file cannot be imported (the reason was shown).
bool ImportOpenedFile(ProgramOptions& options, const CLanguage& texts) {
  std::string error;
  const std::string root = ImportStoreRoot(texts, error);
  ImportPlan plan;
  if (root.empty() || !PlanImportFile(texts, options.openFile, root, plan, error)) {
    const std::u16string text = Utf8ToWide(error);
    MessageBoxW(nullptr, text.c_str(), kMainWindowTitle, MB_OK);
    return false;
  }
  if (!ImportChangesStore(plan)) {
    MessageBoxW(nullptr, texts.Translate("import.Nothing").GetText(), kMainWindowTitle, MB_OK);
  } else if (MessageBoxW(nullptr, ImportQuestion(texts, plan).GetText(), kMainWindowTitle, MB_YESNO) == IDYES) {
    ApplyImport(root, plan);
  }
  FirstImportedDate(plan, options.date);
  return true;
}

// Brings the running instance to the front; with a date (--date, as a reminder's "Open" starts
// us, or an imported file's first day) it shows that day.
void RaiseRunningInstance(HWND other, const ProgramOptions& options) {
  if (options.date.year) PostMessageW(other, WM_APP_SHOWDATE, PackDate(options.date), 0);
  ShowWindow(other, SW_MAXIMIZE);
  BringWindowToTop(other);
  SetForegroundWindow(other);
}

}  // namespace

int RunCalendar(const ProgramOptions& given) {
  ProgramOptions options = given;
  PlatformSetIdentity({kMainWindowClass, kMainWindowTitle, "pelmora"});
  HWND other = FindWindowW(kMainWindowClass, kMainWindowTitle);
  // A running instance is raised instead, and this process opens no window at all unless it
  // has a file to ask about first.
  if (other && options.openFile.empty()) {
    RaiseRunningInstance(other, options);
    return 0;
  }
  // Without a display the window system would fall back to an invisible off-screen window
  // and the program would run unseen: allow only the real ones unless the user chose.
  if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); !chosen || !*chosen)
    setenv("SDL_VIDEODRIVER", "x11,wayland,kmsdrm", 1);
  // Read once: the presentation is chosen before the window system starts, and the main window
  // takes the same settings.
  const StartupConfig startup = ReadStartupConfig();
  RequestPresentation(startup.config);
  // While the display opens, the fonts and the store are read; a file to import comes first,
  // and may change both the store and the month.
  CStartupReadAhead readAhead;
  const bool readingAhead = options.openFile.empty();
  if (readingAhead) {
    ChooseStore(options.storePath, startup);
    readAhead.Start(options.date.year, options.date.month);
  }
  std::string error;
  if (!PlatformStart(BackendKind::sdl, 0, 0, &error)) {
    PrintError("no window can be opened (no X11 or Wayland display and no usable KMS device): " + error);
    return 1;
  }
  ReportPresentation();
  // From here on a file that cannot be closed is told in a message box.
  SetUserAlertHandler([](const WCHAR* text) { MessageBoxW(nullptr, text, nullptr, MB_OK); });
  if (!readingAhead) {
    // Before any text: the file to import asks its question first.
    UseShippedFonts();
    // The window loads its own texts when it is made.
    CLanguage importTexts;
    LoadImportSettings(options, startup, importTexts);
    if (!ImportOpenedFile(options, importTexts)) {
      PlatformStop();
      return 2;
    }
    if (other) {
      PlatformStop();
      RaiseRunningInstance(other, options);
      return 0;
    }
  }
  int code = WithMainWindow(options, startup, readingAhead ? &readAhead : nullptr, [](CMainWindow& main) {
    NotifyReady();
    // Over the empty month, once: a program started from a menu has no terminal for the line
    // on stderr.
    if (main.StoreUnusable()) ShowStoreUnusable(main.GetHandle(), *main.GetFormContext().language);
    main.FollowStore();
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

int RunImport(const ProgramOptions& options, std::FILE* out, std::FILE* err) {
  // Its report is not translated: only the store is needed.
  ChooseStore(options.storePath, ReadStartupConfig());
  return RunImportCommand(CLanguage::Untranslated(), options.importFile, out, err);
}

int RenderToFile(const ProgramOptions& options) {
  if (!HeadlessStart(options.width, options.height)) {
    PrintError("the headless screen could not be opened");
    return 1;
  }
  UseShippedFonts();
  const StartupConfig startup = ReadStartupConfig();
  ChooseStore(options.storePath, startup);
  int code = WithMainWindow(options, startup, nullptr, [&](CMainWindow&) {
    HeadlessPump();
    NotifyReady();
    // The headless screen says itself why a file cannot be written.
    return HeadlessSaveScreen(options.renderFile) ? 0 : 1;
  });
  HeadlessStop();
  return code;
}

int RunCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  ProgramOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, &options, &error)) {
    std::fprintf(err, "pelmora: %s\n", error.c_str());
    return 2;
  }
  switch (options.mode) {
    case ProgramOptions::Mode::help:
      std::fputs(UsageText(), out);
      return 0;
    case ProgramOptions::Mode::version:
      std::fprintf(out, "Pelmora %s\n", PELMORA_VERSION);
      return 0;
    case ProgramOptions::Mode::list:
      return RunListCommand(options, out, err);
    case ProgramOptions::Mode::calendars:
      return RunCalendarsCommand(options, out, err);
    case ProgramOptions::Mode::render:
      return RenderToFile(options);
    case ProgramOptions::Mode::import:
      return RunImport(options, out, err);
    case ProgramOptions::Mode::run:
      break;
  }
  return RunCalendar(options);
}
