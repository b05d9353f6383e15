#pragma once
// The store benchmarks' reading of their own resident memory.

#include <cstdlib>
#include <fstream>
#include <string>

inline double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::atof(line.c_str() + 6) / 1024.0;
    }
  }
  return 0;
}
