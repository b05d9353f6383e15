#pragma once
// Telephony: the line device calls the status strip uses, over ModemManager on the system
// D-Bus (or the bus at $DBUS_SYSTEM_BUS_ADDRESS, a D-Bus address). Every modem is one line
// device named "Cellular Line"; without a bus or without ModemManager there is no line device.
// Results are 0 for success or a negative LINEERR_ value.

#include <cstddef>

#include "platform/types.h"

struct HLINEAPP__;
using HLINEAPP = HLINEAPP__*;
struct HLINE__;
using HLINE = HLINE__*;
using LPHLINEAPP = HLINEAPP*;
using LPHLINE = HLINE*;

// Result codes.
constexpr LONG LINEERR_BADDEVICEID = static_cast<LONG>(0x80000002);
constexpr LONG LINEERR_INCOMPATIBLEAPIVERSION = static_cast<LONG>(0x8000000C);
constexpr LONG LINEERR_INCOMPATIBLEEXTVERSION = static_cast<LONG>(0x8000000D);
constexpr LONG LINEERR_INVALAPPHANDLE = static_cast<LONG>(0x80000015);
constexpr LONG LINEERR_INVALLINEHANDLE = static_cast<LONG>(0x8000002B);
constexpr LONG LINEERR_INVALPARAM = static_cast<LONG>(0x80000032);
constexpr LONG LINEERR_INVALPOINTER = static_cast<LONG>(0x80000035);
constexpr LONG LINEERR_NODEVICE = static_cast<LONG>(0x80000040);
constexpr LONG LINEERR_NOMEM = static_cast<LONG>(0x80000044);
constexpr LONG LINEERR_OPERATIONFAILED = static_cast<LONG>(0x80000048);
constexpr LONG LINEERR_OPERATIONUNAVAIL = static_cast<LONG>(0x80000049);
constexpr LONG LINEERR_STRUCTURETOOSMALL = static_cast<LONG>(0x8000004D);

constexpr DWORD LINEINITIALIZEEXOPTION_USEHIDDENWINDOW = 0x00000001;
constexpr DWORD LINEINITIALIZEEXOPTION_USEEVENT = 0x00000002;
constexpr DWORD LINEINITIALIZEEXOPTION_USECOMPLETIONPORT = 0x00000003;

constexpr DWORD LINECALLPRIVILEGE_NONE = 0x00000001;
constexpr DWORD LINECALLPRIVILEGE_MONITOR = 0x00000002;
constexpr DWORD LINECALLPRIVILEGE_OWNER = 0x00000004;
constexpr DWORD LINEMEDIAMODE_INTERACTIVEVOICE = 0x00000004;
constexpr DWORD LINEMEDIAMODE_DATAMODEM = 0x00000010;

constexpr DWORD STRINGFORMAT_UNICODE = 0x00000003;

// Records of variable size: dwTotalSize is set by the caller; the call reports in dwNeededSize
// how much the whole answer takes and in dwUsedSize how much it wrote.
// The event handle is a 32-bit value on the handheld; no event is ever signalled here.
struct LINEINITIALIZEEXPARAMS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwOptions;
  DWORD hEvent;
  DWORD dwCompletionKey;
};
static_assert(sizeof(LINEINITIALIZEEXPARAMS) == 24);

struct LINEEXTENSIONID {
  DWORD dwExtensionID0;
  DWORD dwExtensionID1;
  DWORD dwExtensionID2;
  DWORD dwExtensionID3;
};

// The device capabilities of API version 2.0 and later; the line name follows the fixed part
// at dwLineNameOffset (bytes from the record's start), dwLineNameSize bytes with terminator.
struct LINEDEVCAPS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwProviderInfoSize;
  DWORD dwProviderInfoOffset;
  DWORD dwSwitchInfoSize;
  DWORD dwSwitchInfoOffset;
  DWORD dwPermanentLineID;
  DWORD dwLineNameSize;
  DWORD dwLineNameOffset;
  DWORD dwStringFormat;
  DWORD dwAddressModes;
  DWORD dwNumAddresses;
  DWORD dwBearerModes;
  DWORD dwMaxRate;
  DWORD dwMediaModes;
  DWORD dwReserved[57];  // tone, digit, dial, terminal and device-specific capabilities: unused
};
static_assert(sizeof(LINEDEVCAPS) == 292);

