#include "app/MainWindow.h"

#include "app/FollowedView.h"
#include "app/ModuleDirectory.h"
#include "app/Settings.h"
#include "app/StartupReadAhead.h"
#include "app/SyncRunner.h"
#include "calendar/CalendarCtrl.h"
#include "forms/WriteFailureText.h"
#include "gfx/Surface.h"
#include "pim/OwnWrites.h"
#include "pim/store/StoreRoot.h"
#include "ui/TextBox.h"

#include <atomic>

namespace {

constexpr COLORREF kBackBufferColor = 0xFFFFFF;
constexpr int kOwnStripHeight = 26;  // before ScaleForScreen
// SHFullScreen flags of the two layouts.
constexpr DWORD kHideTaskBarAndSip = SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON;
constexpr DWORD kHideSipOnly = SHFS_HIDESIPBUTTON;

// The form object of a window run as a dialog by the window framework, or null.
CWindow* FormOf(HWND window) {
  if (!window) return nullptr;
  // A zero in the window's DWL_USER slot becomes a null pointer, which ForwardKey and
  // KeyPollThread both take as "no form here".
  return reinterpret_cast<CWindow*>(GetWindowLongW(window, DWL_USER));
}

}  // namespace

namespace {

constexpr int kPolledKeys[] = {VK_UP, VK_DOWN, VK_RETURN, VK_LEFT, VK_RIGHT};
constexpr int kPolledKeyCount = static_cast<int>(std::size(kPolledKeys));

// Keys the main window has handled itself, not yet seen released by the poller.
std::atomic<bool> keyClaimed[kPolledKeyCount];

}  // namespace

CMainWindow::CMainWindow() : backBuffer(std::make_unique<CSurface>()) {}

CMainWindow::~CMainWindow() {
  if (readingStore) readingStore->NotifyWindow(nullptr, 0, 0);
  StopFollowingStore();
  backBuffer.reset();
  keyPollRunning = false;
  if (keyPollThread) {
    // The poller ends within one of its sleeps. Sleeping here rather than blocking keeps a
    // backend whose clock moves only with the UI thread (the headless one) going.
    while (WaitForSingleObject(keyPollThread, 0) == WAIT_TIMEOUT) Sleep(10);
    CloseHandle(keyPollThread);
  }
  calendar.reset();
}

bool CMainWindow::CreateAndShow() {
  HWND window = Create(nullptr, kMainWindowClass, WS_CLIPCHILDREN, kMainWindowTitle, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, 0);
  if (!window) return false;
  ShowWindow(window, SW_SHOW);
  return true;
}

void CMainWindow::ApplyScreenLayout() {
  HWND window = GetHandle();
  SHFullScreen(window, ownStatusBar ? kHideTaskBarAndSip : kHideSipOnly);
  // The window gets the full screen height in both layouts. Below a shell task bar its last
  // taskBarHeight rows therefore lie off the screen, and CalendarRect leaves them out.
  MoveWindow(window, 0, ownStatusBar ? 0 : taskBarHeight, GetDeviceCaps(nullptr, HORZRES),
             GetDeviceCaps(nullptr, VERTRES), TRUE);
}

RECT CMainWindow::CalendarRect() const {
  RECT r{};
  GetWindowRect(GetHandle(), &r);
  int top = ownStatusBar ? taskBarHeight : 0;
  // The notice of the store being read takes the foot of the window, hiding no day.
  const int notice = readingStore ? ReadingNoticeHeight() : 0;
  return RECT{0, top, r.right - r.left, top + (r.bottom - r.top) - taskBarHeight - notice};
}

int CMainWindow::ReadingNoticeHeight() const { return formContext.ScaleForScreen(20); }

void CMainWindow::PlaceCalendar() {
  if (!calendar || !calendar->GetHandle()) return;
  RECT place = CalendarRect();
  calendar->MoveTo(place.left, place.top, place.right - place.left, place.bottom - place.top);
  calendar->RecreateSurface();
  calendar->RebuildLayout();
  InvalidateRect(calendar->GetHandle(), nullptr, FALSE);
}

