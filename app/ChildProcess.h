#pragma once
// Runs a command to its end beside the program: spawned without a shell in a process group of
// its own, its input /dev/null, its output and errors captured together, stopped (the whole
// group) when it passes its time limit or output bound or when the caller asks.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct ChildProcessLimits {
  std::chrono::milliseconds timeLimit{5 * 60 * 1000};
  size_t outputLimit = 1024 * 1024;  // stdout and stderr together
};

// How a run ended. More than one flag may be set: a run stopped for its time can still pass
// its output bound while what it wrote is read to the end.
struct ChildProcessResult {
  bool started = false;
  std::string startError;  // why it did not start, as one line
  bool exited = false;     // it ended by itself; wstatus is its status
  bool timedOut = false;
  bool flooded = false;    // its output passed the bound
  bool stopped = false;    // the caller's stop descriptor became readable
  int wstatus = 0;
};

// Output of the command as it arrives, in pieces of any size.
using ChildOutputSink = std::function<void(const char* data, size_t size)>;

// Runs argv (argv[0] looked up in PATH) with exactly the environment env. The run ends early
// when stopFd (-1: none) becomes readable. Nothing of the program's but stdout and stderr
// reaches the command: every other descriptor is closed in it.
ChildProcessResult RunChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                   const ChildProcessLimits& limits, int stopFd, const ChildOutputSink& output);

// "exit status N" or "ended by signal N".
std::string DescribeExit(int wstatus);
