#pragma once
// Where the program and the reminder service keep what they write for themselves (the sync log,
// the reminders shown): $XDG_STATE_HOME/pelmora/, by default ~/.local/state/pelmora/.

#include <string>

// With a trailing '/'; empty when neither $XDG_STATE_HOME nor $HOME is an absolute path.
std::string ProgramStateDirectory();
