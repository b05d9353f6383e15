// The index file's name and folder, its checksum, and a file's items as the records point to them.

#include "pim/store/IndexFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace store_index {

std::string CacheFolder() {
  // A relative or empty XDG_CACHE_HOME falls through to HOME, so the result never depends on the
  // working directory.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    return std::string(xdg) + "/pelmora";
  }
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) + "/.cache/pelmora" : "";
}

std::string IndexName(const std::string& root) {
  char name[64];
  // 16 zero-padded hex digits make the name 28 characters, well within the buffer.
  std::snprintf(name, sizeof name, "store-%016zx.index", std::hash<std::string>{}(root));
  return name;
}

uint64_t Checksum(std::string_view bytes, const std::function<void(size_t)>& read) {
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
  const auto rotate = [](uint64_t v, int n) { return (v << n) | (v >> (64 - n)); };
  const auto mix = [&](uint64_t lane, uint64_t word) { return rotate(lane + word * kPrime2, 31) * kPrime1; };
  uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  const char* p = bytes.data();
  size_t left = bytes.size();
  constexpr size_t kReport = 4 << 20;
  for (; left >= 32; p += 32, left -= 32) {
    for (int i = 0; i < 4; ++i) {
      uint64_t word;
      std::memcpy(&word, p + 8 * i, sizeof word);
      lanes[i] = mix(lanes[i], word);
    }
    // left still counts this block, hence the + 32; 32 divides 4 MiB, so every multiple is hit
    // exactly, and shorter input never reports.
    if (read && (bytes.size() - left + 32) % kReport == 0) {
      read(bytes.size() - left + 32);
    }
  }
  uint64_t h = rotate(lanes[0], 1) + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18);
  h ^= bytes.size();
  // The last 0 to 31 bytes go in singly: 70 bytes make two rounds of the lanes and six steps here.
  for (; left > 0; ++p, --left) {
    h = mix(h, static_cast<unsigned char>(*p));
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  return h;
}

// Values carry no tags, so reading must follow this order; items also add their zones to
// out.zones, complete only after the last file.
void WriteFile(Writer& out, const IcsFile& file) {
  out.U8(file.writable);
  out.I64(static_cast<int64_t>(file.items.size()));
  for (const IcsItem& item : file.items) {
    out.Item(item);
  }
}

}  // namespace store_index
