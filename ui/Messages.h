#pragma once
// The program's own message and notification numbers, in one place so that no two collide
// by accident. Window messages and WM_NOTIFY codes are separate spaces: a message and a code
// may have the same number (WM_APP_FORWARDKEY and LCN_SELCHANGE) without meeting.

#include "platform/types.h"

// ---- window messages (WM_APP range) ----
// Carries a key from the poller to the foreground form.
constexpr UINT WM_APP_FORWARDKEY = 0x812C;
// Another start of the program asks this one to show a day: wParam is PackDate of it.
constexpr UINT WM_APP_SHOWDATE = 0x812D;
// The store's change feed saw other programs' writes.
constexpr UINT WM_APP_STORECHANGED = 0x8150;
// The sync runner started or ended a run.
constexpr UINT WM_APP_SYNCSTATUS = 0x8151;
// The store read behind the first frame moved on (the read-ahead says how far), or ended.
constexpr UINT WM_APP_STOREPROGRESS = 0x8152;
constexpr UINT WM_APP_STOREREADY = 0x8153;

// ---- WM_NOTIFY codes of the list control (ui/ListCtrl.h) ----
constexpr UINT LCN_SELCHANGE = 0x812C;
constexpr UINT LCN_FIRSTITEM = 0x812D;
constexpr UINT LCN_ACTIVATE = 0x812E;
constexpr UINT LCN_SWIPELEFT = 0x812F;
constexpr UINT LCN_SWIPERIGHT = 0x8130;
constexpr UINT LCN_EMPTYTAP = 0x8131;

// ---- WM_NOTIFY codes of the calendar control (calendar/CalendarCtrl.h) ----
constexpr UINT kTapNotification = 0x8193;   // a day was tapped
constexpr UINT kHoldNotification = 0x8195;  // a day was held
