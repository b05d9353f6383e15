// Threads over std::thread; a handle waits on the thread's completion, not on its join.

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/kernel/handles.h"
#include "platform/kernel/kernel.h"

namespace kernel {

// Shared by the handle's table entry and the running thread, so it lives until the last of them
// lets go. The mutex guards the fields below it.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool finished = false;
  DWORD id = 0;
  DWORD exitCode = 0;
};

}  // namespace kernel

using namespace kernel;

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

HANDLE CreateThread(SECURITY_ATTRIBUTES* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, LPDWORD threadId) {
  (void)security;
  (void)stackSize;  // std::thread takes the system's default stack
  if (start == nullptr || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  // The handle is added before the thread starts, so a failure here leaves no thread running
  // without a handle.
  HANDLE handle = AddHandle(HandleObject{HandleKind::thread, -1, state});
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    // Detached: the thread keeps only its state alive, so closing the handle or ending the
    // process never has to join it.
    std::thread([state, start, parameter] {
      {
        std::lock_guard lock(state->mutex);
        state->id = GetCurrentThreadId();
        state->started = true;
      }
      state->changed.notify_all();
      // The routine runs without the mutex, so waiters can check finished and time out meanwhile.
      const DWORD code = start(parameter);
      {
        std::lock_guard lock(state->mutex);
        state->exitCode = code;
        state->finished = true;
      }
      state->changed.notify_all();
    }).detach();
  } catch (...) {
    // Starting the thread failed, so the handle added above is taken back.
    RemoveHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::unique_lock lock(state->mutex);
  // The new thread writes its own id, so the creator waits for it. The started flag stays set, so
  // a notification sent before this wait is not lost.
  state->changed.wait(lock, [&] { return state->started; });
  if (threadId != nullptr) {
    *threadId = state->id;
  }
  return handle;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  // This copy keeps the state alive even if another thread closes the handle during the wait.
  HandleObject found = FindHandle(object);
  if (found.kind != HandleKind::thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  ThreadState& state = *found.thread;
  std::unique_lock lock(state.mutex);
  const auto done = [&] { return state.finished; };
  // INFINITE needs its own branch; as a number of milliseconds it would time out after about 49.7
  // days.
  if (milliseconds == INFINITE) {
    state.changed.wait(lock, done);
    return WAIT_OBJECT_0;
  }
  // The condition is tested before blocking, so 0 milliseconds just polls.
  return state.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