struct LINEDEVSTATUS {
  DWORD dwTotalSize;
  DWORD dwNeededSize;
  DWORD dwUsedSize;
  DWORD dwNumOpens;
  DWORD dwOpenMediaModes;
  DWORD dwNumActiveCalls;
  DWORD dwNumOnHoldCalls;
  DWORD dwNumOnHoldPendCalls;
  DWORD dwLineFeatures;
  DWORD dwNumCallCompletions;
  DWORD dwRingMode;
  DWORD dwSignalLevel;  // 0..0xFFFF
  DWORD dwBatteryLevel;
  DWORD dwRoamMode;
  DWORD dwDevStatusFlags;
  DWORD dwTerminalModesSize;
  DWORD dwTerminalModesOffset;
  DWORD dwDevSpecificSize;
  DWORD dwDevSpecificOffset;
  DWORD dwAvailableMediaModes;
  DWORD dwAppInfoSize;
  DWORD dwAppInfoOffset;
};
static_assert(sizeof(LINEDEVSTATUS) == 88);

// The cellular radio's current network operator; the long name starts at byte offset 12.
constexpr int MAX_LENGTH_OPERATOR_LONG_NAME = 32;
constexpr int MAX_LENGTH_OPERATOR_SHORT_NAME = 16;
constexpr int MAX_LENGTH_OPERATOR_NUMERIC = 16;
constexpr DWORD LINEOPFORMAT_ALPHASHORT = 0x00000001;
constexpr DWORD LINEOPFORMAT_ALPHALONG = 0x00000002;
constexpr DWORD LINEOPFORMAT_NUMERIC = 0x00000004;
struct LINEOPERATOR {
  DWORD dwIndex;
  DWORD dwValidFields;
  DWORD dwStatus;
  WCHAR lpszLongName[MAX_LENGTH_OPERATOR_LONG_NAME];
  WCHAR lpszShortName[MAX_LENGTH_OPERATOR_SHORT_NAME];
  WCHAR lpszNumName[MAX_LENGTH_OPERATOR_NUMERIC];
};
static_assert(offsetof(LINEOPERATOR, lpszLongName) == 12);

struct LINECALLPARAMS;
using LINECALLBACK = void (*)(DWORD device, DWORD message, ULONG_PTR instance, ULONG_PTR param1, ULONG_PTR param2,
                              ULONG_PTR param3);

LONG lineInitializeEx(LPHLINEAPP lineApp, HINSTANCE instance, LINECALLBACK callback, LPCWSTR appName, LPDWORD numDevs,
                      LPDWORD apiVersion, LINEINITIALIZEEXPARAMS* params);
LONG lineShutdown(HLINEAPP lineApp);
LONG lineNegotiateAPIVersion(HLINEAPP lineApp, DWORD deviceId, DWORD apiLowVersion, DWORD apiHighVersion,
                             LPDWORD apiVersion, LINEEXTENSIONID* extensionId);
LONG lineNegotiateExtVersion(HLINEAPP lineApp, DWORD deviceId, DWORD apiVersion, DWORD extLowVersion,
                             DWORD extHighVersion, LPDWORD extVersion);
LONG lineGetDevCaps(HLINEAPP lineApp, DWORD deviceId, DWORD apiVersion, DWORD extVersion, LINEDEVCAPS* caps);
LONG lineOpen(HLINEAPP lineApp, DWORD deviceId, LPHLINE line, DWORD apiVersion, DWORD extVersion,
              ULONG_PTR callbackInstance, DWORD privileges, DWORD mediaModes, const LINECALLPARAMS* callParams);
LONG lineClose(HLINE line);
LONG lineGetLineDevStatus(HLINE line, LINEDEVSTATUS* status);
// The operator the modem is registered with (ModemManager's 3GPP operator name as long name).
LONG lineGetCurrentOperator(HLINE line, LINEOPERATOR* op);
