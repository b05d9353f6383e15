#pragma once
// The state that the whole process shares across threads, and so cannot be handed down: the
// key poller thread (CMainWindow's KeyPollThread) and the UI thread both read and write it.
// Everything the forms read of the settings, the language table and the layout scale among them,
// is handed to them in their FormContext. The locale and clock that dates and times are written
// in stay with the platform's locale calls (platform/locale), as the C library's locale does.

#include <atomic>

#include "platform/types.h"

// The key poller runs while this is true. The main window sets it when it starts the poller and
// clears it before the program quits, so that the thread ends.
extern std::atomic<bool> keyPollRunning;
// The foreground window as the key poller last saw it: the form that forwarded keys go to.
extern std::atomic<HWND> foregroundForm;
