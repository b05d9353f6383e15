#include "app/ModuleDirectory.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/win32.h"

namespace {

std::string WithSlash(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

bool HoldsConfig(const std::string& directory) {
  struct stat info{};
  return stat((directory + "config.ini").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The running executable; empty when the system does not tell or the path is cut.
std::string ExecutablePath() {
  WCHAR path[4096];
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  if (length == 0 || length >= 4096) return {};
  return WideToUtf8(std::u16string_view(path, length));
}

}  // namespace

std::string FindModuleDirectory(const ModuleDirectoryInputs& inputs) {
  if (inputs.pelmoraHome && *inputs.pelmoraHome) return WithSlash(inputs.pelmoraHome);

  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
  std::string config;
  if (inputs.xdgConfigHome && inputs.xdgConfigHome[0] == '/') {
    config = WithSlash(inputs.xdgConfigHome);
  } else if (inputs.home && *inputs.home) {
    config = WithSlash(inputs.home) + ".config/";
  }
  if (!config.empty() && HoldsConfig(config + "pelmora/")) return config + "pelmora/";

  if (const size_t slash = inputs.executablePath.rfind('/'); slash != std::string::npos) {
    const std::string directory = inputs.executablePath.substr(0, slash + 1);
    if (HoldsConfig(directory)) return directory;
    // An installation moved from the prefix it was built for keeps bin/ beside share/.
    const std::string installed = directory + "../share/pelmora/";
    if (HoldsConfig(installed)) return installed;
  }
  return WithSlash(inputs.dataDirectory);
}

std::string GetModuleDirectory() {
  ModuleDirectoryInputs inputs;
  inputs.pelmoraHome = std::getenv("PELMORA_HOME");
  inputs.xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
  inputs.home = std::getenv("HOME");
  inputs.executablePath = ExecutablePath();
  inputs.dataDirectory = PELMORA_DATADIR;
  return FindModuleDirectory(inputs);
}
