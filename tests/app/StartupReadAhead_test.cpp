/*
 * Runs the startup read-ahead on a small store in a temporary folder and checks what it hands
 * over. The store's files and the two environment variables are set up before Start, which is
 * given the year and month, and Take then collects the session with that month's items. A second
 * Take must come back without a session.
 */
#include "app/StartupReadAhead.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"

namespace {

// A store with two March appointments, one in April and a March task; the read-ahead of March
// hands over a logged-on session and exactly March's items, once.
TEST(StartupReadAheadTest, HandsOverTheSessionAndTheItemsOfItsMonthOnce) {
  TempDir dir;
  dir.MakeFolder("store/calendar");
  dir.MakeFolder("store/tasks");
  dir.WriteFile("store/calendar/a.ics", ics::Calendar(ics::Event("a", "20080303T100000", "20080303T110000", "A")));
  // This one and the next start an hour apart on either side of the month's end, which tests the
  // upper bound of the range.
  dir.WriteFile("store/calendar/b.ics", ics::Calendar(ics::Event("b", "20080331T230000", "20080331T233000", "B")));
  dir.WriteFile("store/calendar/c.ics", ics::Calendar(ics::Event("c", "20080401T000000", "20080401T010000", "C")));
  dir.WriteFile("store/tasks/t.ics", ics::Calendar(ics::Task("t", "20080320", "T")));
  setenv("PELMORA_STORE", (dir.Root() / "store").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir.Root() / "cache").c_str(), 1);

  CStartupReadAhead readAhead;
  readAhead.Start(2008, 3);
  StartupReadAheadResult result = readAhead.Take();
  ASSERT_NE(result.session, nullptr);
  EXPECT_TRUE(result.session->IsLoggedOn());
  EXPECT_EQ(result.year, 2008);
  EXPECT_EQ(result.month, 3);
  ASSERT_EQ(result.appointments.GetCount(), 2);
  EXPECT_EQ(result.appointments[0].start.wDay, 3);
  EXPECT_EQ(result.appointments[1].start.wDay, 31);
  ASSERT_EQ(result.tasks.GetCount(), 1);
  EXPECT_EQ(result.tasks[0].start.wDay, 20);
  EXPECT_EQ(readAhead.Take().session, nullptr);

  // Take without a Start must return an empty result too.
  CStartupReadAhead never;
  EXPECT_EQ(never.Take().session, nullptr);
  unsetenv("PELMORA_STORE");
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
