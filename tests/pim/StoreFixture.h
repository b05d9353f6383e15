#pragma once
// A private store root per test, filled from tests/pim/data, with the zone and the process-wide
// store state set so that every test starts as a fresh process would.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pim/PimSession.h"
#include "pim/store/StoreRoot.h"
#include "pim/store/VdirStore.h"
#include "platform/kernel/kernel.h"
#include "tests/support/TempDir.h"

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetZone("Europe/Berlin");
    ASSERT_FALSE(dir.Root().empty());
    root = dir.MakeFolder("store");
    cache = dir.Path("cache");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    SetStoreRootSetting(root);
    ResetStoreCacheForTesting();
  }

  void TearDown() override {
    SetStoreRootSetting("");
    ResetStoreCacheForTesting();
  }

  static void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

  static std::string DataDir() {
    const char* source = std::getenv("PELMORA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/pim/data";
  }

  // Copies tests/pim/data/<folder> into the root as collection <as> (default: the same name).
  void AddCollection(const std::string& folder, const std::string& as = "") {
    const std::filesystem::path target = root + "/" + (as.empty() ? folder : as);
    std::filesystem::create_directories(target);
    for (const auto& entry : std::filesystem::directory_iterator(DataDir() + "/" + folder)) {
      std::filesystem::copy_file(entry.path(), target / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::permissions(target / entry.path().filename(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Replaces the first `from` in text; fails the test when there is none.
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }

  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // Changes a file in place as another program would: its first `from` becomes `to`.
  static void EditFile(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = ReadText(path);
    Replace(text, from, to);
    WriteText(path, text);
  }

  // The .ics files of a collection.
  std::vector<std::string> ItemFiles(const std::string& collection) const {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/" + collection, error)) {
      if (entry.path().extension() == ".ics") {
        files.push_back(entry.path().string());
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  TempDir dir;
  std::string root;   // the store, inside dir
  std::string cache;  // $XDG_CACHE_HOME, inside dir
};

inline std::string Utf8(const CWideString& text) {
  return WideToUtf8(std::u16string_view(text.GetText(), static_cast<size_t>(text.GetLength())));
}

inline std::string DateText(const SYSTEMTIME& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  return text;
}

inline std::string TimeText(const SYSTEMTIME& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  return text;
}

// "start -> end kN [all-day] subject", one line per record: what a test compares.
inline std::vector<std::string> Describe(const AppointmentList& list) {
  std::vector<std::string> lines;
  for (const AppointmentRecord& r : list) {
    lines.push_back(TimeText(r.start) + " -> " + TimeText(r.end) + " k" + std::to_string(r.recurrence) +
                    (r.allDay ? " all-day " : " ") + Utf8(r.subject));
  }
  return lines;
}

inline std::vector<std::string> Describe(const TaskList& list) {
  std::vector<std::string> lines;
  for (const TaskRecord& r : list) {
    lines.push_back(DateText(r.start) + " due " + DateText(r.due) + " k" + std::to_string(r.recurrence) +
                    (r.complete ? " done " : " open ") + Utf8(r.subject));
  }
  return lines;
}