void CMainWindow::ReadPower() {
  SYSTEM_POWER_STATUS_EX status{};
  GetSystemPowerStatusEx(&status, TRUE);
  strip.batteryPercent = status.BatteryLifePercent;
}

LRESULT CMainWindow::OnCreate(HWND window, WPARAM wParam, LPARAM lParam) {
  // The calendar's session opens the store when the calendar is made, so the configured store
  // is chosen first; the other settings are applied in their turn below.
  const StartupConfig startup = startupConfig ? *startupConfig : ReadStartupConfig();
  const std::string& directory = startup.directory;
  const ConfigSettings& config = startup.config;
  const bool haveConfig = startup.read;
  if (haveConfig) ApplyConfiguredStore(config);
  // Before the calendar is made: its month and day names follow the language's locale.
  UseStartupLanguage(language, startup);
  formContext.language = &language;
  UseStartupClock(startup);
  StartupReadAheadResult ahead = readAhead ? readAhead->Take() : StartupReadAheadResult{};
  if (ahead.building) readingStore = readAhead;
  readAhead = nullptr;
  // While the store is read behind the first frame, the calendar waits for that session: one of
  // its own would wait for the store's lock.
  if (ahead.session)
    calendar = std::make_unique<CCalendarCtrl>(std::move(*ahead.session));
  else if (ahead.building)
    calendar = std::make_unique<CCalendarCtrl>(CPimSession(SessionLogon::none));
  else
    calendar = std::make_unique<CCalendarCtrl>();
  if (ahead.session)
    calendar->AdoptMonthItems(ahead.year, ahead.month, std::move(ahead.appointments), std::move(ahead.tasks));
  formContext.scale = LayoutScale::ForScreen(GetDeviceCaps(nullptr, HORZRES), GetDeviceCaps(nullptr, VERTRES));
  strip.scale = formContext.scale;
  calendar->SetLayoutScale(formContext.scale);
  activationInfo = SHACTIVATEINFO{};
  activationInfo.cbSize = sizeof(SHACTIVATEINFO);

  HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ShowCursor(TRUE);

  ApplyScreenLayout();

  lstrcpyW(strip.operatorName, u"...");
  strip.signalPercent = 0;
  strip.batteryPercent = 0;
  QueryCellularLine(strip.operatorName, &strip.signalPercent);
  ReadPower();

  backBuffer->BindToWindow(window, kBackBufferColor);

  if (haveConfig) {
    syncCommand = config.syncCommand;
    syncIntervalMinutes = config.syncIntervalMinutes;
    formContext.animationSpeed = config.animationSpeed;
    formContext.showWeekNumber = config.showWeekNumber;
    calendar->SetShowWeekNumbers(config.showWeekNumber != 0);
    calendar->SetShowSubjects(config.showSubjects);
    formContext.ownStatusBar = config.ownStatusBar;
    ownStatusBar = config.ownStatusBar ? 1 : 0;
    formContext.formSlideSpeed = config.formSlideSpeed;
    formContext.defaultDurationMinutes = config.defaultDurationMinutes;
    formContext.defaultReminderMinutes = config.defaultReminderMinutes;
  }

  if (ownStatusBar) SetTimer(window, kStatusTimer, kStatusTimerPeriod, nullptr);

  SkinSettings skin;
  if (ReadSkin(directory, config.skinFile, skin, startup.inputs)) {
    calendar->SetColors(skin.calendar.colors);
    calendar->SetShowGridLines(skin.calendar.showGridLines);
  }
  strip.colors = skin.status;
  SkinIntoFormContext(skin, formContext);

  // No shell task bar exists inside the program's screen; the own strip takes its place.
  if (HWND taskBar = FindWindowW(u"HHTaskBar", nullptr)) {
    RECT r{};
    GetWindowRect(taskBar, &r);
    taskBarHeight = r.bottom - r.top;
  } else {
    taskBarHeight = ownStatusBar ? formContext.ScaleForScreen(kOwnStripHeight) : 0;
  }
  formContext.taskBarHeight = taskBarHeight;

  calendar->GetColors(formContext.calendarColors);

  MakeStatusFonts(strip);

  calendar->SetBackgroundImages(skin.calendar.backgroundImagePath, skin.calendar.backgroundImageLandscapePath,
                                skin.calendar.backgroundImageOpacity);
  calendar->SetAnimationSteps(formContext.animationSpeed);
  if (startDate.year) calendar->SetDate(startDate);

  RECT place = CalendarRect();
  calendar->Create(window, place.left, place.top, place.right - place.left, place.bottom - place.top);
  if (readingStore) {
    ShowReadingNotice();
    readingStore->NotifyWindow(window, WM_APP_STOREPROGRESS, WM_APP_STOREREADY);
  }

  keyPollRunning = true;
  formContext.mainWindow = window;
  for (std::atomic<bool>& claimed : keyClaimed) claimed = false;
  keyPollThread = CreateThread(nullptr, 0, KeyPollThread, window, 0, nullptr);

  SetCursor(previousCursor);
  ShowCursor(FALSE);
  return CWindow::OnCreate(window, wParam, lParam);
}

