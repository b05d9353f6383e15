#pragma once
// The handheld shell's services the program calls. On Linux the desktop's own panel lies outside
// the program's screen: hiding the task bar makes the program's window full screen, the input
// panel is the desktop's text input (an on-screen keyboard on phones), and the menu bar and the
// input-panel button have no counterpart.

#include "platform/types.h"

// SHFullScreen flags.
constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
constexpr DWORD SHFS_HIDESTARTICON = 0x0020;

// SHSipPreference states.
enum SIPSTATE { SIP_UP = 0, SIP_DOWN = 1, SIP_FORCEDOWN = 2, SIP_UNCHANGED = 3, SIP_INPUTDIALOG = 4 };

// SHCreateMenuBar flags.
constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;

// The activation record the main window keeps for SHHandleWMActivate/SHHandleWMSettingChange.
struct SHACTIVATEINFO {
  DWORD cbSize;
  HWND hwndLastFocus;
  UINT fSipUp : 1;
  UINT fSipOnDeactivation : 1;
  UINT fActive : 1;
  UINT fReserved : 29;
};

struct SHMENUBARINFO {
  DWORD cbSize;
  HWND hwndParent;
  DWORD dwFlags;
  UINT nToolBarId;
  HINSTANCE hInstRes;
  int nBmpId;
  int cBmpImages;
  HWND hwndMB;  // out: the bar (none here)
  COLORREF clrBk;
};

// Hide-task-bar makes the program's window full screen, show-task-bar leaves full screen; the
// input-panel button and start icon flags have no effect. FALSE for an invalid window.
BOOL SHFullScreen(HWND window, DWORD state);
// The shell's activation and settings handling; nothing to do here. Returns TRUE.
BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
// SIP_UP starts text input (raising an on-screen keyboard where there is one); SIP_DOWN and
// SIP_FORCEDOWN stop it; other states change nothing.
BOOL SHSipPreference(HWND window, SIPSTATE state);
// Succeeds without creating anything: hwndMB is set to null.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// No menu bar exists: null.
HWND SHFindMenuBar(HWND window);
