#pragma once
// Kernel services the program calls: last error, file handles, threads and waits, and the
// wide-character C-library helpers for WCHAR (char16_t) text.

#include <cstdarg>

#include "platform/types.h"

// ---- last error (per thread) ----
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- file handles ----
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// Paths are UTF-16 and use '/' as the separator.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD creation,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, OVERLAPPED* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL SetEndOfFile(HANDLE file);
BOOL CloseHandle(HANDLE object);  // files and threads
BOOL DeleteFileW(LPCWSTR path);

// ---- threads ----
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD GetCurrentThreadId();

// ---- WCHAR text helpers ----
int lstrlenW(LPCWSTR text);  // 0 for null
LPWSTR lstrcpyW(LPWSTR dest, LPCWSTR source);
LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR source, int maxCount);  // always terminates
LPWSTR lstrcatW(LPWSTR dest, LPCWSTR source);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int _wcsicmp(const WCHAR* a, const WCHAR* b);  // simple case folding of the Basic Latin and Latin-1 letters
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
WCHAR towupper16(WCHAR c);
WCHAR towlower16(WCHAR c);
// wsprintfW grammar: %s (WCHAR*), %c, %d, %i, %u, %x, %X, %%, flags '-' and '0', width; at most
// 1024 units written including the terminator. Returns units written without the terminator.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
