#include "base/StateDirectory.h"

#include <cstdlib>

std::string ProgramStateDirectory() {
  // A relative value is no place at all: the variables' own rule.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    return std::string(state) + "/pelmora/";
  }
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    return std::string(home) + "/.local/state/pelmora/";
  }
  return "";
}
