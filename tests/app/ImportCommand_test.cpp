// Importing calendar files into the store: new items, repeats, newer versions, cancellations,
// files that are no calendar; read back through the store and by khal.

#include <sys/wait.h>

#include <array>
#include <map>
#include <set>
#include <thread>

#include "app/ImportCommand.h"
#include "tests/app/CommandRun.h"
#include "tests/pim/StoreFixture.h"
#include "tests/support/ExternalProgram.h"
#include "tests/support/ShippedLanguage.h"

namespace {

// Imports calendar files into a store of the test's own and checks three things: the report lines,
// the exit status and what the store holds afterwards. Most tests go through Import, which runs
// the command in this process, and then look at the raw files with StoreFiles and Slurp or at the
// items with Stored. Source files live in a folder beside the store, so a count of the store's
// files is not disturbed by them. Other tests call the planning functions directly, start two
// processes at once or let khal read the result.
struct ImportRun {
  // 0 when nothing was refused, 1 when an item was refused, 2 when the file could not be imported
  // at all, as the tests below expect.
  int status;
  // Tab-separated: the action, the start date, the subject and, where there is one, a note in
  // parentheses. A missing date or subject leaves its field empty, so the tabs stay in place.
  std::vector<std::string> lines;
  std::string err;
};

// `pelmora --import path` into the fixture's store, its report split into lines.
ImportRun Import(const std::string& path, const std::string& store) {
  const app_test::CommandRun run = app_test::RunCommand({"--import", path, "--store", store});
  ImportRun result{run.status, {}, run.err};
  std::istringstream lines(run.out);
  // getline drops the line end, and a run that printed nothing gives an empty list, not one empty
  // line.
  for (std::string line; std::getline(lines, line);) result.lines.push_back(line);
  return result;
}

// The first word of each report line.
std::vector<std::string> Actions(const ImportRun& run) {
  std::vector<std::string> actions;
  // "added\t2024-01-08\tStandup" gives "added". A line without a tab is taken whole, because find
  // then returns npos.
  for (const std::string& line : run.lines) actions.push_back(line.substr(0, line.find('\t')));
  return actions;
}

// Binary mode keeps the CRLF line ends that some checks search for. A file that cannot be opened
// reads as empty text.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first version of a meeting: SEQUENCE 1, on 11 March 2024.
constexpr char kMeetingV1[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
    "UID:review-2024.example.org\r\nSEQUENCE:1\r\nDTSTAMP:20240301T080000Z\r\n"
    "DTSTART:20240311T090000Z\r\nDTEND:20240311T100000Z\r\nSUMMARY:Design review\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";
// The same UID with SEQUENCE 2, a later DTSTAMP, a start one day later and a new summary, so an
// import can tell it is newer and the tests can tell which version is stored.
constexpr char kMeetingV2[] =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
    "UID:review-2024.example.org\r\nSEQUENCE:2\r\nDTSTAMP:20240302T080000Z\r\n"
    "DTSTART:20240312T090000Z\r\nDTEND:20240312T100000Z\r\nSUMMARY:Design review (moved)\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

class ImportCommandTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Built from root, so the base SetUp has to run first. The folder lies beside the store, not
    // in it.
    sources = root + "-sources";
    std::filesystem::create_directories(sources);
  }
  void TearDown() override {
    // The error code overload keeps a failed removal from throwing, so the base TearDown still
    // runs.
    std::error_code ignored;
    std::filesystem::remove_all(sources, ignored);
    StoreTest::TearDown();
  }

  std::string Source(const std::string& name, const std::string& text) {
    const std::string path = sources + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Looks through the collection folders as well. The order of directory entries is unspecified,
  // so callers take the first entry where one file is expected, or compare by path.
  std::vector<std::filesystem::path> StoreFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    return files;
  }

