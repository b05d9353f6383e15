#pragma once
// The kernel objects behind HANDLE values, kept in the process-wide handle table (slot and
// generation, platform/HandleTable.h), so that a closed or stale handle never reaches a reused
// descriptor or thread.

#include <memory>

#include "platform/types.h"

namespace kernel {

struct ThreadState;

enum class HandleKind { none, file, thread };

struct HandleObject {
  HandleKind kind = HandleKind::none;
  int fd = -1;
  std::shared_ptr<ThreadState> thread;
};

HANDLE AddHandle(HandleObject object);
// The object behind a live handle; kind none when the handle is not one of ours or is closed.
HandleObject FindHandle(HANDLE handle);
// Removes the handle and returns what it held (kind none when it was not live).
HandleObject RemoveHandle(HANDLE handle);

// Maps an errno value to the nearest last-error code.
DWORD ErrorFromErrno(int error);

}  // namespace kernel