void CMainWindow::FollowStore() {
  HWND window = GetHandle();
  // Without a root there is nothing to follow; the calendar shows an empty month then.
  changeFeed.Start(window, WM_APP_STORECHANGED);
  // A second call finds `sync` set and makes no second runner.
  if (syncCommand.empty() || sync) return;
  SyncRunnerOptions options;
  options.command = syncCommand;
  options.storePath = ResolveStoreRoot().path;
  options.logPath = DefaultSyncLogPath();
  options.interval = std::chrono::minutes(syncIntervalMinutes);
  // The callback captures the window handle, not `this`, and merely posts: OnSyncStatus then runs
  // in the message loop, whichever thread reported the change.
  sync = std::make_unique<CSyncRunner>(options, [window] { PostMessageW(window, WM_APP_SYNCSTATUS, 0, 0); });
  SetProgramSyncRunner(sync.get());
  CSyncRunner* runner = sync.get();
  SetOwnWriteListener([runner] { runner->NoteOwnWrite(); });
  runner->RunSoon();
}

void CMainWindow::StopFollowingStore() {
  // The listener and the program-wide pointer both refer to the runner without owning it, so they
  // are cleared before sync.reset() destroys it.
  SetOwnWriteListener({});
  SetProgramSyncRunner(nullptr);
  sync.reset();
  changeFeed.Stop();
}

void CMainWindow::OnStoreChanged() {
  changeFeed.Taken();
  // The calendar object exists before its window does, hence both tests.
  if (calendar && calendar->GetHandle()) ReloadMonth();
  FollowedViewsStoreChanged();
}

bool CMainWindow::StoreUnusable() const { return calendar && !calendar->HasStore() && !readingStore; }

RECT CMainWindow::ReadingNoticeRect() const {
  const RECT place = CalendarRect();
  return RECT{place.left, place.bottom, place.right, place.bottom + ReadingNoticeHeight()};
}

// A band below the month, which gives the band's place back when the items come.
void CMainWindow::ShowReadingNotice() {
  readingNotice = std::make_unique<CTextBox>();
  readingNotice->SetBackColor(formContext.calendarColors[CCalendarCtrl::kColorYearMonthBarBg]);
  readingNotice->SetForeColor(formContext.calendarColors[CCalendarCtrl::kColorYearMonthBarText]);
  readingNotice->SetAlignFlags(kCentredSingleLine);
  readingNotice->SetEllipsis(true);
  readingNotice->SetFontWeight(FW_NORMAL);
  const RECT r = ReadingNoticeRect();
  readingNotice->SetFontHeight(formContext.ScaleForScreen(14));
  readingNotice->Create(GetHandle(), r.left, r.top, r.right - r.left, r.bottom - r.top, ControlBorder::none);
  OnStoreProgress();
}

