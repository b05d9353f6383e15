#pragma once
// What the user is told when the store refused a write: the one text every screen that writes
// shows (the record forms' Ok, the day view's tick and delete), and the platform's box showing it.

#include "base/Language.h"
#include "base/WideString.h"
#include "pim/store/IItemStore.h"
#include "platform/win32.h"

// The reason of a failed write in the user's language ("This calendar is read-only.").
CWideString WriteFailureReason(const CLanguage& language, const WriteResult& result);
// error.NotSaved, a line break and the reason.
CWideString WriteFailureText(const CLanguage& language, const WriteResult& result);
// The store folder that cannot be used, named with its path.
CWideString StoreUnusableText(const CLanguage& language);

// The message box over `owner` with WriteFailureText; returns once the user closed it.
void ShowWriteFailure(HWND owner, const CLanguage& language, const WriteResult& result);
// The message box over `owner` with StoreUnusableText.
void ShowStoreUnusable(HWND owner, const CLanguage& language);
