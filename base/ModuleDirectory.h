#pragma once
// Where the settings files are found: the program and the reminder service read the same
// config.ini.

#include <string>

// What the choice looks at, so that it can be tested.
struct ModuleDirectoryInputs {
  const char* pelmoraHome = nullptr;    // $PELMORA_HOME
  const char* xdgConfigHome = nullptr;  // $XDG_CONFIG_HOME
  const char* home = nullptr;           // $HOME
  std::string executablePath;           // empty when unknown
  std::string dataDirectory;            // the installed data directory
};
// The directory that holds config.ini, the skin, the language file and the pictures, with a
// trailing '/': $PELMORA_HOME when set; else $XDG_CONFIG_HOME/pelmora/ (default
// ~/.config/pelmora/), then the executable's directory, then ../share/pelmora/ beside it, when
// one holds config.ini; else the installed data directory.
std::string FindModuleDirectory(const ModuleDirectoryInputs& inputs);
// The path of the first file called `name` in $PELMORA_HOME, $XDG_CONFIG_HOME/pelmora/, the
// executable's directory, ../share/pelmora/ beside it and the installed data directory; empty
// when none holds one.
std::string FindProgramFile(const ModuleDirectoryInputs& inputs, const char* name);
// The path of the settings file `name` that config.ini in `directory` names: directory + name
// when that is a file, else FindProgramFile's, so that a config.ini copied alone into the user's
// folder still finds the shipped skin, language and pictures. Empty when none holds it.
std::string FindSettingsFile(const std::string& directory, const ModuleDirectoryInputs& inputs, const char* name);
// The inputs for a program at executablePath (empty when unknown), from the environment.
ModuleDirectoryInputs ModuleDirectoryInputsFor(const std::string& executablePath);
// The choice for a program at executablePath (empty when unknown), from the environment.
std::string ModuleDirectoryFor(const std::string& executablePath);
