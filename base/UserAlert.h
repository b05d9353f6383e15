#pragma once
// How base/ tells the user of a failure it has no caller to report to (a file that could not
// be closed). base/ links no window system: the program hands it the way to show a text when
// its windows are up. Without a handler the text goes to stderr.

#include "platform/types.h"

using UserAlertHandler = void (*)(const WCHAR* text);

// Process-wide; null goes back to stderr.
void SetUserAlertHandler(UserAlertHandler handler);
void ShowUserAlert(const WCHAR* text);