  // Subjects of the store's items starting on each day of the range, as "YYYY-MM-DD subject".
  std::vector<std::string> Stored(ItemKind kind, StoreDate first, StoreDate last) {
    // The files may have changed since the store was last read in this process, so the cache is
    // dropped to make the answer come from disk.
    ResetStoreCacheForTesting();
    std::unique_ptr<IItemStore> store = CreateItemStore();
    EXPECT_TRUE(store->Logon());
    std::vector<std::string> out;
    auto items = store->Restrict(kind, first, last);
    StoreItem item;
    // Positions start at 1, and the loop ends at the first one Item does not fill. A null result
    // from Restrict gives an empty list.
    for (int i = 1; items && items->Item(i, ItemTexts::subject, item); ++i) {
      // Room for "2024-03-11", ten characters, and the terminating null.
      char day[16];
      std::snprintf(day, sizeof day, "%04d-%02d-%02d", item.start.year, item.start.month, item.start.day);
      out.push_back(std::string(day) + " " + item.subject);
    }
    return out;
  }

  std::string sources;
};

// Imports files as three programs export them and checks the folder, name, content and permissions
// of what is stored.
TEST_F(ImportCommandTest, AddsEventsASeriesWithItsOverrideAndATask) {
  // The fixtures hold what the test counts on: four events, one series with a moved occurrence,
  // one task.
  ASSERT_EQ(Slurp(DataDir() + "/outlook/export.ics").find("BEGIN:VTODO"), std::string::npos);
  ASSERT_NE(Slurp(DataDir() + "/google/weekly_standup.ics").find("RECURRENCE-ID"), std::string::npos);
  ASSERT_NE(Slurp(DataDir() + "/thunderbird/taxes.ics").find("BEGIN:VTODO"), std::string::npos);

  const ImportRun outlook = Import(DataDir() + "/outlook/export.ics", root);
  EXPECT_EQ(outlook.status, 0) << outlook.err;
  EXPECT_EQ(Actions(outlook), (std::vector<std::string>{"added", "added", "added", "added"}));
  // The series and its moved occurrence make one report line, dated by the first occurrence.
  EXPECT_EQ(Import(DataDir() + "/google/weekly_standup.ics", root).lines,
            std::vector<std::string>{"added\t2024-01-08\tStandup"});
  EXPECT_EQ(Import(DataDir() + "/thunderbird/taxes.ics", root).lines.size(), 1u);

  // Four events and one series: the moved occurrence shares the file of its series, or there would
  // be six.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/calendar"), {}), 5);
  // A task goes to a folder of its own.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/tasks"), {}), 1);
  // The series keeps its exception date and its moved occurrence: the 17th is gone, the
  // 24th's occurrence shows on the 25th.
  EXPECT_EQ(Stored(ItemKind::event, {2024, 1, 15}, {2024, 1, 26}),
            (std::vector<std::string>{"2024-01-15 Standup", "2024-01-22 Standup", "2024-01-25 Standup (moved)"}));
  EXPECT_EQ(Stored(ItemKind::todo, {2024, 1, 1}, {2024, 12, 31}).size(), 1u);
  // A file is named after its UID only when the UID makes a safe name ('@' does not).
  EXPECT_TRUE(std::filesystem::exists(
      root +
      "/calendar/"
      "040000008200E00074C5B7101A82E00800000000A0B1C2D3E4F5D901000000000000000010000000F1E2D3C4B5A69788.ics"));
  // This is the UID of the standup series; the '@' keeps it from being used as the file name.
  EXPECT_FALSE(std::filesystem::exists(root + "/calendar/4kq9v1d0s7m3fj8h2c6bq1e5rt@google.com.ics"));
  // Files carry no METHOD and are the owner's only.
  for (const auto& file : StoreFiles()) {
    EXPECT_EQ(Slurp(file).find("METHOD:"), std::string::npos) << file;
    // Compares the whole set of permission bits, so an extra bit for the group or others fails as
    // well as a missing one.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

// The second run has to recognise the four items by what is stored and leave their files alone.
TEST_F(ImportCommandTest, ImportingAgainChangesNothing) {
  const std::string path = DataDir() + "/outlook/export.ics";
  ASSERT_EQ(Import(path, root).status, 0);
  std::map<std::string, std::string> before;
  // Keyed by path, so the comparison at the end catches a file that was added, removed, renamed or
  // changed in content.
  for (const auto& file : StoreFiles()) before[file] = Slurp(file);
  const ImportRun again = Import(path, root);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(Actions(again), (std::vector<std::string>{"unchanged", "unchanged", "unchanged", "unchanged"}));
  std::map<std::string, std::string> after;
  for (const auto& file : StoreFiles()) after[file] = Slurp(file);
  EXPECT_EQ(after, before);
}

// The calendar asks before an import only when the plan would change the store.
TEST(ImportChangesStoreTest, OnlyAddedUpdatedOrRemovedItemsChangeTheStore) {
  using A = ImportAction;
  // A refused item counts as no change by itself, but does not hide an added one beside it.
  const struct {
    std::vector<ImportAction> actions;
    bool changes;
  } cases[] = {
      {{}, false},
      {{A::unchanged, A::refuse}, false},
      {{A::refuse, A::add}, true},
      {{A::unchanged, A::update}, true},
      {{A::remove}, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ImportPlan plan;
    // emplace_back makes a default item and returns a reference to it; the action is the one field
    // the check is given.
    for (ImportAction action : cases[i].actions) plan.items.emplace_back().action = action;
    EXPECT_EQ(ImportChangesStore(plan), cases[i].changes);
  }
}

// SEQUENCE decides between two versions of one UID, whatever order they arrive in: 2 replaces 1,
// and 1 arriving after 2 is reported as unchanged.
TEST_F(ImportCommandTest, ANewerSequenceUpdatesInPlaceAndAnOlderOneDoesNot) {
  ASSERT_EQ(Import(Source("v1.ics", kMeetingV1), root).lines,
            std::vector<std::string>{"added\t2024-03-11\tDesign review"});
  const ImportRun update = Import(Source("v2.ics", kMeetingV2), root);
  EXPECT_EQ(update.lines, std::vector<std::string>{"updated\t2024-03-12\tDesign review (moved)"});
  const std::vector<std::filesystem::path> files = StoreFiles();
  // One file proves that the update rewrote the first one and did not add a second beside it.
  ASSERT_EQ(files.size(), 1u);
  // This UID has letters, digits, dots and a hyphen, so it serves as the file name unchanged.
  EXPECT_EQ(files[0].filename(), "review-2024.example.org.ics");
  EXPECT_EQ(Stored(ItemKind::event, {2024, 3, 1}, {2024, 3, 31}),
            std::vector<std::string>{"2024-03-12 Design review (moved)"});

  // The first invitation arriving late leaves the newer version alone.
  const ImportRun stale = Import(sources + "/v1.ics", root);
  EXPECT_EQ(Actions(stale), std::vector<std::string>{"unchanged"});
  EXPECT_EQ(Stored(ItemKind::event, {2024, 3, 1}, {2024, 3, 31}),
            std::vector<std::string>{"2024-03-12 Design review (moved)"});
}

// An organizer's update replaces what the organizer says and keeps what the user added: their
// reminder, their categories and another program's X- property (RFC 5546).
TEST_F(ImportCommandTest, AnUpdatedInvitationKeepsTheUsersOwnReminderAndCategories) {
  ASSERT_EQ(Actions(Import(Source("v1.ics", kMeetingV1), root)), std::vector<std::string>{"added"});
  const std::filesystem::path file = StoreFiles().at(0);
  std::string text = Slurp(file);
  // Stands for what the user and another program added after the import; none of it is in the
  // second version, so it can survive only if the update merges.
  const std::string own =
      "CATEGORIES:Mine\r\nX-OTHER-APP-NOTE:keep\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT10M\r\n"
      "DESCRIPTION:Soon\r\nEND:VALARM\r\n";
  // Placed before END:VEVENT, the lines fall inside the event and not after it.
  text.insert(text.find("END:VEVENT"), own);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  ASSERT_EQ(Actions(Import(Source("v2.ics", kMeetingV2), root)), std::vector<std::string>{"updated"});
  const std::string after = Slurp(file);
  EXPECT_NE(after.find("SUMMARY:Design review (moved)"), std::string::npos);
  // The line end matters: without it the search text would also match the start of "Design review
  // (moved)".
  EXPECT_EQ(after.find("SUMMARY:Design review\r\n"), std::string::npos);
  for (const char* kept : {"TRIGGER:-PT10M", "CATEGORIES:Mine", "X-OTHER-APP-NOTE:keep"}) {
    EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
  }
}

// A reply sets the answering attendee's PARTSTAT in the stored item and says so; a reply to an
// invitation the store does not hold is refused with that reason.
TEST_F(ImportCommandTest, AReplySetsTheAttendeesAnswer) {
  // Two attendees, so that the test can see the reply change one and leave the other.
  const std::string invitation =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
      "UID:party-1\r\nSEQUENCE:0\r\nDTSTAMP:20240301T080000Z\r\nDTSTART:20240315T180000Z\r\n"
      "DTEND:20240315T220000Z\r\nSUMMARY:Party\r\nORGANIZER:mailto:me@example.org\r\n"
      "ATTENDEE;CN=Ann;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:ann@example.org\r\n"
      "ATTENDEE;CN=Bob;PARTSTAT=NEEDS-ACTION:mailto:bob@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  ASSERT_EQ(Actions(Import(Source("party.ics", invitation), root)), std::vector<std::string>{"added"});
  const std::string reply =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nMETHOD:REPLY\r\nBEGIN:VEVENT\r\n"
      "UID:party-1\r\nSEQUENCE:0\r\nDTSTAMP:20240302T080000Z\r\nDTSTART:20240315T180000Z\r\n"
      "ORGANIZER:mailto:me@example.org\r\nATTENDEE;PARTSTAT=ACCEPTED:MAILTO:Ann@Example.org\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n";
  const ImportRun run = Import(Source("reply.ics", reply), root);
  EXPECT_EQ(run.status, 0);
  // The subject field is empty because the reply has none; the date is the one in the reply.
  EXPECT_EQ(run.lines, std::vector<std::string>{"updated\t2024-03-15\t\t(ann@example.org ACCEPTED)"});
  const std::string after = Slurp(StoreFiles().at(0));
  // Just the PARTSTAT value changes: the name, RSVP and the stored spelling of the address stay.
  EXPECT_NE(after.find("ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED;RSVP=TRUE:mailto:ann@example.org"), std::string::npos)
      << after;
  EXPECT_NE(after.find("ATTENDEE;CN=Bob;PARTSTAT=NEEDS-ACTION:mailto:bob@example.org"), std::string::npos);
  // The reply's missing summary must not erase the stored one.
  EXPECT_NE(after.find("SUMMARY:Party"), std::string::npos);

  std::string stray = reply;
  // Replaces the seven characters of the UID with seven others, which makes the same reply answer
  // an unknown invitation.
  stray.replace(stray.find("party-1"), 7, "other-1");
  const ImportRun refused = Import(Source("stray.ics", stray), root);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.lines,
            std::vector<std::string>{"refused\t2024-03-15\t\t(it answers an invitation the store does not hold)"});
}

// One series is cancelled in two steps: with a RECURRENCE-ID a single occurrence goes, without one
// the whole item.
TEST_F(ImportCommandTest, CancellationRemovesAnOccurrenceThenTheWholeItem) {
  ASSERT_EQ(Import(DataDir() + "/google/weekly_standup.ics", root).status, 0);
  // Ends inside the VEVENT, so that both cancellations below can add their own dates and close it.
  const std::string header =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nMETHOD:CANCEL\r\nBEGIN:VEVENT\r\n"
      "UID:4kq9v1d0s7m3fj8h2c6bq1e5rt@google.com\r\nSEQUENCE:4\r\nDTSTAMP:20240106T080000Z\r\n";
  // Names the occurrence of Wednesday 10 January at 09:30 in Berlin.
  const ImportRun one = Import(Source("cancel-one.ics", header + "RECURRENCE-ID;TZID=Europe/Berlin:20240110T093000\r\n"
                                                                 "DTSTART;TZID=Europe/Berlin:20240110T093000\r\n"
                                                                 "END:VEVENT\r\nEND:VCALENDAR\r\n"),
                               root);
  EXPECT_EQ(Actions(one), std::vector<std::string>{"removed"});
  // The range covers Monday to Friday of that week; Monday's occurrence stays and Wednesday's is
  // gone.
  EXPECT_EQ(Stored(ItemKind::event, {2024, 1, 8}, {2024, 1, 12}),
            (std::vector<std::string>{"2024-01-08 Standup"}));
  // The following week still has its Monday, so the series itself was not cut short.
  EXPECT_EQ(Stored(ItemKind::event, {2024, 1, 15}, {2024, 1, 15}),
            (std::vector<std::string>{"2024-01-15 Standup"}));

  const ImportRun all = Import(Source("cancel-all.ics", header + "DTSTART;TZID=Europe/Berlin:20240108T093000\r\n"
                                                                 "END:VEVENT\r\nEND:VCALENDAR\r\n"),
                               root);
  EXPECT_EQ(Actions(all), std::vector<std::string>{"removed"});
  // The moved occurrence goes too, as it is kept in the file of the series.
  EXPECT_TRUE(StoreFiles().empty());
  // Cancelling what the store does not hold changes nothing.
  EXPECT_EQ(Actions(Import(sources + "/cancel-all.ics", root)), std::vector<std::string>{"unchanged"});
}

// Copies of one item in several files (another program's, or those an older import made twice):
// a cancellation removes them all, and says "removed" only when none is left to show it again.
TEST_F(ImportCommandTest, CancellationRemovesEveryCopyOfTheItem) {
  // 14 is the length of "METHOD:REQUEST". Starting from the second version gives the cancellation
  // SEQUENCE 2, newer than the copies it has to remove.
  const std::string cancel =
      std::string(kMeetingV2).replace(std::string(kMeetingV2).find("METHOD:REQUEST"), 14, "METHOD:CANCEL");
  // Written past the import, which would have recognised the UID and kept a single file. Two
  // copies share a folder and the third lies in another collection.
  dir.WriteFile("store/calendar/a.ics", kMeetingV1);
  dir.WriteFile("store/calendar/b.ics", kMeetingV1);
  dir.WriteFile("store/work/c.ics", kMeetingV1);
  const ImportRun removed = Import(Source("cancel.ics", cancel), root);
  // Three files go, but the item is reported once.
  EXPECT_EQ(Actions(removed), std::vector<std::string>{"removed"});
  EXPECT_TRUE(StoreFiles().empty());

  // A copy with a line libical cannot read goes too: edits keep such lines, so nothing stops it.
  std::string damaged = kMeetingV1;
  Replace(damaged, "DTEND:20240311T100000Z", "DTEND:not a time");
  dir.WriteFile("store/calendar/a.ics", kMeetingV1);
  dir.WriteFile("store/calendar/b.ics", damaged);
  EXPECT_EQ(Actions(Import(Source("cancel.ics", cancel), root)), std::vector<std::string>{"removed"});
  EXPECT_TRUE(StoreFiles().empty());
}

// What the box over an opened file says is in the user's language, for each reason.
TEST_F(ImportCommandTest, TheReasonAFileCannotBeImportedIsInTheUsersLanguage) {
  // Loads the German texts the program ships, so the expected sentences below are those of the
  // translation.
  const ShippedLanguage words("de");
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {Source("text.ics", "Meeting on Monday at nine\n"), "Die Datei ist keine Kalenderdatei (iCalendar)."},
      {sources + "/missing.ics", "Die Datei kann nicht gelesen werden."},
  };
  for (const auto& c : cases) {
    ImportPlan plan;
    std::string error;
    // A plan that cannot be made returns false and leaves the path and the translated reason in
    // error.
    EXPECT_FALSE(PlanImportFile(words, c.path, root, plan, error));
    EXPECT_EQ(error, c.path + ": " + c.says);
  }
  // The setting is emptied so that the root comes from the environment, which names a folder
  // nobody created.
  setenv("PELMORA_STORE", (root + "/missing-store").c_str(), 1);
  SetStoreRootSetting("");
  std::string error;
  EXPECT_EQ(ImportStoreRoot(words, error), "");
  EXPECT_EQ(error, "Der Kalenderordner " + root + "/missing-store kann nicht verwendet werden.");
  // Puts the environment and the store setting back to what the fixture set up.
  unsetenv("PELMORA_STORE");
  SetStoreRootSetting(root);
}

// A file that cannot be imported as a whole exits with 2, prints no report line and names its path
// in the error. That differs from a readable calendar with a refused item, which exits with 1.
TEST_F(ImportCommandTest, FilesThatAreNoCalendarAddNothing) {
  // Cut before END:VEVENT, so both the event and the calendar around it are left unclosed.
  const std::string truncated = std::string(kMeetingV1).substr(0, std::string(kMeetingV1).find("END:VEVENT"));
  const std::vector<std::string> paths = {
      Source("empty.ics", ""),
      Source("truncated.ics", truncated),
      Source("text.ics", "Meeting on Monday at nine\n"),
      DataDir() + "/misc/garbage.ics",
      sources + "/missing.ics",
  };
  for (const std::string& path : paths) {
    const ImportRun run = Import(path, root);
    EXPECT_EQ(run.status, 2) << path;
    EXPECT_TRUE(run.lines.empty()) << path;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
  }
  // Stricter than counting files: not even a collection folder may have been created.
  EXPECT_TRUE(std::filesystem::is_empty(root));
}

// Free/busy data refused beside an event of the same UID (as a car rental's mail has them)
// leaves the event's file whole: the refused part is never written (a fuzz finding: an empty
// file the store could not read).
TEST_F(ImportCommandTest, ARefusedComponentBesideAnItemOfItsUidWritesNothing) {
  const std::string path = Source(
      "rental.ics",
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nMETHOD:PUBLISH\r\nBEGIN:VFREEBUSY\r\n"
      "FREEBUSY;FBTYPE=FREE:20190624T063000Z/20190624T163000Z\r\nUID:rent-1\r\nDTSTAMP:20190612T104813Z\r\n"
      "END:VFREEBUSY\r\nBEGIN:VEVENT\r\nUID:rent-1\r\nDTSTAMP:20190612T104813Z\r\nDTSTART:20190624T063000Z\r\n"
      "DTEND:20190624T163000Z\r\nSUMMARY:Car\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  const ImportRun run = Import(path, root);
  // The report follows the order of the components in the file, with the refused free/busy part
  // first.
  EXPECT_EQ(Actions(run), (std::vector<std::string>{"refused", "added"}));
  const std::vector<std::filesystem::path> files = StoreFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(Slurp(files[0]).find("SUMMARY:Car"), std::string::npos);
}

// Refusals are decided item by item, so the one good event between two refused components is still
// stored.
TEST_F(ImportCommandTest, JournalsAreRefusedAndItemsWithoutUidGetAStableOne) {
  const std::string path =
      Source("mixed.ics",
             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
             "BEGIN:VJOURNAL\r\nUID:j1\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Diary\r\nEND:VJOURNAL\r\n"
             "BEGIN:VEVENT\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240401\r\n"
             "SUMMARY:No UID\r\nEND:VEVENT\r\n"
             "BEGIN:VEVENT\r\nUID:nostart\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Floating idea\r\n"
             "END:VEVENT\r\nEND:VCALENDAR\r\n");
  const ImportRun first = Import(path, root);
  EXPECT_EQ(first.status, 1);  // some items were refused
  ASSERT_EQ(first.lines.size(), 3u);
  // The date field is empty, as the journal entry has no start.
  EXPECT_EQ(first.lines[0], "refused\t\tDiary\t(journal entries are not kept)");
  EXPECT_EQ(first.lines[1], "added\t2024-04-01\tNo UID");
  EXPECT_EQ(first.lines[2], "refused\t\tFloating idea\t(it has no valid start (DTSTART))");
  // The event without a UID is found again, so the UID it is given has to come out the same on
  // both runs; a random one would add a second copy.
  EXPECT_EQ(Actions(Import(path, root)), (std::vector<std::string>{"refused", "unchanged", "refused"}));
  EXPECT_EQ(StoreFiles().size(), 1u);
}

// Two runs of the same file at once, as two processes (a double click on a mailed file, a
// script): every item is stored once, one run adds it and the other finds it; a cancellation
// afterwards leaves no copy behind.
TEST_F(ImportCommandTest, TwoImportsAtOnceStoreEachItemOnce) {
  // Enough items that the two processes are likely to overlap while they write.
  constexpr int kItems = 300;
  std::string file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
  std::string cancel = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nMETHOD:CANCEL\r\n";
  for (int i = 0; i < kItems; ++i) {
    char event[256];
    // The hour wraps so that it stays valid: item 25 starts at 01:00. The longest event takes 115
    // characters, well within the buffer.
    std::snprintf(event, sizeof event,
                  "BEGIN:VEVENT\r\nUID:load-%d\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240301T%02d0000Z\r\n"
                  "SUMMARY:Load item %d\r\nEND:VEVENT\r\n",
                  i, i % 24, i);
    file += event;
    // The same UID and start as the event above, with a DTSTAMP one day later so that the
    // cancellation is the newer of the two.
    std::snprintf(event, sizeof event,
                  "BEGIN:VEVENT\r\nUID:load-%d\r\nDTSTAMP:20240102T000000Z\r\nDTSTART:20240301T%02d0000Z\r\n"
                  "STATUS:CANCELLED\r\nEND:VEVENT\r\n",
                  i, i % 24);
    cancel += event;
  }
  file += "END:VCALENDAR\r\n";
  cancel += "END:VCALENDAR\r\n";
  const std::string path = Source("load.ics", file);

  // Each thread writes its own slot and the slots are read after the join, so no lock is needed.
  std::string outputs[2];
  int statuses[2] = {-1, -1};
  {
    std::thread runs[2];
    for (int r = 0; r < 2; ++r) {
      // r is captured by value: the loop variable changes while the thread is running.
      runs[r] = std::thread([&, r] {
        statuses[r] = pelmora::test::RunForOutput({PELMORA_BINARY, "--import", path, "--store", root}, {},
                                                  &outputs[r], true);
      });
    }
    // A std::thread destroyed without being joined would end the test program.
    for (std::thread& run : runs) run.join();
  }
  std::map<std::string, int> actions;
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(statuses[r], 0);
    std::istringstream lines(outputs[r]);
    for (std::string line; std::getline(lines, line);) ++actions[line.substr(0, line.find('\t'))];
  }
  // Which run adds an item is left to chance, so just the sums are fixed: 600 lines, 300 of them
  // added and 300 unchanged.
  EXPECT_EQ(actions, (std::map<std::string, int>{{"added", kItems}, {"unchanged", kItems}}));
  EXPECT_EQ(StoreFiles().size(), static_cast<size_t>(kItems));

  const ImportRun cancelled = Import(Source("cancel.ics", cancel), root);
  EXPECT_EQ(cancelled.status, 0) << cancelled.err;
  // The parentheses make a vector of 300 equal strings, one report line for each item.
  EXPECT_EQ(Actions(cancelled), std::vector<std::string>(kItems, "removed"));
  EXPECT_EQ(StoreFiles().size(), 0u);
}

// The calendar asks before it carries out its plan, so another import may write in between:
// a plan is decided again against the store when it is carried out.
TEST_F(ImportCommandTest, APlanIsDecidedAgainWhenAnotherImportWroteSinceItWasMade) {
  const std::string cancel = std::string(kMeetingV2).replace(std::string(kMeetingV2).find("METHOD:REQUEST"), 14,
                                                             "METHOD:CANCEL");
  // The cases build on each other: the first adds the item, the second updates it and the third
  // removes it, so their order matters.
  struct Case {
    const char* text;
    const char* first;
    const char* second;
    size_t files;
  } cases[] = {
      {kMeetingV1, "added", "unchanged", 1},
      {kMeetingV2, "updated", "unchanged", 1},  // not refused for a file that changed
      {cancel.c_str(), "removed", "unchanged", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    ImportPlan plans[2];
    std::string error;
    // Both plans are made before either is carried out, so the second is out of date by the time
    // its turn comes.
    for (ImportPlan& plan : plans) ASSERT_TRUE(PlanImport(root, c.text, plan, error)) << error;
    for (ImportPlan& plan : plans) ApplyImport(root, plan);
    ASSERT_EQ(plans[0].items.size(), 1u);
    ASSERT_EQ(plans[1].items.size(), 1u);
    // ApplyImport writes the action it really took back into the plan. The second plan was made as
    // "added" in the first case and has to read "unchanged" afterwards.
    EXPECT_STREQ(ImportActionName(plans[0].items[0].action), c.first) << plans[0].items[0].reason;
    EXPECT_STREQ(ImportActionName(plans[1].items[0].action), c.second) << plans[1].items[0].reason;
    EXPECT_EQ(StoreFiles().size(), c.files);
  }
}

// The subject is written as the file gives it, blanks around it included, and printed with
// its control characters escaped so that they do not reach the terminal.
TEST_F(ImportCommandTest, SubjectsKeepTheirBlanksAndControlsArePrintedEscaped) {
  // The quoted parameter holds a colon, which must not be taken for the start of the value. The
  // task's summary holds terminal escape sequences.
  const std::string path =
      Source("hostile.ics",
             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
             "BEGIN:VEVENT\r\nUID:blanks\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240401\r\n"
             "SUMMARY;LANGUAGE=\"en:GB\":  Lunch\\, with Anna\t \r\nEND:VEVENT\r\n"
             "BEGIN:VTODO\r\nUID:esc\r\nDTSTAMP:20240101T000000Z\r\nDUE;VALUE=DATE:20240402\r\n"
             "SUMMARY:\x1b]0;owned\x07\x1b[2J Pay\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  const ImportRun run = Import(path, root);
  EXPECT_EQ(run.status, 0) << run.err;
  // The two leading blanks stay, "\\," is read as a plain comma, and the tab, ESC and BEL are
  // printed as \t, \x1b and \x07.
  EXPECT_EQ(run.lines, (std::vector<std::string>{"added\t2024-04-01\t  Lunch, with Anna\\t ",
                                                 "added\t2024-04-02\t\\x1b]0;owned\\x07\\x1b[2J Pay"}));
  // The file keeps the line as it came, escaped comma and raw tab included; the escaping above
  // belongs to the printed report.
  EXPECT_NE(Slurp(root + "/calendar/blanks.ics").find("SUMMARY;LANGUAGE=\"en:GB\":  Lunch\\, with Anna\t \r\n"),
            std::string::npos)
      << Slurp(root + "/calendar/blanks.ics");
}

// Lets another program read the store, so a file that only our own reader understands would be
// noticed.
TEST_F(ImportCommandTest, KhalReadsWhatWasImported) {
  if (std::system("command -v khal >/dev/null 2>&1") != 0) GTEST_SKIP() << "khal is not installed";
  ASSERT_EQ(Import(DataDir() + "/google/weekly_standup.ics", root).status, 0);
  ASSERT_EQ(Import(Source("v1.ics", kMeetingV1), root).status, 0);
  const std::string config = sources + "/khal.conf";
  // khal gets its own configuration and database in the sources folder, away from the user's and
  // removed by TearDown.
  std::ofstream(config) << "[calendars]\n[[imported]]\npath = " << root << "/calendar\ntype = calendar\n"
                        << "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                        << "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                        << "[sqlite]\npath = " << sources << "/khal.db\n";
  // The zone is fixed because the expected times are Berlin times. Error output is joined to the
  // rest, so a failure message shows in the test's report.
  const std::string command = "TZ=Europe/Berlin khal -c " + config +
                              " list --format '{start} {title}' --day-format '' 2024-01-22 2024-03-12 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  // pclose waits for the shell and returns its wait status, from which the exit code has to be
  // taken.
  ASSERT_EQ(WEXITSTATUS(pclose(pipe)), 0) << output;
  EXPECT_NE(output.find("2024-01-22 09:30 Standup\n"), std::string::npos) << output;
  EXPECT_NE(output.find("2024-01-25 14:00 Standup (moved)\n"), std::string::npos) << output;
  // Stored as 09:00 UTC; Berlin is one hour ahead on 11 March, before summer time begins.
  EXPECT_NE(output.find("2024-03-11 10:00 Design review\n"), std::string::npos) << output;
}

}  // namespace
