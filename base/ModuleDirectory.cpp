// Where the settings files are found.

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/ModuleDirectory.h"

namespace {

std::string WithSlash(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

bool Holds(const std::string& directory, const char* name) {
  struct stat info {};
  return stat((directory + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folders the program's files may sit in, in the order they are looked at: $PELMORA_HOME,
// $XDG_CONFIG_HOME/pelmora/, the executable's folder, ../share/pelmora/ beside it, the installed
// data folder.
std::vector<std::string> ProgramDirectories(const ModuleDirectoryInputs& inputs) {
  std::vector<std::string> directories;
  if (inputs.pelmoraHome && *inputs.pelmoraHome) directories.push_back(WithSlash(inputs.pelmoraHome));
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
  if (inputs.xdgConfigHome && inputs.xdgConfigHome[0] == '/') {
    directories.push_back(WithSlash(inputs.xdgConfigHome) + "pelmora/");
  } else if (inputs.home && *inputs.home) {
    directories.push_back(WithSlash(inputs.home) + ".config/pelmora/");
  }
  if (const size_t slash = inputs.executablePath.rfind('/'); slash != std::string::npos) {
    const std::string directory = inputs.executablePath.substr(0, slash + 1);
    directories.push_back(directory);
    // An installation moved from the prefix it was built for keeps bin/ beside share/.
    directories.push_back(directory + "../share/pelmora/");
  }
  if (!inputs.dataDirectory.empty()) directories.push_back(WithSlash(inputs.dataDirectory));
  return directories;
}

}  // namespace

std::string FindModuleDirectory(const ModuleDirectoryInputs& inputs) {
  if (inputs.pelmoraHome && *inputs.pelmoraHome) return WithSlash(inputs.pelmoraHome);
  for (const std::string& directory : ProgramDirectories(inputs))
    if (Holds(directory, "config.ini")) return directory;
  return WithSlash(inputs.dataDirectory);
}

std::string FindProgramFile(const ModuleDirectoryInputs& inputs, const char* name) {
  for (const std::string& directory : ProgramDirectories(inputs))
    if (Holds(directory, name)) return directory + name;
  return {};
}

std::string FindSettingsFile(const std::string& directory, const ModuleDirectoryInputs& inputs, const char* name) {
  if (!name || !*name) return {};
  if (Holds(WithSlash(directory), name)) return WithSlash(directory) + name;
  return FindProgramFile(inputs, name);
}

ModuleDirectoryInputs ModuleDirectoryInputsFor(const std::string& executablePath) {
  ModuleDirectoryInputs inputs;
  inputs.pelmoraHome = std::getenv("PELMORA_HOME");
  inputs.xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
  inputs.home = std::getenv("HOME");
  inputs.executablePath = executablePath;
  inputs.dataDirectory = PELMORA_DATADIR;
  return inputs;
}

std::string ModuleDirectoryFor(const std::string& executablePath) {
  return FindModuleDirectory(ModuleDirectoryInputsFor(executablePath));
}
