#pragma once
// Where the store lives: the `store` key of config.ini, else $PELMORA_STORE, else
// $XDG_DATA_HOME/pelmora/ (default ~/.local/share/pelmora/).

#include <string>

// Takes the value of the configuration key `store` (an absolute path or "~/..."); an empty or
// relative value is ignored. Called once at start-up, before the first session.
void SetStoreRootSetting(const std::string& value);
// Whether a usable root was set through SetStoreRootSetting (a command-line choice wins over
// the configuration key).
bool HasStoreRootSetting();

struct StoreRootChoice {
  std::string path;        // absolute, without a trailing '/'; empty when none can be found
  bool isDefault = false;  // the XDG default, which the store may create
};

StoreRootChoice ResolveStoreRoot();

// Why the chosen root cannot be used, in one line ("the store /x cannot be opened: No such
// file or directory"); empty when it can, or when it is the default, which is made on first use.
std::string StoreRootProblem(const StoreRootChoice& choice);
