// Which calendars the record forms offer and which they start on, over the store's list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/RecordForm.h"

namespace {

enum Holds { nothing, appointments, tasks, both };
enum Default { none, calendar, taskList };

CalendarRecord Calendar(const char* id, bool writable, Holds holds, Default isDefault = none) {
  CalendarRecord c;
  c.id = id;
  c.writable = writable;
  c.holdsAppointments = holds == appointments || holds == both;
  c.holdsTasks = holds == tasks || holds == both;
  c.isDefaultCalendar = isDefault == calendar;
  c.isDefaultTaskList = isDefault == taskList;
  return c;
}

CalendarRecord Hidden(CalendarRecord c) {
  c.hidden = true;
  return c;
}

CalendarRecord Synced(CalendarRecord c) {
  c.synced = true;
  return c;
}

std::vector<std::string> Ids(const std::vector<CalendarRecord>& calendars) {
  std::vector<std::string> ids;
  for (const CalendarRecord& c : calendars) ids.push_back(c.id);
  return ids;
}

TEST(CalendarChoiceTest, WritableCalendarsHoldingTheKindAndTheDefaultAreOffered) {
  struct Case {
    const char* name;
    std::vector<CalendarRecord> store;
    CalendarUse use;
    std::vector<std::string> offered;
    std::string start;
  } const cases[] = {
      {"each kind to its own",
       {Calendar("a", true, appointments, calendar), Calendar("b", true, tasks, taskList), Calendar("c", true, both),
        Calendar("empty", true, nothing), Calendar("ro", false, both)},
       CalendarUse::appointments,
       {"a", "c"},
       "a"},
      {"tasks likewise",
       {Calendar("a", true, appointments, calendar), Calendar("b", true, tasks, taskList), Calendar("c", true, both),
        Calendar("empty", true, nothing), Calendar("ro", false, both)},
       CalendarUse::tasks,
       {"b", "c"},
       "b"},
      // A calendar synced from a server before anything is in it, which the store chose.
      {"an empty default",
       {Calendar("fresh", true, nothing, calendar), Calendar("old", true, appointments)},
       CalendarUse::appointments,
       {"fresh", "old"},
       "fresh"},
      // The default task list is a folder still to be made: the first offered is shown.
      {"no default among them",
       {Calendar("x", true, tasks), Calendar("y", true, both)},
       CalendarUse::tasks,
       {"x", "y"},
       "x"},
      // Nothing to choose: the store's default, whatever it is.
      {"one offered", {Calendar("x", true, tasks), Calendar("y", true, appointments)}, CalendarUse::tasks, {"x"}, ""},
      {"a read-only default", {Calendar("r", false, appointments, calendar)}, CalendarUse::appointments, {}, ""},
      // Hidden calendars are on no screen; a synced calendar still empty takes appointments.
      {"hidden and synced",
       {Calendar("a", true, appointments, calendar), Hidden(Calendar("h", true, both)),
        Synced(Calendar("s", true, nothing))},
       CalendarUse::appointments,
       {"a", "s"},
       "a"},
      {"hidden and synced, tasks",
       {Calendar("a", true, tasks, taskList), Hidden(Calendar("h", true, both)), Synced(Calendar("s", true, nothing))},
       CalendarUse::tasks,
       {"a"},
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CalendarRecord> offered = CalendarsFor(c.store, c.use);
    EXPECT_EQ(Ids(offered), c.offered);
    EXPECT_EQ(StartCalendar(offered, c.use), c.start);
  }
}

TEST(CalendarChoiceTest, NextGoesRoundAndFromAnUnknownOneToTheFirst) {
  const std::vector<CalendarRecord> offered = {Calendar("a", true, both), Calendar("b", true, both),
                                               Calendar("c", true, both)};
  EXPECT_EQ(NextCalendar(offered, "a"), "b");
  EXPECT_EQ(NextCalendar(offered, "c"), "a");
  EXPECT_EQ(NextCalendar(offered, ""), "a");
  EXPECT_EQ(NextCalendar(offered, "gone"), "a");
  EXPECT_EQ(NextCalendar({}, "a"), "a");
}

}  // namespace
