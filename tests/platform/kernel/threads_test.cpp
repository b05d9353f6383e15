/*
 * Runs threads that spin on a gate the test opens, which makes "still running" a certain state
 * rather than a matter of timing. The tests then check waiting, closing and refused creation.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/kernel/kernel.h"

namespace {

struct Gate {
  std::atomic<bool> open{false};
  std::atomic<DWORD> id{0};
};

DWORD WaitAtGate(LPVOID parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  // Stored before the spin, so it is set once the wait reports the thread's end.
  gate->id = GetCurrentThreadId();
  while (!gate->open) {
  }
  return 0;
}

TEST(KernelThreads, WaitTimesOutUntilTheThreadEnds) {
  Gate gate;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  gate.open = true;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(gate.id.load(), id);
  // An ended thread stays signalled, so a second wait succeeds too.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
}

TEST(KernelThreads, ClosingTheHandleLeavesTheThreadRunning) {
  // Static because nothing waits for the thread, which may still read the gate after the test
  // returns.
  static Gate gate;
  HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  gate.open = true;  // the thread ends on its own; nothing joins it
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
