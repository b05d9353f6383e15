#include "platform/kernel/handle_table.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/kernel/kernel.h"

namespace kernel {
namespace {

constexpr unsigned kSlotBits = sizeof(uintptr_t) * 4;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << kSlotBits) - 1;
constexpr uintptr_t kGenerationMask = kSlotMask;  // generation takes the upper half

struct Slot {
  uintptr_t generation = 1;
  HandleObject object;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots;
  std::vector<size_t> freeSlots;
};

// Never destroyed: static objects of the program may close handles during exit.
Table& GetTable() {
  static Table* table = new Table;
  return *table;
}

bool Decode(HANDLE handle, size_t& slot, uintptr_t& generation) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || (value & kSlotMask) == 0) {
    return false;
  }
  slot = (value & kSlotMask) - 1;
  generation = value >> kSlotBits;
  return true;
}

}  // namespace

HANDLE AddHandle(HandleObject object) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  size_t index;
  if (!table.freeSlots.empty()) {
    index = table.freeSlots.back();
    table.freeSlots.pop_back();
  } else {
    if (table.slots.size() >= kSlotMask - 1) {
      return nullptr;
    }
    table.slots.emplace_back();
    index = table.slots.size() - 1;
  }
  Slot& slot = table.slots[index];
  slot.object = std::move(object);
  return reinterpret_cast<HANDLE>((slot.generation << kSlotBits) | (index + 1));
}

namespace {

// The slot of a live handle, or null; the caller holds the table's lock.
Slot* LiveSlot(Table& table, HANDLE handle) {
  size_t index;
  uintptr_t generation;
  if (!Decode(handle, index, generation) || index >= table.slots.size()) {
    return nullptr;
  }
  Slot& slot = table.slots[index];
  return slot.generation == generation && slot.object.kind != HandleKind::none ? &slot : nullptr;
}

}  // namespace

HandleObject FindHandle(HANDLE handle) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  Slot* slot = LiveSlot(table, handle);
  return slot != nullptr ? slot->object : HandleObject{};
}

HandleObject RemoveHandle(HANDLE handle) {
  Table& table = GetTable();
  std::lock_guard lock(table.mutex);
  Slot* slot = LiveSlot(table, handle);
  if (slot == nullptr) {
    return {};
  }
  HandleObject object = std::move(slot->object);
  slot->object = {};
  // Skip 0 so that an encoded handle never has an all-zero upper half mistaken for a fresh one.
  slot->generation = (slot->generation + 1) & kGenerationMask;
  if (slot->generation == 0) {
    slot->generation = 1;
  }
  table.freeSlots.push_back(static_cast<size_t>(slot - table.slots.data()));
  return object;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_GEN_FAILURE;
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
      return TRUE;
    case HandleKind::none:
      break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
