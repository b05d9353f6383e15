// Shell services over the backend.

#include "platform/shell/shell.h"

#include "platform/backend/Backend.h"
#include "platform/wm/Headless.h"
#include "platform/wm/wm.h"

// Hiding wins when both task-bar bits are set: 0x0003 enters full screen. With neither bit, as in
// SHFS_HIDESIPBUTTON alone, the mode is left as it is and the result is still TRUE. Without a
// backend it is FALSE.
BOOL SHFullScreen(HWND window, DWORD state) {
  if (!IsWindow(window)) return FALSE;
  const BackendOps* backend = CurrentBackend();
  if (!backend) return FALSE;
  if (state & SHFS_HIDETASKBAR)
    backend->setFullScreen(true);
  else if (state & SHFS_SHOWTASKBAR)
    backend->setFullScreen(false);
  return TRUE;
}

BOOL SHHandleWMActivate(HWND, WPARAM, LPARAM, SHACTIVATEINFO*, DWORD) { return TRUE; }

BOOL SHHandleWMSettingChange(HWND, WPARAM, LPARAM, SHACTIVATEINFO*) { return TRUE; }

BOOL SHSipPreference(HWND, SIPSTATE state) {
  const BackendOps* backend = CurrentBackend();
  switch (state) {
    case SIP_UP:
      if (backend) backend->setTextInput(true);
      break;
    case SIP_DOWN:
    case SIP_FORCEDOWN:
      if (backend) backend->setTextInput(false);
      break;
    default:
      return TRUE;
  }
  // Reached for the up and down states only, and even without a backend, so the request is
  // recorded either way.
  HeadlessRecordSipState(state);
  return TRUE;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (!info) return FALSE;
  info->hwndMB = nullptr;
  return TRUE;
}

HWND SHFindMenuBar(HWND) { return nullptr; }
