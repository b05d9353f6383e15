// Importing into a store whose files are linked: the import finds stored items as the store
// does, so a linked file is changed where it lies and a file outside the root is not the store's.

#include "pim/store/IcsImport.h"
#include "pim/store/VdirStore.h"
#include "tests/pim/StoreFixture.h"

namespace {

std::string Meeting(int sequence, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:linked-1\r\nSEQUENCE:" +
         std::to_string(sequence) +
         "\r\nDTSTAMP:20240301T080000Z\r\nDTSTART:20240311T090000Z\r\nDTEND:20240311T100000Z\r\nSUMMARY:" + summary +
         "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class StoreImportTest : public StoreTest {
 protected:
  // Plans and applies an import of text; what became of its items ("added", "updated", ...).
  std::vector<std::string> Import(const std::string& text) {
    ImportPlan plan;
    std::string error;
    EXPECT_TRUE(PlanImport(root, text, plan, error)) << error;
    ApplyImport(root, plan);
    std::vector<std::string> actions;
    for (const ImportItem& item : plan.items) {
      actions.push_back(ImportActionName(item.action));
      EXPECT_NE(item.action, ImportAction::refuse) << item.reason;
    }
    return actions;
  }
};

TEST_F(StoreImportTest, ALinkedFileIsUpdatedWhereItLiesAndStaysALink) {
  // The link comes first in the store's order; the file it names is in a later collection.
  const std::string real = dir.WriteFile("store/zz-archive/meeting.ics", Meeting(1, "Review"));
  const std::string link = dir.MakeFolder("store/calendar") + "/meeting.ics";
  std::filesystem::create_symlink(real, link);

  EXPECT_EQ(Import(Meeting(2, "Review moved")), std::vector<std::string>{"updated"});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(ReadText(real).find("SUMMARY:Review moved"), std::string::npos);
  EXPECT_EQ(ItemFiles("calendar"), std::vector<std::string>{link});
}

TEST_F(StoreImportTest, AFileLinkedFromOutsideTheRootIsNotTheStoresAndStaysAsItWas) {
  const std::string outside = dir.WriteFile("elsewhere/meeting.ics", Meeting(1, "Review"));
  const std::string link = dir.MakeFolder("store/calendar") + "/meeting.ics";
  std::filesystem::create_symlink(outside, link);

  EXPECT_EQ(Import(Meeting(2, "Review moved")), std::vector<std::string>{"added"});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadText(outside), Meeting(1, "Review"));
  ASSERT_EQ(ItemFiles("calendar").size(), 2u);
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2024, 3, 11}, {2024, 3, 11}, list, RecordText::withSubjects);
  EXPECT_EQ(Describe(list), std::vector<std::string>{"2024-03-11 10:00 -> 2024-03-11 11:00 k0 Review moved"});
}

// A stored file over the store's size limit is one the store never shows: the import does not
// update it there, where the change could not be seen, but adds the item beside it.
TEST_F(StoreImportTest, AFileTooLargeForTheStoreIsNotUpdatedInPlace) {
  std::string large = Meeting(1, "Review");
  large.insert(large.find("END:VEVENT"), "X-PADDING:" + std::string(kMaxItemFileBytes, 'x') + "\r\n");
  const std::string path = dir.WriteFile("store/calendar/meeting.ics", large);

  EXPECT_EQ(Import(Meeting(2, "Review moved")), std::vector<std::string>{"added"});
  EXPECT_EQ(std::filesystem::file_size(path), large.size());
  testing::internal::CaptureStderr();  // the store says it skips the large file
  CPimSession session;
  AppointmentList list;
  session.QueryAppointments({2024, 3, 11}, {2024, 3, 11}, list, RecordText::withSubjects);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Describe(list), std::vector<std::string>{"2024-03-11 10:00 -> 2024-03-11 11:00 k0 Review moved"});
}

// A collection folder that is a link out of the root is no collection of the store: nothing is
// written through it, where the store would never show it and every import would add it again.
TEST_F(StoreImportTest, NothingIsWrittenThroughACollectionLinkedFromOutsideTheRoot) {
  const std::string outside = dir.MakeFolder("elsewhere");
  std::filesystem::create_symlink(outside, root + "/calendar");
  ImportPlan plan;
  std::string error;
  ASSERT_TRUE(PlanImport(root, Meeting(1, "Review"), plan, error)) << error;
  ApplyImport(root, plan);
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(plan.items[0].action, ImportAction::refuse);
  EXPECT_NE(plan.items[0].reason.find("outside the store"), std::string::npos) << plan.items[0].reason;
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // With a calendar of the store beside it, the item goes there.
  dir.WriteFile("store/personal/displayname", "Personal");
  EXPECT_EQ(Import(Meeting(1, "Review")), std::vector<std::string>{"added"});
  EXPECT_EQ(ItemFiles("personal").size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

// An incoming file nested deeper than any real one is refused before libical sees it, as the
// store refuses such a file, however its BEGIN lines are spelt.
TEST_F(StoreImportTest, AFileNestedTooDeeplyIsRefusedUnread) {
  for (const char* begin : {"BEGIN:X-A\r\n", "BEG\r\n IN:X-A\r\n", "BEGIN;X=1:X-A\r\n"}) {
    SCOPED_TRACE(begin);
    std::string deep = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    for (int i = 0; i < 1000000; ++i) deep += begin;
    for (int i = 0; i < 1000000; ++i) deep += "END:X-A\r\n";
    ImportPlan plan;
    std::string error;
    EXPECT_FALSE(PlanImport(root, deep + "END:VCALENDAR\r\n", plan, error));
    EXPECT_EQ(error, "the iCalendar data cannot be read (components nested too deeply)");
    EXPECT_TRUE(plan.items.empty());
  }
}

}  // namespace
