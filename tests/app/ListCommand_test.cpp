// The --list command line: its lines, escaping and argument errors.

#include "app/ListCommand.h"
#include "tests/app/CommandRun.h"
#include "tests/pim/StoreFixture.h"

namespace {

using ListRun = app_test::CommandRun;

// Adds no store option of its own, so each test spells out its whole command line, including
// faulty ones.
ListRun List(std::vector<std::string> args) { return app_test::RunCommand(std::move(args)); }

class ListCommandTest : public StoreTest {};

TEST_F(ListCommandTest, PrintsAppointmentsThenTasksWithEscapedSubjects) {
  AddCollection("nextcloud");
  AddCollection("thunderbird");
  AddCollection("misc");
  const ListRun run = List({"--list", "2024-02-10", "2024-03-05", "--store", root});
  EXPECT_EQ(run.status, 0);
  // Tasks follow all appointments, even those with earlier dates. The subject's line break is
  // printed as \n and its backslash is doubled, which keeps each item on one line. The literal is
  // split after \x9F because the following "e" would otherwise be read as another hex digit.
  EXPECT_EQ(run.out,
            "appointment\t2024-02-26T00:00\t2024-02-29T00:00\t1\t0\tSki trip\n"
            "appointment\t2024-03-05T00:00\t2024-03-05T00:00\t1\t0\tGr\xC3\xBC\xC3\x9F"
            "e, \xC3\x84pfel; "
            "\xF0\x9F\x98\x80\\nzweite Zeile\\\\Ende\n"
            "task\t2024-02-10\t2024-02-10\t1\t0\tTaxes\n"
            "task\t2024-02-10\t2024-02-12\t1\t0\tWrite report\n"
            "task\t2024-02-15\t2024-02-15\t0\t0\tPay rent\n");
  // The option and its value joined or apart, in any order, list the same.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--list", "2024-01-01", "--store", root},
           {"--list", "2024-01-01", "--store=" + root},
           {"--store=" + root, "--list=2024-01-01"},
           {"--store", root, "--list", "2024-01-01", "2024-01-01"},
       }) {
    const ListRun run = List(args);
    EXPECT_EQ(run.status, 0) << args[1] << run.err;
    // One date stands for a range of one day, so giving 2024-01-01 twice lists the same as giving
    // it once.
    EXPECT_EQ(run.out, "appointment\t2024-01-01T00:00\t2024-01-01T00:00\t1\t0\tNew Year\n") << args[1];
  }
}

// Control characters in a subject would reach the terminal as commands (ESC clears the
// screen, BEL rings); a task without a due date has no date to print.
TEST_F(ListCommandTest, ControlCharactersAreEscapedAndAMissingDueDateIsADash) {
  const std::string folder = dir.MakeFolder("store/hostile");
  WriteText(folder + "/esc.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:esc\r\n"
            "DTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240210\r\n"
            "SUMMARY:\x1b[2J\x07" "Bell\x01\x7f\xc2\x9b" "6n \xc2\xa0ok\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  WriteText(folder + "/undue.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:undue\r\n"
            "DTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240210\r\nSUMMARY:Someday\r\n"
            "END:VTODO\r\nEND:VCALENDAR\r\n");
  WriteText(folder + "/dueonly.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:dueonly\r\n"
            "DTSTAMP:20240101T000000Z\r\nDUE;VALUE=DATE:20240210\r\nSUMMARY:Deadline\r\n"
            "END:VTODO\r\nEND:VCALENDAR\r\n");
  const ListRun run = List({"--list", "2024-02-10", "--store", root});
  EXPECT_EQ(run.status, 0) << run.err;
  // A task's start is its due date when it has no start of its own.
  EXPECT_EQ(run.out,
            "appointment\t2024-02-10T00:00\t2024-02-10T00:00\t1\t0\t\\x1b[2J\\x07Bell\\x01\\x7f\\xc2\\x9b6n \xc2\xa0ok\n"
            "task\t2024-02-10\t2024-02-10\t0\t0\tDeadline\n"
            "task\t2024-02-10\t-\t0\t0\tSomeday\n");
}

TEST(EscapedFieldTest, ControlsAreEscapedAndOtherTextIsKept) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"a\tb\rc\nd\\e", "a\\tb\\rc\\nd\\\\e"},
      {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
      {"\x1f\x7f", "\\x1f\\x7f"},
      {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},               // C1 controls
      {"\xc2\xa0\xc2\xbf \xe2\x80\x9b", "\xc2\xa0\xc2\xbf \xe2\x80\x9b"},  // not controls
      {"\xc2", "\xc2"},                                          // a cut sequence stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapedField(c.text), c.escaped) << c.escaped;
  }
}

// A relative --store is the folder below the working folder, for --list as for the calendar.
TEST_F(ListCommandTest, RelativeStoreIsTakenFromTheWorkingFolder) {
  AddCollection("nextcloud");
  const std::filesystem::path before = std::filesystem::current_path();
  // From the store's parent folder, the bare folder name passed below is a valid relative path.
  std::filesystem::current_path(std::filesystem::path(root).parent_path());
  const ListRun run = List({"--list", "2024-01-01", "--store", std::filesystem::path(root).filename().string()});
  // The working folder belongs to the whole process, so it is put back before any expectation is
  // checked.
  std::filesystem::current_path(before);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "appointment\t2024-01-01T00:00\t2024-01-01T00:00\t1\t0\tNew Year\n");
}

TEST_F(ListCommandTest, BadDatesExitWithTwoAndOneLine) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--list"},
           {"--list", "2024-13-01"},
           {"--list", "2023-02-29"},
           {"--list", "2024-1-01"},
           {"--list", "2024-02-10", "yesterday"},
           {"--list", "2024-02-10", "2024-02-09"},
           {"--list", "2024-02-10", "--store"},
       }) {
    const ListRun run = List(args);
    // The dates must exist and be written in full: 2023 has no 29 February, and "1" is no month
    // where "01" is. A range that ends before it starts and a --store without a value fail in the
    // same way.
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
