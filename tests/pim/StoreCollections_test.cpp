// The store's collections as vdirsyncer lays them out: names, colours, kinds, read-only ones,
// hidden ones, and which collection a new appointment or task goes to.

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "base/DateTime.h"
#include "pim/store/IItemStore.h"
#include "tests/pim/StoreFixture.h"
#include "tests/support/IcsWriter.h"

namespace {

class StoreCollectionsTest : public StoreTest {
 protected:
  void TearDown() override {
    SetCollectionSettings({});
    StoreTest::TearDown();
  }

  // A collection folder with vdirsyncer's metadata files (none when empty) and item files.
  void Collection(const std::string& id, const std::string& name, const std::string& color,
                  const std::vector<std::string>& items) {
    const std::string path = root + "/" + id;
    std::filesystem::create_directories(path);
    if (!name.empty()) WriteText(path + "/displayname", name + "\n");
    if (!color.empty()) WriteText(path + "/color", color);
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string file = path + "/" + id + std::to_string(i) + ".ics";
      WriteText(file, ics::Calendar(items[i]));
      written.insert(file);
    }
  }

  // Three calendars: Family (read-only by setting), Personal, Work (appointments and tasks).
  void ThreeCalendars() {
    Collection("family", "Family", "", {ics::Event("f1", "20270110T100000", "20270110T110000", "Zoo")});
    Collection("personal", "Personal", "#3366CC", {ics::Event("p1", "20270110T120000", "20270110T130000", "Lunch")});
    Collection("work", "Work", "#CC3300FF",
               {ics::Event("w1", "20270110T090000", "20270110T100000", "Standup"),
                ics::Task("w2", "20270110", "Report")});
  }

  // The folders of the .ics files the test did not write, relative to the root.
  std::vector<std::string> NewFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.path().extension() == ".ics" && !written.contains(entry.path().string())) {
        found.push_back(std::filesystem::relative(entry.path().parent_path(), root).string());
      }
    }
    return found;
  }

  std::set<std::string> written;

  static AppointmentRecord NewAppointment(const std::string& collection = "") {
    AppointmentRecord r;
    MakeSystemTime(r.start, 2027, 1, 12, 10, 0, 0);
    MakeSystemTime(r.end, 2027, 1, 12, 11, 0, 0);
    r.subject = CWideString(u"New");
    r.collection = collection;
    return r;
  }

  static TaskRecord NewTask() {
    TaskRecord r;
    MakeSystemTime(r.start, 2027, 1, 12, 0, 0, 0);
    r.subject = CWideString(u"New task");
    return r;
  }
};

TEST_F(StoreCollectionsTest, NamesColoursKindsAndWhoMayBeWrittenInDisplayNameOrder) {
  ThreeCalendars();
  Collection("empty", "", "", {});
  SetCollectionSettings(MakeCollectionSettings("", "", "", "Family"));
  CPimSession session;
  std::vector<std::string> lines;
  for (const CalendarRecord& c : session.QueryCalendars()) {
    char color[16] = "-";
    if (c.hasColor) std::snprintf(color, sizeof color, "%06x", static_cast<unsigned>(c.color));
    lines.push_back(c.id + " " + Utf8(c.name) + " " + color + (c.writable ? " rw" : " ro") +
                    (c.holdsAppointments ? " E" : "") + (c.holdsTasks ? " T" : "") +
                    (c.isDefaultCalendar ? " default-calendar" : "") + (c.isDefaultTaskList ? " default-tasks" : ""));
  }
  // COLORREF is 0x00BBGGRR; the color file's alpha is dropped.
  EXPECT_EQ(lines, (std::vector<std::string>{"empty empty - rw", "family Family - ro E",
                                             "personal Personal cc6633 rw E default-calendar",
                                             "work Work 0033cc rw E T default-tasks"}));
}

struct PlaceCase {
  const char* defaultCalendar;
  const char* defaultTaskList;
  const char* hidden;
  const char* appointmentGoesTo;  // "" when it is refused
  const char* taskGoesTo;
};

