#pragma once
// Checks of invariants whose breach would corrupt state. They stay on in every build: a failed
// check writes its message, the condition and the place to stderr and aborts.

#define VERIFY(condition, message) \
  ((condition) ? static_cast<void>(0) : ::VerifyFailed(#condition, message, __FILE__, __LINE__))

[[noreturn]] void VerifyFailed(const char* condition, const char* message, const char* file, int line);
