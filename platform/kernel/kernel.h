#pragma once
// Kernel services the program calls: last error, file handles, threads and waits, and the
// wide-character C-library helpers for WCHAR (char16_t) text.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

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

constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Last-error codes the kernel sets besides those of types.h.
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;  // not used: files get the process's default permissions
  BOOL bInheritHandle;          // false (or no record): the descriptor is closed on exec
};
struct OVERLAPPED;  // asynchronous I/O is not supported: a non-null record fails the call

// Paths are UTF-16 and use '/' as the separator. Share modes are accepted but not enforced
// (POSIX has no mandatory sharing). Directories are refused with ERROR_ACCESS_DENIED.
// CREATE_ALWAYS and OPEN_ALWAYS set ERROR_ALREADY_EXISTS when the file existed, else 0.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, OVERLAPPED* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL SetEndOfFile(HANDLE file);
BOOL CloseHandle(HANDLE object);  // files and threads

// ---- threads ----
// CreateThread's flags must be 0 (no suspended start). A thread handle becomes signalled when
// the start routine returns; CloseHandle releases the handle and leaves the thread running.
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId);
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
// wsprintfW grammar: %s (WCHAR*, null prints "(null)"), %c, %d, %i, %u, %x, %X, %%, flags '-' and
// '0', width, .precision, size prefixes l and h (both 32 bits here); at most 1024 units written
// including the terminator. Returns units written without the terminator.
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);

// ---- UTF-8 <-> UTF-16 at the edges (file names, libraries) ----
// Invalid UTF-8 (and lone surrogates in UTF-16) become U+FFFD, one per maximal invalid subpart.
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);
// Converts into out[0..capacity) without a terminator and returns the units written. A
// character whose units do not all fit ends the conversion. Never writes more units than the
// input has bytes.
size_t Utf8ToWideBuffer(std::string_view text, WCHAR* out, size_t capacity);