void CMainWindow::OnStoreProgress() {
  if (!readingStore || !readingNotice) return;
  readingStore->ProgressTaken();
  const int percent = readingStore->BuildPercent();
  const std::u16string number = Utf8ToWide(std::to_string(percent));
  const CWideString text =
      percent < 0 ? formContext.Translate("notice.PreparingStore")
                  : formContext.TranslateWith("notice.ReadingStore", {number.c_str()});
  if (text == readingNotice->GetText().GetText()) return;
  readingNotice->SetText(text);
}

void CMainWindow::OnStoreReady() {
  if (!readingStore) return;
  std::unique_ptr<CPimSession> session = readingStore->TakeBuiltSession();
  readingStore->NotifyWindow(nullptr, 0, 0);
  readingStore = nullptr;
  readingNotice.reset();
  PlaceCalendar();
  if (!session || !session->IsLoggedOn()) {
    ShowStoreUnusable(GetHandle(), language);
    return;
  }
  // Whatever the change feed reported meanwhile is in what this session reads.
  changeFeed.Taken();
  calendar->UseSession(std::move(*session));
}

bool CMainWindow::RefusedWhileReading() {
  if (!readingStore) return false;
  MessageBoxW(GetHandle(), formContext.Translate("notice.StoreBusy").GetText(), kMainWindowTitle, MB_OK);
  return true;
}

void CMainWindow::OnSyncStatus() {
  if (!sync) return;
  const SyncStatus status = sync->Status();
  // Running outranks failed: a retry after a failed run shows as running, and the failed mark
  // returns only if that run fails too.
  const SyncMark mark = status.running ? SyncMark::running : status.lastRunFailed ? SyncMark::failed : SyncMark::none;
  if (mark == strip.syncMark) return;
  strip.syncMark = mark;
  if (ownStatusBar) InvalidateRect(GetHandle(), nullptr, FALSE);
}

void CMainWindow::OnPaint(HDC) {
  // Without the own strip the calendar (and the notice below it) covers the whole window: nothing
  // of this window shows, and no picture of the window's size is kept for it.
  if (!ownStatusBar) return;
  RECT r{};
  GetWindowRect(GetHandle(), &r);
  PaintStatusBar(*backBuffer, strip, r.right - r.left, taskBarHeight);
}

// Non-zero tells the system that the background is dealt with, so nothing is filled in before
// OnPaint draws.
LRESULT CMainWindow::OnEraseBkgnd(HDC) { return 1; }

void CMainWindow::Quit() {
  keyPollRunning = false;
  PostQuitMessage(0);
}

void CMainWindow::OnClose() { Quit(); }

LRESULT CMainWindow::OnButtonUp(int button, int x, int y, WPARAM keyFlags) {
  RECT r{};
  GetWindowRect(GetHandle(), &r);
  int width = r.right - r.left;
  // The square at the top right, under the battery meter; right and bottom edges excluded.
  if (x >= width - taskBarHeight && x < width && y >= 0 && y < taskBarHeight) Quit();
  return CWindow::OnButtonUp(button, x, y, keyFlags);
}

void CMainWindow::OnMouseMove(int, int, WPARAM) {}

void CMainWindow::OnTimer(UINT_PTR id) {
  if (id != kStatusTimer) return;
  ReadPower();
  QueryCellularLine(strip.operatorName, &strip.signalPercent);
  InvalidateRect(GetHandle(), nullptr, FALSE);
  UpdateWindow(GetHandle());
}

LRESULT CMainWindow::OnActivate(WORD state, WORD, LPARAM) {
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) ApplyScreenLayout();
  return 0;
}

