/*
 * Answers a power query by reading sysfs attribute files afresh on each call, with no state kept
 * between calls. One pass over the sorted supply folders picks a single battery and combines the
 * online state of the other supplies; the result is then turned into line status, percentage and
 * flags. Unreadable attributes are passed over rather than reported as errors.
 */
#include "platform/device/power.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, without the newline; empty when unreadable.
std::string ReadAttribute(const fs::path& dir, const char* name) {
  std::ifstream in(dir / name);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The whole text must be a decimal number: "87" gives 87, while "87%" or an empty attribute
// returns false and leaves `value` untouched.
bool ReadInt(const fs::path& dir, const char* name, long* value) {
  std::string text = ReadAttribute(dir, name);
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0') return false;
  *value = v;
  return true;
}

fs::path SupplyRoot() {
  const char* root = std::getenv("POWER_SUPPLY_ROOT");
  return (root && *root) ? fs::path(root) : fs::path("/sys/class/power_supply");
}

}  // namespace

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL /*update*/) {
  if (!status) return FALSE;
  *status = SYSTEM_POWER_STATUS_EX{};
  status->BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
  status->BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  status->BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
  status->BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;

  // Sorted so that "the first battery" does not depend on directory order.
  std::vector<fs::path> supplies;
  // With the error code a missing folder gives an empty range instead of an exception, which ends
  // in the no-battery answer below.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(SupplyRoot(), error)) supplies.push_back(entry.path());
  std::sort(supplies.begin(), supplies.end());

  bool mainsKnown = false;
  bool mainsOnline = false;
  bool haveBattery = false;
  long percent = 0;
  std::string batteryState;
  for (const fs::path& supply : supplies) {
    std::string type = ReadAttribute(supply, "type");
    if (type == "Battery") {
      // Batteries of attached devices (mice, headsets) report scope "Device".
      if (haveBattery || ReadAttribute(supply, "scope") == "Device") continue;
      long capacity = 0;
      // Skipped before haveBattery is set, so a battery without a readable capacity leaves its
      // place to the next one.
      if (!ReadInt(supply, "capacity", &capacity)) continue;
      haveBattery = true;
      percent = std::clamp(capacity, 0L, 100L);
      batteryState = ReadAttribute(supply, "status");
    } else if (!type.empty()) {
      long online = 0;
      if (ReadInt(supply, "online", &online)) {
        // mainsKnown stays false when no supply has a readable online attribute; one online supply
        // is enough for mains power.
        mainsKnown = true;
        mainsOnline = mainsOnline || online != 0;
      }
    }
  }

  if (!haveBattery) {
    status->ACLineStatus = AC_LINE_ONLINE;
    status->BatteryFlag = BATTERY_FLAG_NO_BATTERY;
    status->BatteryLifePercent = 100;
    return TRUE;
  }
  status->BatteryLifePercent = static_cast<BYTE>(percent);
  bool charging = batteryState == "Charging";
  // Mains supplies outrank the battery's own state, which decides only when none could be read; a
  // state such as "Not charging" then gives unknown.
  if (mainsKnown)
    status->ACLineStatus = mainsOnline ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
  else if (batteryState == "Discharging")
    status->ACLineStatus = AC_LINE_OFFLINE;
  else
    status->ACLineStatus = (charging || batteryState == "Full") ? AC_LINE_ONLINE : AC_LINE_UNKNOWN;
  // High above two thirds, low below one third, critical below 5 percent.
  BYTE flag = percent > 66 ? BATTERY_FLAG_HIGH : 0;
  // Later tests overwrite earlier ones: 3 percent passes through low to critical, 50 stays 0, and
  // 80 while charging ends as 0x01 | 0x08 = 0x09.
  if (percent < 33) flag = BATTERY_FLAG_LOW;
  if (percent < 5) flag = BATTERY_FLAG_CRITICAL;
  if (charging) flag |= BATTERY_FLAG_CHARGING;
  status->BatteryFlag = flag;
  return TRUE;
}