TEST_F(StoreCollectionsTest, NewItemsGoWhereTheKeysAndTheCollectionsSay) {
  const PlaceCase cases[] = {
      {"", "", "", "personal", "work"},                  // first writable holding the kind
      {"Work", "", "", "work", "work"},                  // by display name
      {"work", "personal", "", "work", "personal"},      // by id, each kind its own
      {"nowhere", "", "", "personal", "work"},           // an unknown name is passed over
      {"Family", "Family", "", "", ""},                  // named but read-only: refused, not moved
      {"", "", "Personal", "work", "work"},              // hidden ones are not chosen
      {"", "", "Personal,Work", "calendar", "tasks"},    // nothing left: the program's own folders
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(std::string(c.defaultCalendar) + "|" + c.defaultTaskList + "|" + c.hidden);
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    ResetStoreCacheForTesting();
    ThreeCalendars();
    SetCollectionSettings(MakeCollectionSettings(c.defaultCalendar, c.defaultTaskList, c.hidden, "Family"));
    CPimSession session;
    const std::string wanted = c.appointmentGoesTo;
    EXPECT_EQ(session.AddAppointment(NewAppointment()), wanted.empty() ? 0 : 1);
    if (wanted.empty()) {
      EXPECT_EQ(session.LastWriteResult().error, WriteError::readOnly);
    }
    EXPECT_EQ(session.AddTask(NewTask()), std::string(c.taskGoesTo).empty() ? 0 : 1);
    std::vector<std::string> expected;
    if (!wanted.empty()) expected.push_back(wanted);
    if (*c.taskGoesTo) expected.push_back(c.taskGoesTo);
    std::vector<std::string> got = NewFiles();
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
}

TEST_F(StoreCollectionsTest, TheStoresWithoutAPlaceForAKind) {
  // Only appointments, in a folder of the user's own (no metadata): tasks get a folder of their own.
  Collection("local", "", "", {ics::Event("p1", "20270110T120000", "20270110T130000", "Lunch")});
  {
    CPimSession session;
    EXPECT_EQ(session.AddTask(NewTask()), 1);
  }
  EXPECT_EQ(ItemFiles("tasks").size(), 1u);
  // In a synced calendar, the tasks go where the appointments go: a folder of our own would never
  // reach the server.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ResetStoreCacheForTesting();
  Collection("personal", "Personal", "", {ics::Event("p1", "20270110T120000", "20270110T130000", "Lunch")});
  {
    CPimSession session;
    EXPECT_EQ(session.AddTask(NewTask()), 1);
  }
  EXPECT_EQ(ItemFiles("personal").size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(root + "/tasks"));
  // Calendars synced before anything is in them: appointments go to the first, by name.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ResetStoreCacheForTesting();
  Collection("b-home", "Home", "#00ff00", {});
  Collection("a-office", "Office", "", {});
  {
    CPimSession session;
    EXPECT_EQ(session.AddAppointment(NewAppointment()), 1);
  }
  EXPECT_EQ(ItemFiles("b-home").size(), 1u);
  // The store named as one calendar's folder, synced before anything is in it.
  ResetStoreCacheForTesting();
  SetStoreRootSetting(root + "/a-office");
  {
    CPimSession session;
    EXPECT_EQ(session.AddAppointment(NewAppointment()), 1);
  }
  SetStoreRootSetting(root);
  EXPECT_EQ(ItemFiles("a-office").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(root + "/a-office/calendar"));
  // An empty store gets the program's own two folders.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ResetStoreCacheForTesting();
  {
    CPimSession session;
    EXPECT_EQ(session.AddAppointment(NewAppointment()), 1);
    EXPECT_EQ(session.AddTask(NewTask()), 1);
  }
  EXPECT_EQ(ItemFiles("calendar").size(), 1u);
  EXPECT_EQ(ItemFiles("tasks").size(), 1u);
}

TEST_F(StoreCollectionsTest, ARootHoldingItemsIsOneCalendarWrittenIntoNeverBelow) {
  WriteText(root + "/lunch.ics", ics::Calendar(ics::Event("l1", "20270112T120000", "20270112T130000", "Lunch")));
  WriteText(root + "/displayname", "Personal\n");
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2027, 1, 12}, {2027, 1, 12}, list, RecordText::withSubjects);
  ASSERT_EQ(Describe(list), (std::vector<std::string>{"2027-01-12 12:00 -> 2027-01-12 13:00 k0 Lunch"}));
  EXPECT_EQ(list[0].collection, "store");  // the root folder's own name
  EXPECT_EQ(session.AddAppointment(NewAppointment()), 1);
  EXPECT_EQ(session.AddTask(NewTask()), 1);
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  }
  EXPECT_TRUE(folders.empty()) << folders[0];
  EXPECT_EQ(ItemFiles("").size(), 3u);
  const std::vector<CalendarRecord> calendars = session.QueryCalendars();
  ASSERT_EQ(calendars.size(), 1u);
  EXPECT_EQ(Utf8(calendars[0].name), "Personal");
  EXPECT_TRUE(calendars[0].isDefaultCalendar && calendars[0].isDefaultTaskList);
}

