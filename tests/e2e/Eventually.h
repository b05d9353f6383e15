#pragma once
// Waiting for what another process does: a condition looked at until it holds or time is up.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace pelmora::e2e {

// Success once `done` holds, looked at every `every` for `limit` and once more at the end, so
// that a condition met during the last pause still counts. The failure says `what` did not come
// and after how long; assert on it.
inline ::testing::AssertionResult Eventually(const std::string& what, const std::function<bool()>& done,
                                             std::chrono::milliseconds limit = std::chrono::seconds(10),
                                             std::chrono::milliseconds every = std::chrono::milliseconds(100)) {
  for (const auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(every)) {
    if (done()) return ::testing::AssertionSuccess();
  }
  if (done()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": not within " << limit.count() << " ms";
}

}  // namespace pelmora::e2e
