/*
 * Reports a failed check on stderr, flushing explicitly because abort() may leave streams
 * unflushed.
 */
#include "platform/kernel/verify.h"

#include <cstdio>
#include <cstdlib>

void VerifyFailed(const char* condition, const char* message, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: %s (failed: %s)\n", file, line, message, condition);
  std::fflush(stderr);
  std::abort();
}
