#pragma once
// What the targets that read iCalendar text share; each includes this in its one source file,
// which so defines its mutator. The mutator: mostly libFuzzer's own mutations (with
// tests/fuzz/ics.dict), and now and then a run of nested components in one of the spellings
// libical's parser reads as BEGIN and END (plain, folded, with parameters, LF only, lower
// case), up to a hundred thousand levels: byte mutations alone never build the depths where
// one level of recursion per line overflows a stack.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <random>
#include <string>

#include "pim/store/VdirStore.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace fuzz {

inline size_t MutateIcs(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  std::minstd_rand random(seed);
  if (random() % 8 != 0 || size >= maxSize) {
    return LLVMFuzzerMutate(data, size, maxSize);
  }
  static const char* const kBegins[] = {"BEGIN:X-A\r\n",      "BEG\r\n IN:X-A\r\n", "BEGIN;X=1:VALARM\r\n",
                                        "begin:vevent\n",     "B\n\tEGIN  :X\n",     "BEGIN\r:VTODO\r\n",
                                        "BEGIN;A=\"b:c\":X\r\n"};
  static const char* const kEnds[] = {"END:X-A\r\n", "EN\r\n D:X-A\r\n", "END;X=1:VALARM\r\n", "end:vevent\n", ""};
  const std::string begin = kBegins[random() % std::size(kBegins)];
  const std::string end = kEnds[random() % std::size(kEnds)];
  const size_t room = (maxSize - size) / (begin.size() + end.size());
  const size_t levels = std::min(room, size_t{1} << (random() % 18));
  if (levels == 0) {
    return LLVMFuzzerMutate(data, size, maxSize);
  }
  // At the start of a line, so that the run is read as lines.
  size_t at = size == 0 ? 0 : random() % (size + 1);
  while (at > 0 && at < size && data[at - 1] != '\n') {
    ++at;
  }
  std::string out(reinterpret_cast<const char*>(data), at);
  out.reserve(size + levels * (begin.size() + end.size()));
  for (size_t i = 0; i < levels; ++i) out += begin;
  for (size_t i = 0; i < levels; ++i) out += end;
  out.append(reinterpret_cast<const char*>(data) + at, size - at);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

// Sets the zone the targets read in (once) and tells whether the input is one the store would
// read at all: up to its limit of 4 MB.
inline bool AcceptIcsInput(size_t size) {
  static const bool setUp = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
  }();
  (void)setUp;
  return size <= static_cast<size_t>(kMaxItemFileBytes);
}

}  // namespace fuzz

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  return fuzz::MutateIcs(data, size, maxSize, seed);
}
