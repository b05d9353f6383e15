// Where the settings files are found.

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "base/ModuleDirectory.h"

namespace {

std::string WithSlash(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

bool HoldsConfig(const std::string& directory) {
  struct stat info{};
  return stat((directory + "config.ini").c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

std::string ModuleDirectoryFor(const std::string& executablePath) {
  ModuleDirectoryInputs inputs;
  inputs.pelmoraHome = std::getenv("PELMORA_HOME");
  inputs.xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
  inputs.home = std::getenv("HOME");
  inputs.executablePath = executablePath;
  inputs.dataDirectory = PELMORA_DATADIR;
  return FindModuleDirectory(inputs);
}
