/*
 * Picks the store's folder from the setting, the environment or a default, and words why a pick is
 * unusable. Named roots pass through one normaliser, which turns an unusable value into an empty
 * string, so that resolving moves on to the next source. The setting is the only shared state,
 * guarded by a mutex.
 */
#include "pim/store/StoreRoot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex gMutex;
std::string gSetting;

std::string Home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// Absolute form of an absolute or "~/" path; empty for anything else.
std::string Expand(const std::string& value) {
  std::string path;
  if (value == "~" || value.rfind("~/", 0) == 0) {
    const std::string home = Home();
    if (home.empty()) {
      return "";
    }
    // Only the '~' is dropped: with HOME=/home/u, "~/cal/" becomes "/home/u/cal/", and the loop
    // below trims the last slash.
    path = home + value.substr(1);
  } else if (!value.empty() && value[0] == '/') {
    path = value;
  } else {
    return "";
  }
  // Stopping at one character keeps "/" itself intact.
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

void SetStoreRootSetting(const std::string& value) {
  std::lock_guard lock(gMutex);
  // An unusable value also clears a setting made earlier.
  gSetting = Expand(value);
}

bool HasStoreRootSetting() {
  std::lock_guard lock(gMutex);
  return !gSetting.empty();
}

StoreRootChoice ResolveStoreRoot() {
  {
    std::lock_guard lock(gMutex);
    if (!gSetting.empty()) {
      return {gSetting, false};
    }
  }
  if (const char* env = std::getenv("PELMORA_STORE")) {
    const std::string path = Expand(env);
    if (!path.empty()) {
      return {path, false};
    }
  }
  std::string data;
  // A relative XDG_DATA_HOME is passed over in favour of HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data = xdg;
  } else if (const std::string home = Home(); !home.empty()) {
    data = home + "/.local/share";
  } else {
    return {};
  }
  while (data.size() > 1 && data.back() == '/') {
    data.pop_back();
  }
  return {data + "/pelmora", true};
}

std::string StoreRootProblem(const StoreRootChoice& choice) {
  if (choice.path.empty()) return "no store folder is set and HOME is not set";
  if (choice.isDefault) return "";
  struct stat st {};
  if (stat(choice.path.c_str(), &st) != 0)
    return "the store " + choice.path + " cannot be opened: " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "the store " + choice.path + " is not a folder";
  // Listing the folder needs read permission; reaching files inside it needs search permission.
  if (access(choice.path.c_str(), R_OK | X_OK) != 0)
    return "the store " + choice.path + " cannot be read: " + std::strerror(errno);
  return "";
}
