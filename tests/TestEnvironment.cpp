// Linked into every test executable: points the tests at the source and build trees and pins
// fontconfig to the test configuration before any library reads the environment, whether the
// test runs under ctest or by hand. A value already set by the caller wins.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    setenv("PELMORA_SOURCE_DIR", PELMORA_TEST_SOURCE_DIR, 0);
    setenv("PELMORA_BUILD_DIR", PELMORA_TEST_BUILD_DIR, 0);
    setenv("FONTCONFIG_FILE", PELMORA_TEST_SOURCE_DIR "/tests/support/fonts.conf", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
  }
};

const TestEnvironment environment;

}  // namespace
