#include <cstdio>
#include <cstring>

// Placeholder entry point until the main window exists: answers --version and --help.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Pelmora %s\n", PELMORA_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("Usage: pelmora [OPTION]...\nA finger-operated month calendar.\n\n"
                  "  --help      show this help and exit\n"
                  "  --version   show the version and exit\n");
      return 0;
    }
    std::fprintf(stderr, "pelmora: unknown option '%s' (try --help)\n", argv[i]);
    return 2;
  }
  return 0;
}