void CMainWindow::OnScreenChange() {
  HWND window = GetHandle();
  backBuffer = std::make_unique<CSurface>();
  backBuffer->BindToWindow(window, kBackBufferColor);
  ApplyScreenLayout();
  InvalidateRect(window, nullptr, FALSE);
  PlaceCalendar();
  if (readingNotice && readingNotice->GetHandle()) {
    const RECT r = ReadingNoticeRect();
    MoveWindow(readingNotice->GetHandle(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
}

LRESULT CMainWindow::OnMouseWheel(WORD keyFlags, short delta, int x, int y) {
  if (calendar && calendar->GetHandle())
    SendMessageW(calendar->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(keyFlags, static_cast<WORD>(delta)), MAKELPARAM(x, y));
  return 0;
}

void CMainWindow::ForwardKey(WPARAM key, LPARAM lParam) {
  // The form is looked up again when the message arrives. If the poller has meanwhile noted a
  // foreground window that is no form, the key is dropped.
  if (CWindow* form = FormOf(foregroundForm)) form->OnKeyDown(key, lParam);
}

LRESULT CMainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
      Quit();
      break;
    case WM_ACTIVATE:
      SHHandleWMActivate(window, wParam, lParam, &activationInfo, 0);
      break;
    case WM_APP_FORWARDKEY:
      ForwardKey(wParam, lParam);
      break;
    case WM_APP_STORECHANGED:
      OnStoreChanged();
      break;
    case WM_APP_SYNCSTATUS:
      OnSyncStatus();
      break;
    case WM_APP_STOREPROGRESS:
      OnStoreProgress();
      break;
    case WM_APP_STOREREADY:
      OnStoreReady();
      break;
    case WM_APP_SHOWDATE:
      if (calendar) {
        const Date date = UnpackDate(static_cast<uint32_t>(wParam));
        if (date.IsValid()) calendar->SetDate(date);
      }
      break;
    case WM_SETTINGCHANGE:
      if (wParam == kScreenChangeSetting) {
        OnScreenChange();
        SHHandleWMSettingChange(window, wParam, lParam, &activationInfo);
      }
      break;
    default:
      break;
  }
  return CWindow::WindowProc(window, message, wParam, lParam);
}

void ClaimKeyForMainWindow(int virtualKey) {
  for (int i = 0; i < kPolledKeyCount; ++i) {
    // A key that is not in kPolledKeys matches nothing, and the call has no effect.
    if (kPolledKeys[i] == virtualKey) keyClaimed[i] = true;
  }
}

DWORD KeyPollThread(LPVOID mainWindow) {
  DWORD lastDelivery[kPolledKeyCount] = {};
  bool controlBefore = false;
  while (keyPollRunning) {
    Sleep(kKeyPollPeriod);
    HWND foreground = GetForegroundWindow();
    foregroundForm = foreground;
    if (!FormOf(foreground)) {
      GetAsyncKeyState(VK_CONTROL);  // a press outside the forms goes with no key of theirs
      controlBefore = false;
      continue;
    }
    SHORT states[kPolledKeyCount];
    for (int i = 0; i < kPolledKeyCount; ++i) states[i] = GetAsyncKeyState(kPolledKeys[i]);
    // A quick Ctrl+Return is over before the forwarded Return is handled, so Control goes with
    // it: pressed or held in this period or the one before (it is pressed first, and may have
    // been read just before the Return came).
    const bool controlNow = GetAsyncKeyState(VK_CONTROL) != 0;
    const bool control = controlNow || controlBefore;
    controlBefore = controlNow;
    for (int i = 0; i < kPolledKeyCount; ++i) {
      // A press the main window answered (Return opening the menu) is still held or latched
      // when the form it opened comes to the front: it must not act in that form as well.
      if (keyClaimed[i]) {
        if (states[i] == 0) keyClaimed[i] = false;
        continue;
      }
      DWORD now = GetTickCount();
      if (states[i] == 0 || now - lastDelivery[i] <= kKeyRepeatGap) continue;
      lastDelivery[i] = now;
      PostMessageW(static_cast<HWND>(mainWindow), WM_APP_FORWARDKEY, static_cast<WPARAM>(kPolledKeys[i]),
                   control ? kKeyWithControl : 0);
    }
  }
  return 0;
}
