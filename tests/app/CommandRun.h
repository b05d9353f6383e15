#pragma once
// The program's command line run in the test's own process, its output and errors captured.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Program.h"

namespace app_test {

struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

// Runs `pelmora args...`; what the store itself writes to stderr is swallowed.
inline CommandRun RunCommand(std::vector<std::string> args) {
  args.insert(args.begin(), "pelmora");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0;
  size_t errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  testing::internal::CaptureStderr();
  CommandRun run{RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err), "", ""};
  testing::internal::GetCapturedStderr();
  std::fclose(out);
  std::fclose(err);
  run.out = std::string(outText, outSize);
  run.err = std::string(errText, errSize);
  free(outText);
  free(errText);
  return run;
}

}  // namespace app_test
