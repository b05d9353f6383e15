/*
 * Checks what GetSystemPowerStatusEx reports for different sets of power supplies, using folders
 * of small text files in place of the machine's own. The fixture points POWER_SUPPLY_ROOT at a
 * temporary folder, and Write turns a nested map into one folder per supply with one file per
 * attribute. The table test rebuilds that tree for each case before it asks for the status. The
 * other test covers a root that doesn't exist and a null result pointer.
 */
#include "platform/device/power.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A fake power supply class folder: supply name -> attribute -> value.
using Supplies = std::map<std::string, std::map<std::string, std::string>>;

class PowerTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("POWER_SUPPLY_ROOT", root.c_str(), 1); }
  // The variable belongs to the whole process, so it is removed before other tests can read it.
  void TearDown() override { ::unsetenv("POWER_SUPPLY_ROOT"); }
  void Write(const Supplies& supplies) {
    for (const auto& [name, attributes] : supplies) {
      fs::create_directories(root / name);
      // Each value ends in a newline, so the reader has to cope with "50\n". The temporary stream
      // closes at the end of the statement, so the file is complete before the status is read.
      for (const auto& [key, value] : attributes) std::ofstream(root / name / key) << value << "\n";
    }
  }
  TempDir dir;
  // Must stay below dir: members are initialised in declaration order, and this one is read from
  // dir.
  const fs::path root = dir.Root();
};

TEST_F(PowerTest, ReadsTheSystemBattery) {
  struct Case {
    const char* what;
    Supplies supplies;
    BYTE percent;
    BYTE acLine;
    BYTE flag;
  };
  // Among these cases 0 percent is critical, 20 is low, 40 to 60 set no level flag, and 77 and
  // above are high. A mains entry decides the line status; without one, a charging battery means
  // online and otherwise it is unknown.
  const Case cases[] = {
      {"no supplies at all", {}, 100, AC_LINE_ONLINE, BATTERY_FLAG_NO_BATTERY},
      {"mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, 100, AC_LINE_ONLINE, BATTERY_FLAG_NO_BATTERY},
      {"discharging on battery",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"BAT0", {{"type", "Battery"}, {"capacity", "50"}, {"status", "Discharging"}}}},
       50,
       AC_LINE_OFFLINE,
       0},
      {"charging, no mains entry",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "20"}, {"status", "Charging"}}}},
       20,
       AC_LINE_ONLINE,
       BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING},
      {"empty battery",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "0"}}}},
       0,
       AC_LINE_UNKNOWN,
       BATTERY_FLAG_CRITICAL},
      {"full battery on mains",
       {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"capacity", "100"}}}},
       100,
       AC_LINE_ONLINE,
       BATTERY_FLAG_HIGH},
      {"a mouse's battery is not the system's",
       {{"hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}},
        {"BAT1", {{"type", "Battery"}, {"capacity", "77"}}}},
       77,
       AC_LINE_UNKNOWN,
       BATTERY_FLAG_HIGH},
      {"first battery by name wins",
       {{"BAT1", {{"type", "Battery"}, {"capacity", "30"}}}, {"BAT0", {{"type", "Battery"}, {"capacity", "60"}}}},
       60,
       AC_LINE_UNKNOWN,
       0},
      {"unreadable capacity is skipped",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "n/a"}}}, {"BAT1", {{"type", "Battery"}, {"capacity", "40"}}}},
       40,
       AC_LINE_UNKNOWN,
       0},
      {"out-of-range capacity is clamped",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "140"}}}},
       100,
       AC_LINE_UNKNOWN,
       BATTERY_FLAG_HIGH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Leftovers would change later results: BAT0 at 100 from the full battery case would win over
    // BAT1 at 77 in the next one. The root is made again so that the case without supplies sees an
    // empty folder, not an absent one.
    fs::remove_all(root);
    fs::create_directories(root);
    Write(c.supplies);
    SYSTEM_POWER_STATUS_EX status{};
    ASSERT_TRUE(GetSystemPowerStatusEx(&status, TRUE));
    EXPECT_EQ(status.BatteryLifePercent, c.percent);
    EXPECT_EQ(status.ACLineStatus, c.acLine);
    EXPECT_EQ(status.BatteryFlag, c.flag);
  }
}

// The path replaces the one from SetUp, and TearDown still clears it.
TEST_F(PowerTest, MissingFolderMeansMainsAndNullIsRefused) {
  ::setenv("POWER_SUPPLY_ROOT", (root / "absent").c_str(), 1);
  SYSTEM_POWER_STATUS_EX status{};
  ASSERT_TRUE(GetSystemPowerStatusEx(&status, TRUE));
  EXPECT_EQ(status.BatteryLifePercent, 100);
  EXPECT_FALSE(GetSystemPowerStatusEx(nullptr, TRUE));
}

}  // namespace
