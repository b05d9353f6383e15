#pragma once
// CMainWindow: the program's one top-level window ("PELMORAWND", "Pelmora"). Its creation is
// the start-up of the whole program (settings, skin, language, fonts, the calendar child, the
// key poller); it paints the status strip across its top, and the calendar covers the rest.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/ProcessState.h"
#include "app/Settings.h"
#include "app/StatusBar.h"
#include "app/StoreChangeFeed.h"
#include "base/DateTime.h"
#include "base/Language.h"
#include "forms/MenuForm.h"
#include "platform/shell/shell.h"
#include "platform/win32.h"
#include "ui/Messages.h"
#include "ui/Window.h"

class CCalendarCtrl;
class CStartupReadAhead;
class CSurface;
class CSyncRunner;
class CTextBox;

// The main window's class and title: another start finds a running instance by them.
constexpr char16_t kMainWindowClass[] = u"PELMORAWND";
constexpr char16_t kMainWindowTitle[] = u"Pelmora";

// wParam of WM_SETTINGCHANGE when the screen changed size or orientation.
constexpr WPARAM kScreenChangeSetting = 0x3002;
// The strip's refresh timer, running only while the own status strip is shown.
constexpr UINT_PTR kStatusTimer = 1;
constexpr UINT kStatusTimerPeriod = 2000;
// The key poller's period and the least time between two deliveries of one key.
constexpr DWORD kKeyPollPeriod = 60;
constexpr DWORD kKeyRepeatGap = 160;

class CMainWindow : public CWindow {
 public:
  CMainWindow();
  ~CMainWindow() override;

  // Creates the window (running the whole start-up) and shows it; false when no window was made.
  bool CreateAndShow();
  // The date the calendar opens on instead of today; all 0 keeps today. Before creation.
  void SetStartDate(const Date& date) { startDate = date; }
  // config.ini as the start already read it; without it the creation reads the file itself.
  void SetStartupConfig(const StartupConfig& startup) { startupConfig = startup; }
  // The fonts, store session and first month read ahead while the display opened; the creation
  // waits for them and the calendar takes them over. Before creation.
  void SetReadAhead(CStartupReadAhead* ahead) { readAhead = ahead; }
  // What the forms opened over this window read; filled in by the creation.
  const FormContext& GetFormContext() const { return formContext; }

  // Hides the shell's task bar (own status strip) or only the input-panel button, and moves
  // the window over the screen: from y 0 with the own strip, else below the task bar.
  void ApplyScreenLayout();

  // After the first frame: follows the store's changes, and starts the configured sync
  // command (its first run at once, then after own writes and on the interval).
  void FollowStore();
  // The sync runner; null when no syncCommand is configured or before FollowStore.
  const CSyncRunner* GetSyncRunner() const { return sync.get(); }

  CCalendarCtrl* GetCalendar() const { return calendar.get(); }
  // Whether the store is still read behind the first frame (its items not shown yet).
  bool IsReadingStore() const { return readingStore != nullptr; }
  // The store could not be used: the calendar shows an empty month, and not for the time being.
  bool StoreUnusable() const;
  // The notice over the month while the store is read; null otherwise.
  const CTextBox* GetReadingNotice() const { return readingNotice.get(); }
  const StatusStrip& GetStatusStrip() const { return strip; }
  bool HasOwnStatusBar() const { return ownStatusBar != 0; }

  // ---- handlers (slots of CWindow) ----
  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  void OnClose() override;
  LRESULT OnButtonUp(int button, int x, int y, WPARAM keyFlags) override;
  void OnMouseMove(int x, int y, WPARAM keyFlags) override;
  LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  LRESULT OnActivate(WORD state, WORD minimized, LPARAM lParam) override;
  LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- commands (MainCommands.cpp) ----
  // The context menu for the date, then the chosen command for it.
  void ShowContextMenu(const Date& date);
  // The same when the caller knows whether the day holds an appointment (a day under a
  // multi-day appointment holds it as much as the day it starts on).
  void ShowContextMenu(const Date& date, bool holdsAppointment);
  // The day view when the date holds an appointment (or is covered by one) or a task, else the
  // context menu.
  void OpenDay(const Date& date);
  // Return opens the menu; the arrows move the selected day.
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  // The wheel over the status strip moves the month as over the calendar.
  LRESULT OnMouseWheel(WORD keyFlags, short delta, int x, int y) override;
  // The calendar's tap and hold.
  LRESULT OnNotify(WPARAM wParam, NMHDR* header) override;

 protected:
  enum class NewItemKind { appointment, task };
  // Runs the form that makes a new item for the date over the main window; IDOK when it stored
  // one. Tests put their own in its place.
  virtual INT_PTR RunNewItemForm(NewItemKind kind, const Date& date);

 private:
  void RunCommand(int32_t command, const Date& date);
  // The day view for the date, then the month reloaded whatever it did.
  void RunDayView(const Date& date);
  // Has the calendar query the shown month again and repaint.
  void ReloadMonth();

  // The calendar's place: below the strip with the own strip, else from the top.
  RECT CalendarRect() const;
  void ReadPower();
  void OnScreenChange();
  void ForwardKey(WPARAM key, LPARAM lParam);
  void OnStoreChanged();
  void OnSyncStatus();
  // The store read behind the first frame: its notice, its progress, its end.
  void ShowReadingNotice();
  void OnStoreProgress();
  void OnStoreReady();
  RECT ReadingNoticeRect() const;
  int ReadingNoticeHeight() const;
  // Moves the calendar to CalendarRect and lays it out again.
  void PlaceCalendar();
  // A command that needs the store while it is still being read says so instead; true then.
  bool RefusedWhileReading();
  void StopFollowingStore();
  // Stops the key poller and ends the message loop: every way out of the program.
  void Quit();

  HANDLE keyPollThread = nullptr;
  std::unique_ptr<CSurface> backBuffer;
  std::unique_ptr<CCalendarCtrl> calendar;
  StatusStrip strip;
  SHACTIVATEINFO activationInfo{};
  int ownStatusBar = 0;
  int taskBarHeight = 0;
  std::optional<StartupConfig> startupConfig;
  CStartupReadAhead* readAhead = nullptr;
  CStartupReadAhead* readingStore = nullptr;  // the read-ahead still building the store
  std::unique_ptr<CTextBox> readingNotice;
  // How the menu's row now being run was chosen; a new-item form opened by keys selects a row.
  ChoiceInput menuChoiceInput = ChoiceInput::touch;
  Date startDate;  // none: today
  std::string syncCommand;
  int syncIntervalMinutes = 15;
  CStoreChangeFeed changeFeed;
  std::unique_ptr<CSyncRunner> sync;
  CLanguage language;  // the texts of the window and its forms
  FormContext formContext;
};

// Every kKeyPollPeriod ms while keyPollRunning: when the foreground window runs a form, posts
// each held or pressed arrow key and Return to the main window (the HWND the thread is started
// with) as WM_APP_FORWARDKEY, one key at most once per kKeyRepeatGap ms.
DWORD KeyPollThread(LPVOID mainWindow);
// The main window handled this key itself: the poller forwards it to no form until it has seen
// it released. Any thread.
void ClaimKeyForMainWindow(int virtualKey);
