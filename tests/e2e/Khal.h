#pragma once
// khal, the command-line calendar, reading a vdir collection the program wrote.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/Child.h"

namespace pelmora::e2e {

// khal's list of the events of `day` (YYYY-MM-DD) in the collection `calendar`, each line in
// `format`, dates as YYYY-MM-DD and times as HH:MM in Europe/Berlin; its configuration and
// database go into `scratch`. Empty lines are left out. khal is a Python program, which refuses
// a locale the C library lacks: `env` should name one it has.
inline std::vector<std::string> KhalList(const std::filesystem::path& calendar, const std::filesystem::path& scratch,
                                         const std::string& day, const std::string& format,
                                         const std::map<std::string, std::string>& env) {
  const std::filesystem::path config = scratch / "khal.conf";
  std::ofstream(config) << "[calendars]\n[[pelmora]]\npath = " << calendar.string()
                        << "\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                           "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                           "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n[sqlite]\npath = "
                        << (scratch / "khal.db").string() << "\n";
  std::filesystem::create_directories(calendar);  // khal wants the folder, even when empty
  std::string out;
  EXPECT_EQ(RunForOutput({"khal", "-c", config.string(), "list", "--format", format, "--day-format", "", day, "1d"},
                         env, &out),
            0)
      << out;
  std::vector<std::string> lines;
  std::stringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace pelmora::e2e
