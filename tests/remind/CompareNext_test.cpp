// --next against an independent expansion: Python's icalendar and recurring_ical_events over
// real-world exports (the store's fixtures and alarm samples of the icalendar project).

#include <sys/wait.h>

#include "tests/remind/RemindFixture.h"

namespace {

TEST_F(RemindTest, NextAgreesWithPythonIcalendarOverRealWorldFixtures) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const std::string source = PELMORA_TEST_SOURCE_DIR;
  for (const char* collection : {"google", "nextcloud", "outlook", "thunderbird", "series"}) {
    std::filesystem::copy(source + "/tests/pim/data/" + collection, root + "/" + collection);
  }
  std::filesystem::copy(source + "/tests/remind/data", root + "/samples");
  std::filesystem::remove(root + "/samples/LICENSE.rst");
  const std::string command = "/usr/bin/python3 '" + source + "/tests/remind/compare_next.py' '" +
                              pelmora_test::BuildDir() + "/pelmora-remind' '" + root + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "python3-icalendar or python3-recurring-ical-events is missing";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the months listed above";
}

}  // namespace
