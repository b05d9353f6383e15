#include "app/ModuleDirectory.h"

#include <string>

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

ModuleDirectoryInputs CurrentModuleDirectoryInputs() { return ModuleDirectoryInputsFor(ExecutablePath()); }

std::string GetModuleDirectory() { return FindModuleDirectory(CurrentModuleDirectoryInputs()); }
