#pragma once
// Where the running program's settings files are found (the choice itself is in
// base/ModuleDirectory.h, shared with the reminder service).

#include <string>

#include "base/ModuleDirectory.h"

// The directory that holds config.ini, the skin, the language file and the pictures, with a
// trailing '/', for the running executable.
std::string GetModuleDirectory();
// The module directory's inputs of the running executable: its environment and path.
ModuleDirectoryInputs CurrentModuleDirectoryInputs();
