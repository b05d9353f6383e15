// Start and stop of the window system, time, the module, cursors.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/gdi/window_target.h"
#include "platform/kernel/kernel.h"
#include "platform/wm/EditControl.h"
#include "platform/wm/WmInternal.h"

using namespace wm;

namespace {
// The drawing layer reads the screen's size from here: the window system's screen is the one.
SIZE ScreenSizeOfWindowSystem() { return SIZE{S().screen.width, S().screen.height}; }
}  // namespace

bool PlatformStart(BackendKind kind, int width, int height, std::string* error) {
  State& s = S();
  if (s.running) {
    if (error) *error = "the platform is already running";
    return false;
  }
  // If either side is zero or negative both are replaced, so 320 x 0 starts as 480 x 800 and not
  // as 320 x 800.
  if (width <= 0 || height <= 0) {
    width = 480;
    height = 800;
  }
  const BackendOps* ops = kind == BackendKind::sdl ? SdlBackend() : HeadlessBackend();
  // The backend opens before any state is written, so after a failure running is still false and
  // PlatformStart can be called again.
  if (!ops->open(width, height, WideToUtf8(PlatformGetIdentity().windowTitle), error)) return false;
  SetCurrentBackend(ops);
  s.backend = ops;
  s.kind = kind;
  s.running = true;
  s.uiThread = GetCurrentThreadId();
  SetUiThread(s.uiThread);
  GdiSetScreenSizeQuery(ScreenSizeOfWindowSystem);
  // The backend may report a size other than the requested one. Each side that it reports as zero
  // falls back to the request on its own.
  int w = 0, h = 0;
  ops->pixelSize(&w, &h);
  ResizeScreen(w > 0 ? w : width, h > 0 ? h : height);
  RegisterEditClass();
  return true;
}

void PlatformStop() {
  State& s = S();
  if (!s.running) return;
  s.modalStack.clear();
  // Destroying windows runs the program's WM_DESTROY handlers, so it happens while the backend,
  // the UI thread id and the state are still in place.
  DestroyAllWindows();
  WithdrawInstance();
  for (auto& [dc, rec] : s.dcs) GdiDeletePlaneDC(dc);  // never released by their users
  s.dcs.clear();
  {
    // The post queue lives outside State and is filled from any thread, so the reset of State
    // below would not empty it.
    std::lock_guard lock(PostMutex());
    PostQueue().clear();
  }
  const BackendOps* ops = s.backend;
  SetUiThread(0);
  GdiSetScreenSizeQuery(nullptr);
  SetCurrentBackend(nullptr);
  ops->close();
  // The reset also forgets the registered classes and the atom counter, so window classes must be
  // registered again after the next start.
  s = State{};
  ResetKeyState();
}

bool PlatformRunning() { return S().running; }
BackendKind PlatformBackend() { return S().kind; }

// The 64-bit clock is cut to 32 bits: after 4294967295 ms, about 49.7 days, the value starts again
// at 0. Unsigned differences stay right across that point.
DWORD GetTickCount() { return static_cast<DWORD>(Now()); }

void Sleep(DWORD milliseconds) {
  const BackendOps* backend = CurrentBackend();
  if (backend)
    backend->sleep(milliseconds, OnUiThread());
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace wm {
// std::tm counts years from 1900 and months from 0, so tm_year 110 and tm_mon 0 become 2010 and 1.
void FillSystemTime(const std::tm& t, int milliseconds, SYSTEMTIME* out) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(milliseconds);
}
}  // namespace wm

void GetLocalTime(SYSTEMTIME* out) {
  if (!out) return;
  State& s = S();
  std::tm t{};
  if (s.running && s.hasLocalTime) {
    // A naive calendar time moved on by the virtual clock (UTC arithmetic, no zone).
    int64_t ms = s.localTimeBase + static_cast<int64_t>(Now() - s.localTimeSetAt);
    // With localTimeBase 5000, localTimeSetAt 200 and Now() at 1950, ms is 6750: 6 seconds go to
    // gmtime_r and 750 remain as milliseconds.
    time_t seconds = static_cast<time_t>(ms / 1000);
    gmtime_r(&seconds, &t);
    FillSystemTime(t, static_cast<int>(ms % 1000), out);
    return;
  }
  auto now = std::chrono::system_clock::now();
  time_t seconds = std::chrono::system_clock::to_time_t(now);
  int ms =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  localtime_r(&seconds, &t);
  FillSystemTime(t, ms, out);
}

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName) return nullptr;
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00400000));
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  char path[4096];
  // readlink writes no terminating null, so the length n alone marks the end of the path.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  std::u16string wide = Utf8ToWide(std::string_view(path, static_cast<size_t>(n)));
  // size includes the terminating null. A path of 10 units needs size 11; with size 10 the caller
  // gets 9 units and a null, and the return value 10.
  if (wide.size() >= size) {
    std::copy_n(wide.data(), size - 1, buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  return static_cast<DWORD>(wide.size());
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (id != 32512 && id != 32514) return nullptr;
  // The handle is only a number with the id in its low bits: 32512 is 0x7F00, which gives
  // 0x7C007F00.
  return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7C000000) | id);
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = S().cursor;
  S().cursor = cursor;
  return old;
}

int ShowCursor(BOOL show) {
  State& s = S();
  s.cursorCount += show ? 1 : -1;
  return s.cursorCount;
}
