#pragma once
// The state that the whole process shares across threads, and so cannot be handed down: the
// key poller thread (CMainWindow's KeyPollThread) and the UI thread both read and write it.
// Read process-wide as well, on the UI thread: the screen's layout factor (base/AppSettings.h)
// and the language table (base/Language.h). Everything else the forms read is handed to them
// in their FormContext.

#include <atomic>

#include "platform/types.h"

// The key poller runs while this is true. The main window sets it when it starts the poller and
// clears it before the program quits, so that the thread ends.
extern std::atomic<bool> keyPollRunning;
// The foreground window as the key poller last saw it: the form that forwarded keys go to.
extern std::atomic<HWND> foregroundForm;