TEST_F(StoreCollectionsTest, HiddenCalendarsAreLeftOutOfQueriesAndRecordsKnowTheirCalendar) {
  ThreeCalendars();
  SetCollectionSettings(MakeCollectionSettings("", "", "Work, family", ""));
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2027, 1, 10}, {2027, 1, 10}, list, RecordText::withSubjects);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(Utf8(list[0].subject), "Lunch");
  EXPECT_EQ(list[0].collection, "personal");
  TaskList tasks;
  session.QueryTasks({2027, 1, 10}, {2027, 1, 10}, tasks, RecordText::withSubjects);
  EXPECT_EQ(tasks.GetCount(), 0);
  SetCollectionSettings({});
  session.QueryTasks({2027, 1, 10}, {2027, 1, 10}, tasks, RecordText::withSubjects);
  ASSERT_EQ(tasks.GetCount(), 1);
  EXPECT_EQ(tasks[0].collection, "work");
}

TEST_F(StoreCollectionsTest, ReadOnlyCalendarsRefuseEveryWriteAndKeepTheirFiles) {
  ThreeCalendars();
  SetCollectionSettings(MakeCollectionSettings("", "", "", "work"));
  const std::string path = root + "/work/work1.ics";
  const std::string before = ReadText(path);
  CPimSession session;
  TaskList tasks;
  session.QueryTasks({2027, 1, 10}, {2027, 1, 10}, tasks, RecordText::withSubjects);
  ASSERT_EQ(tasks.GetCount(), 1);
  EXPECT_EQ(session.SetTaskComplete(1, tasks[0].oid), 0);
  EXPECT_EQ(session.LastWriteResult().error, WriteError::readOnly);
  EXPECT_EQ(session.DeleteTask(tasks[0].oid), 0);
  EXPECT_EQ(session.AddAppointment(NewAppointment("work")), 0);
  EXPECT_EQ(session.LastWriteResult().error, WriteError::readOnly);
  EXPECT_EQ(ReadText(path), before);
  EXPECT_EQ(ItemFiles("work").size(), 2u);
}

TEST_F(StoreCollectionsTest, ARewriteKeepsTheFilesModeAndAVanishedFolderIsSaid) {
  ThreeCalendars();
  const std::string path = root + "/work/work1.ics";
  chmod(path.c_str(), 0644);
  CPimSession session;
  TaskList tasks;
  session.QueryTasks({2027, 1, 10}, {2027, 1, 10}, tasks, RecordText::withSubjects);
  ASSERT_EQ(tasks.GetCount(), 1);
  EXPECT_EQ(session.SetTaskComplete(1, tasks[0].oid), 1);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_NE(ReadText(path).find("STATUS:COMPLETED"), std::string::npos);
  std::filesystem::remove_all(root + "/personal");
  EXPECT_EQ(session.AddAppointment(NewAppointment("personal")), 0);
  EXPECT_EQ(session.LastWriteResult().error, WriteError::folderMissing);
}

// An item reference names the collection and kind as well as the object id: a reference that
// names another collection or kind finds nothing.
TEST_F(StoreCollectionsTest, AnItemReferenceFindsItsItemOnlyInItsCollectionAndKind) {
  ThreeCalendars();
  std::unique_ptr<IItemStore> store = CreateItemStore();
  ASSERT_TRUE(store->Logon());
  auto items = store->Restrict(ItemKind::event, {2027, 1, 10}, {2027, 1, 10});
  StoreItem item;
  ASSERT_TRUE(items && items->Item(1, ItemTexts::subject, item));
  ASSERT_EQ(item.subject, "Standup");
  EXPECT_EQ(item.collection, "work");
  EXPECT_NE(store->GetItem({"work", ItemKind::event, item.oid}), nullptr);
  EXPECT_NE(store->GetItem({"", ItemKind::event, item.oid}), nullptr);
  EXPECT_EQ(store->GetItem({"personal", ItemKind::event, item.oid}), nullptr);
  EXPECT_EQ(store->GetItem({"work", ItemKind::todo, item.oid}), nullptr);
  EXPECT_EQ(store->GetItem({"nowhere", ItemKind::event, item.oid}), nullptr);
}

}  // namespace
