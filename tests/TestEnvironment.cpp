// Linked into every test executable, before main runs: points the tests at the source and build
// trees, pins fontconfig to the test configuration, and gives the process a home and XDG folders
// of its own, so that no test reads the user's settings or store, writes into them, or meets
// another test process's single-instance socket. PELMORA_SOURCE_DIR/BUILD_DIR already set win.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct TestEnvironment {
  fs::path root;

  TestEnvironment() {
    setenv("PELMORA_SOURCE_DIR", PELMORA_TEST_SOURCE_DIR, 0);
    setenv("PELMORA_BUILD_DIR", PELMORA_TEST_BUILD_DIR, 0);
    setenv("FONTCONFIG_FILE", PELMORA_TEST_BUILD_DIR "/tests/support/fonts.conf", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("PELMORA_STORE");
    unsetenv("PELMORA_HOME");

    std::string tmpl = (fs::temp_directory_path() / "pelmora-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;  // mode 0700
    root = tmpl;
    const struct {
      const char* variable;
      const char* folder;
    } folders[] = {{"HOME", "home"},
                   {"XDG_CONFIG_HOME", "home/.config"},
                   {"XDG_DATA_HOME", "home/.local/share"},
                   {"XDG_CACHE_HOME", "home/.cache"},
                   {"XDG_RUNTIME_DIR", "runtime"}};
    std::error_code error;
    for (const auto& f : folders) {
      const fs::path path = root / f.folder;
      fs::create_directories(path, error);
      fs::permissions(path, fs::perms::owner_all, error);
      setenv(f.variable, path.c_str(), 1);
    }
  }

  ~TestEnvironment() {
    std::error_code error;
    if (!root.empty()) fs::remove_all(root, error);
  }
};

const TestEnvironment environment;

}  // namespace
