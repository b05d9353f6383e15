#pragma once
// Running another calendar program (khal, todoman) over the same store folder: found on PATH,
// started without a shell, its standard output read as text.

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ExternalProgram.h"

namespace dayview_test {

// Runs argv[0] (searched on PATH) with the arguments; its standard output, or nothing when it
// could not be started or did not exit with 0. Standard error is dropped (both tools warn there).
inline std::optional<std::string> RunTool(const std::vector<std::string>& argv) {
  std::string out;
  if (pelmora::test::RunForOutput(argv, {}, &out, true) != 0) return std::nullopt;
  return out;
}

// The lines of text that contain `part`.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace dayview_test
