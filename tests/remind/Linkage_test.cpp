// The reminder service runs where no display is: it must not need the window system's or the
// drawing's shared libraries. Debian's compiler links --as-needed by default but not with the
// sanitizers, so the sanitizer build sees every library the link line names.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

template <typename T>
bool ReadAt(const std::string& data, uint64_t offset, T* out) {
  if (offset > data.size() || data.size() - offset < sizeof(T)) return false;
  std::memcpy(out, data.data() + offset, sizeof(T));
  return true;
}

// The DT_NEEDED names of a 64-bit ELF file's dynamic section; false when the file is not one.
bool NeededLibraries(const std::string& path, std::vector<std::string>* needed) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  if (!ReadAt(data, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    return false;
  }
  for (uint16_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!ReadAt(data, header.e_shoff + uint64_t{i} * header.e_shentsize, &section)) return false;
    if (section.sh_type != SHT_DYNAMIC) continue;
    Elf64_Shdr strings;
    if (!ReadAt(data, header.e_shoff + uint64_t{section.sh_link} * header.e_shentsize, &strings)) return false;
    for (uint64_t at = section.sh_offset; at + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      if (!ReadAt(data, at, &entry) || entry.d_tag == DT_NULL) break;
      if (entry.d_tag != DT_NEEDED || strings.sh_offset + entry.d_un.d_val >= data.size()) continue;
      needed->emplace_back(data.c_str() + strings.sh_offset + entry.d_un.d_val);
    }
  }
  return true;
}

TEST(RemindLinkage, TheServiceNeedsNoWindowOrDrawingLibrary) {
  std::vector<std::string> needed;
  ASSERT_TRUE(NeededLibraries(std::string(PELMORA_TEST_BUILD_DIR) + "/pelmora-remind", &needed));
  // The reading is real: the service does need the C library and libical.
  std::string all;
  for (const std::string& name : needed) all += name + " ";
  EXPECT_NE(all.find("libc.so"), std::string::npos) << all;
  EXPECT_NE(all.find("libical"), std::string::npos) << all;
  for (const char* library : {"libSDL2", "libX11", "libxcb", "libwayland", "libEGL", "libdrm", "libfreetype",
                              "libharfbuzz", "libfontconfig"}) {
    EXPECT_EQ(all.find(library), std::string::npos) << library << " in " << all;
  }
}

}  // namespace
