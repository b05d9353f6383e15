#pragma once
// The one handle table behind windows, drawing objects and kernel handles.
//
// A handle is (generation << kHandleSlotBits) | (slot + 1). The low half of a table's handle is
// never 0, which leaves the values with an empty low half to a service's pseudo handles. Each
// slot remembers the last generation it handed out and moves on at every reuse, so a stale
// handle meets a newer generation and is refused instead of reaching a newer object.
//
// IsLive may be asked from any thread. Everything else belongs to the table's owner: its one
// thread, or whoever holds the owner's lock.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

static_assert(sizeof(uintptr_t) == 8, "handles keep slot and generation in one 64-bit value");

constexpr unsigned kHandleSlotBits = 32;
// Generations count from 1 and stay below 2^31, so that a handle read as a signed pointer-sized
// integer is positive.
constexpr uint32_t kHandleGenerationLimit = 0x7FFFFFFF;

inline uintptr_t EncodeHandle(uint32_t slot, uint32_t generation) {
  return (static_cast<uintptr_t>(generation) << kHandleSlotBits) | (static_cast<uintptr_t>(slot) + 1);
}
// The low half of a handle: slot + 1 for a table's handle, 0 for a pseudo handle.
inline uint32_t HandleLowHalf(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }
inline uint32_t HandleGeneration(const void* handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) >> kHandleSlotBits);
}
// A pseudo handle: a generation with an empty low half, never one of a table's.
inline void* PseudoHandle(uint32_t generation) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(generation) << kHandleSlotBits);
}

template <typename T>
class HandleTable {
 public:
  explicit HandleTable(uint32_t capacity)
      : chunks(new std::atomic<Slot*>[(capacity + kChunkSlots - 1) / kChunkSlots]()), capacity(capacity) {}
  ~HandleTable() {
    for (uint32_t i = 0; i < (capacity + kChunkSlots - 1) / kChunkSlots; ++i) delete[] chunks[i].load();
  }
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Stores the object and returns its handle; null when every slot holds an object.
  void* Add(std::unique_ptr<T> object) {
    uint32_t slot;
    if (!free.empty()) {
      slot = free.back();
      free.pop_back();
    } else if (used < capacity) {
      slot = used++;
      if (slot % kChunkSlots == 0)
        chunks[slot / kChunkSlots].store(new Slot[std::min(kChunkSlots, capacity - slot)], std::memory_order_release);
    } else {
      return nullptr;
    }
    Slot& s = *At(slot);
    s.last = s.last >= kHandleGenerationLimit ? 1 : s.last + 1;
    s.object = std::move(object);
    s.live.store(s.last);
    return reinterpret_cast<void*>(EncodeHandle(slot, s.last));
  }

  // Any thread: whether the handle names a stored object now.
  bool IsLive(const void* handle) const {
    uint32_t slot;
    const Slot* s = Decode(handle, slot) ? At(slot) : nullptr;
    return s && s->live.load() == HandleGeneration(handle);
  }

  // The object of a live handle; null for a stale, foreign or null handle.
  T* Find(const void* handle) const {
    uint32_t slot;
    const Slot* s = Decode(handle, slot) ? At(slot) : nullptr;
    if (!s || s->live.load() != HandleGeneration(handle)) return nullptr;
    return s->object.get();
  }

  // Takes the object out and retires the handle; null when it was not live.
  std::unique_ptr<T> Remove(const void* handle) {
    if (!Find(handle)) return nullptr;
    const uint32_t slot = HandleLowHalf(handle) - 1;
    Slot& s = *At(slot);
    s.live.store(0);
    free.push_back(slot);
    return std::move(s.object);
  }

  // Calls f(T&) for each stored object in slot order; f must not add or remove.
  template <typename F>
  void ForEach(F f) const {
    for (uint32_t slot = 0; slot < used; ++slot) {
      const Slot& s = *At(slot);
      if (s.live.load() != 0 && s.object) f(*s.object);
    }
  }

  // The slot of a handle that decodes, for tables kept beside this one; capacity otherwise.
  uint32_t SlotOf(const void* handle) const {
    uint32_t slot;
    return Decode(handle, slot) ? slot : capacity;
  }
  uint32_t Capacity() const { return capacity; }

 private:
  // Slots are made a chunk at a time as the table fills, so that a large capacity costs no
  // memory until it is used. A chunk never moves, which lets IsLive read it from any thread.
  static constexpr uint32_t kChunkSlots = 1024;

  struct Slot {
    std::atomic<uint32_t> live{0};  // generation of the stored object, 0 while free
    uint32_t last = 0;              // generation handed out last
    std::unique_ptr<T> object;
  };

  // Null for a slot whose chunk was never made.
  Slot* At(uint32_t slot) const {
    Slot* chunk = chunks[slot / kChunkSlots].load(std::memory_order_acquire);
    return chunk ? chunk + slot % kChunkSlots : nullptr;
  }

  bool Decode(const void* handle, uint32_t& slot) const {
    const uint32_t low = HandleLowHalf(handle);
    if (low == 0 || low > capacity || HandleGeneration(handle) == 0) return false;
    slot = low - 1;
    return true;
  }

  std::unique_ptr<std::atomic<Slot*>[]> chunks;
  const uint32_t capacity;
  uint32_t used = 0;  // slots ever used; slots from here on have never held an object
  std::vector<uint32_t> free;
};
