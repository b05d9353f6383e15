// Where the settings files are found, for the running program.

#include <string>

#include "app/Settings.h"
#include "platform/win32.h"

namespace {

// The running executable; empty when the system does not tell or the path is cut.
std::string ExecutablePath() {
  WCHAR path[4096];
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  if (length == 0 || length >= 4096) return {};
  return WideToUtf8(std::u16string_view(path, length));
}

}  // namespace

std::string GetModuleDirectory() { return ModuleDirectoryFor(ExecutablePath()); }
