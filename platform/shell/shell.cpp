// Shell services over the backend.

#include "platform/shell/shell.h"

#include <atomic>

#include "platform/backend/Backend.h"
#include "platform/wm/wm.h"

namespace {
// Turns the program's shell requests into calls on the current backend, for full screen and for
// text input. The one piece of state is the last input-panel request; it is kept here so that it
// can be read back and reset without the backend.
std::atomic<int> lastSip{-1};
}

BOOL SHFullScreen(HWND window, DWORD state) {
  if (!IsWindow(window)) return FALSE;
  const BackendOps* backend = CurrentBackend();
  if (!backend) return FALSE;
  // Hiding is tested first, so a state of 0x0003, with both task bar flags, enters full screen.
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
  // Recorded even without a backend; states taking the default branch leave the earlier value.
  lastSip = state;
  return TRUE;
}

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
  if (!info) return FALSE;
  info->hwndMB = nullptr;
  return TRUE;
}

HWND SHFindMenuBar(HWND) { return nullptr; }

int ShellLastSipState() { return lastSip.load(); }
void ShellResetState() { lastSip = -1; }
