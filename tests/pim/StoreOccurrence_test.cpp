// Changing one occurrence of a recurring task: completing it writes an override for that
// occurrence alone, reopening it changes only that override, and the series stays open.

#include <libical/ical.h>

#include <map>
#include <memory>

#include "tests/pim/StoreFixture.h"

namespace {

// The VTODOs of a file, each as its property lines by property name (first of each name).
std::vector<std::map<std::string, std::string>> TodoProperties(const std::string& text) {
  std::vector<std::map<std::string, std::string>> todos;
  std::unique_ptr<icalcomponent, void (*)(icalcomponent*)> root(icalparser_parse_string(text.c_str()),
                                                                icalcomponent_free);
  if (!root) {
    return todos;
  }
  for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VTODO_COMPONENT); c;
       c = icalcomponent_get_next_component(root.get(), ICAL_VTODO_COMPONENT)) {
    std::map<std::string, std::string> lines;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
      char* raw = icalproperty_as_ical_string_r(p);
      const std::string line(raw, strcspn(raw, "\r\n"));
      free(raw);
      lines.emplace(icalproperty_get_property_name(p), line);
    }
    todos.push_back(std::move(lines));
  }
  return todos;
}

class StoreOccurrenceTest : public StoreTest {
 protected:
  // The fixture's tasks on a day of 2024 whose subject is `subject`.
  static std::vector<TaskRecord> TasksOn(int month, int day, const std::string& subject) {
    CPimSession session;
    TaskList tasks;
    session.QueryTasks({2024, month, day}, {2024, month, day}, tasks, RecordText::withSubjects);
    std::vector<TaskRecord> found;
    for (const TaskRecord& t : tasks) {
      if (Utf8(t.subject) == subject) found.push_back(t);
    }
    return found;
  }
  // "day open|done kN" for each occurrence of the task on the given day.
  static std::vector<std::string> States(int month, int day, const std::string& subject) {
    std::vector<std::string> states;
    for (const TaskRecord& t : TasksOn(month, day, subject)) {
      states.push_back(std::to_string(day) + (t.complete ? " done" : " open") + " k" + std::to_string(t.recurrence));
    }
    return states;
  }
  static int32_t OidOn(int month, int day, const std::string& subject) {
    const std::vector<TaskRecord> found = TasksOn(month, day, subject);
    EXPECT_EQ(found.size(), 1u) << subject;
    return found.size() == 1 ? found[0].oid : 0;
  }
};

