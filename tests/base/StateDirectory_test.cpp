/*
 * Runs ProgramStateDirectory against a table of XDG_STATE_HOME and HOME values, with a scope guard
 * that changes the real process environment for each row and restores it before the next.
 */
#include "base/StateDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets or unsets a variable for the test's length, and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name(name) {
    // Copied into a string because a later setenv or unsetenv may invalidate what getenv returned.
    // A variable that was unset leaves before empty, which makes the destructor unset it again.
    if (const char* old = std::getenv(name)) before = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedVariable() { before ? setenv(name, before->c_str(), 1) : unsetenv(name); }

 private:
  const char* name;
  std::optional<std::string> before;
};

TEST(StateDirectoryTest, XdgStateHomeThenHomeAndOnlyAbsolutePaths) {
  const struct {
    const char* state;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/s", "/h", "/s/pelmora/"},
      {nullptr, "/h", "/h/.local/state/pelmora/"},
      {"relative", "/h", "/h/.local/state/pelmora/"},
      {"", "/h", "/h/.local/state/pelmora/"},
      {nullptr, "relative", ""},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state ? c.state : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    ScopedVariable state("XDG_STATE_HOME", c.state);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(ProgramStateDirectory(), c.expected);
  }
}

}  // namespace
