/*
 * Keeps one mutex-guarded table of handle objects for the whole process and a last-error code for
 * each thread. AddHandle moves an object into the table, FindHandle hands out a copy, and
 * RemoveHandle takes the object out for its caller to release. CloseHandle builds on RemoveHandle
 * and turns errno into a last-error code when closing a descriptor fails.
 */
#include "platform/kernel/handles.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/HandleTable.h"
#include "platform/kernel/kernel.h"

namespace kernel {
namespace {

constexpr uint32_t kMaxHandles = 1u << 16;

struct Table {
  std::mutex mutex;
  HandleTable<HandleObject> handles{kMaxHandles};
};

// Never destroyed: static objects of the program may close handles during exit.
Table& GetTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

HANDLE AddHandle(HandleObject object) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  return table.handles.Add(std::make_unique<HandleObject>(std::move(object)));
}

HandleObject FindHandle(HANDLE handle) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  const HandleObject* object = table.handles.Find(handle);
  // The copy is made under the lock, as the table's object may be removed once the lock is
  // released. For a thread it also shares ownership of the state.
  return object != nullptr ? *object : HandleObject{};
}

HandleObject RemoveHandle(HANDLE handle) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  std::unique_ptr<HandleObject> object = table.handles.Remove(handle);
  return object != nullptr ? std::move(*object) : HandleObject{};
}

// Several errno values share one code, so the mapping cannot be reversed; unlisted values become
// ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace kernel

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

BOOL CloseHandle(HANDLE object) {
  using namespace kernel;
  // Removing first makes this call the sole owner: a second close of the same handle finds kind
  // none and cannot close the descriptor again.
  HandleObject removed = RemoveHandle(object);
  switch (removed.kind) {
    case HandleKind::file:
      // The descriptor is gone after close() even when it reports an error (Linux semantics),
      // so the handle is released either way and the error is passed on.
      if (close(removed.fd) != 0 && errno != EINTR) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
      }
      return TRUE;
    case HandleKind::thread:
      // Only this reference to the thread state is dropped, when removed goes out of scope; the
      // thread runs on.
      return TRUE;
    case HandleKind::none:
      break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