TEST_F(StoreOccurrenceTest, CompletingOneOccurrenceWritesAnOverrideAndReopeningChangesOnlyIt) {
  AddCollection("occurrences", "tasks");
  const struct {
    const char* file;
    const char* subject;
    int days[3];  // three weekly occurrences in March and April; the middle one is toggled
    int month[3];
    const char* recurrenceId;  // of the override, in the form of the master's start
    const char* start;
    const char* due;
    const char* kept;  // a property of the master the program does not know
  } cases[] = {
      // Zoned start and due across the change to summer time: the override keeps 09:00 local.
      {"weekly_review.ics",
       "Weekly review",
       {29, 5, 12},
       {3, 4, 4},
       "RECURRENCE-ID;TZID=Europe/Berlin:20240405T090000",
       "DTSTART;TZID=Europe/Berlin:20240405T090000",
       "DUE;TZID=Europe/Berlin:20240405T170000",
       "X-MOZ-GENERATION:1"},
      // UTC times: the occurrence keeps 08:00 UTC, 10:00 in Berlin once summer time began.
      {"backup.ics",
       "Backup the laptop",
       {29, 5, 12},
       {3, 4, 4},
       "RECURRENCE-ID:20240405T080000Z",
       "DTSTART:20240405T080000Z",
       "DUE:20240405T160000Z",
       "CLASS:PUBLIC"},
      // Only a due date: the occurrences count from DUE.
      {"water_plants.ics",
       "Water the plants",
       {27, 3, 10},
       {3, 4, 4},
       "RECURRENCE-ID;VALUE=DATE:20240403",
       "",
       "DUE;VALUE=DATE:20240403",
       "PRIORITY:5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = root + "/tasks/" + c.file;
    ASSERT_EQ(TodoProperties(ReadText(path)).size(), 1u);  // the fixture is a bare series
    const std::vector<std::string> allOpen = {std::to_string(c.days[0]) + " open k2"};
    ASSERT_EQ(States(c.month[0], c.days[0], c.subject), allOpen);

    const int32_t oid = OidOn(c.month[1], c.days[1], c.subject);
    for (int complete : {1, 0, 1}) {
      CPimSession session;
      EXPECT_EQ(session.SetTaskComplete(complete, oid), 1);
      EXPECT_EQ(OidOn(c.month[1], c.days[1], c.subject), oid);  // the occurrence keeps its id
      EXPECT_EQ(States(c.month[1], c.days[1], c.subject),
                std::vector<std::string>{std::to_string(c.days[1]) + (complete ? " done" : " open") + " k2"});
      EXPECT_EQ(States(c.month[0], c.days[0], c.subject), allOpen);
      EXPECT_EQ(States(c.month[2], c.days[2], c.subject),
                std::vector<std::string>{std::to_string(c.days[2]) + " open k2"});

      const auto todos = TodoProperties(ReadText(path));
      ASSERT_EQ(todos.size(), 2u);  // the master and one override, however often toggled
      const auto& master = todos[0];
      const auto& instance = todos[1];
      EXPECT_EQ(master.count("STATUS") ? master.at("STATUS") : "STATUS:NEEDS-ACTION", "STATUS:NEEDS-ACTION");
      EXPECT_EQ(master.count("COMPLETED"), 0u);
      EXPECT_EQ(master.count("RECURRENCE-ID"), 0u);
      EXPECT_EQ(instance.at("RECURRENCE-ID"), c.recurrenceId);
      EXPECT_EQ(instance.at("UID"), master.at("UID"));
      EXPECT_EQ(instance.count("RRULE"), 0u);
      EXPECT_EQ(instance.count("DTSTART") ? instance.at("DTSTART") : "", c.start);
      EXPECT_EQ(instance.at("DUE"), c.due);
      EXPECT_EQ(instance.at("STATUS"), complete ? "STATUS:COMPLETED" : "STATUS:NEEDS-ACTION");
      EXPECT_EQ(instance.count("COMPLETED"), complete ? 1u : 0u);
      EXPECT_EQ(instance.at("SUMMARY"), master.at("SUMMARY"));
    }
    const auto todos = TodoProperties(ReadText(path));
    EXPECT_EQ(todos[0].at(std::string(c.kept).substr(0, std::string(c.kept).find(':'))), c.kept);
    EXPECT_EQ(todos[1].at(std::string(c.kept).substr(0, std::string(c.kept).find(':'))), c.kept);
  }
}

TEST_F(StoreOccurrenceTest, DeletingACompletedOccurrenceLeavesAnExdateAndNoOverride) {
  AddCollection("occurrences", "tasks");
  const std::string path = root + "/tasks/weekly_review.ics";
  const int32_t oid = OidOn(4, 5, "Weekly review");
  {
    CPimSession session;
    session.SetTaskComplete(1, oid);
    ASSERT_EQ(TodoProperties(ReadText(path)).size(), 2u);
    EXPECT_EQ(session.DeleteTask(OidOn(4, 5, "Weekly review")), 1);
  }
  EXPECT_TRUE(States(4, 5, "Weekly review").empty());
  EXPECT_EQ(States(4, 12, "Weekly review"), std::vector<std::string>{"12 open k2"});
  const auto todos = TodoProperties(ReadText(path));
  ASSERT_EQ(todos.size(), 1u);
  EXPECT_EQ(todos[0].at("EXDATE"), "EXDATE;TZID=Europe/Berlin:20240405T090000");
}

TEST_F(StoreOccurrenceTest, AnOccurrenceAnotherProgramExcludedIsNotBroughtBackByAToggle) {
  AddCollection("occurrences", "tasks");
  const std::string path = root + "/tasks/weekly_review.ics";
  const int32_t oid = OidOn(4, 5, "Weekly review");
  EditFile(path, "RRULE:FREQ=WEEKLY\r\n", "RRULE:FREQ=WEEKLY\r\nEXDATE;TZID=Europe/Berlin:20240405T090000\r\n");
  const std::string before = ReadText(path);
  ASSERT_TRUE(States(4, 5, "Weekly review").empty());  // the other program's change is read
  CPimSession session;
  EXPECT_EQ(session.SetTaskComplete(1, oid), 1);
  EXPECT_EQ(ReadText(path), before);
  EXPECT_TRUE(States(4, 5, "Weekly review").empty());
  EXPECT_EQ(States(4, 12, "Weekly review"), std::vector<std::string>{"12 open k2"});
}

}  // namespace
