// An appointment another program wrote, edited in the real program on an X server (Xvfb) as a
// user would: with the mouse (day view entry, Edit, a new subject, the end an hour later, Ok)
// and with the keyboard alone (the end a day later, Ctrl+Return as Ok). Afterwards
// `pelmora --list` and khal both read the change from the same file, under the same name and
// UID. Every step's screenshot is kept in <build>/e2e-artefacts/edit-walk/<test>/.

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/Child.h"
#include "tests/e2e/Khal.h"
#include "tests/e2e/ScreenDriver.h"
#include "tests/e2e/Screenshots.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace pelmora::e2e;
using pelmora::test::Picture;

// The shipped dark skin at 480 x 800.
constexpr uint32_t kButtonFace = 0x2C313C;  // the record form's Ok
constexpr uint32_t kDayViewBg = 0x16181E;   // below the day view's entries
// The day view: a header row, then the appointment, 64 high from y 58.
constexpr Spot kDayAppointmentRow{240, 58 + 64 + 32};
constexpr Spot kFormOk{120, 752};  // the record form's, scaled

// Lunch on 12 March 2008, 12:30 to 13:30 in Berlin, as another program wrote it: in UTC, in a
// file not named after its UID.
constexpr const char* kFileName = "lunch-file.ics";
constexpr const char* kLunch =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//another program//EN\r\nBEGIN:VEVENT\r\n"
    "UID:walk-lunch-2008\r\nDTSTAMP:20080301T000000Z\r\nSEQUENCE:0\r\nDTSTART:20080312T113000Z\r\n"
    "DTEND:20080312T123000Z\r\nSUMMARY:Lunch with Anna\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class EditWalkTest : public ::testing::Test, protected ScreenDriver {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const std::string build = pelmora_test::BuildDir();
    ASSERT_FALSE(build.empty());
    program = build + "/pelmora";
    artefacts = FreshTestArtefactFolder("edit-walk");
    ASSERT_FALSE(artefacts.empty());
    for (const char* folder : {"store/calendar", "runtime", "cache"}) fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all);
    std::ofstream(root / "store/calendar" / kFileName, std::ios::binary) << kLunch;
    const char* source = std::getenv("PELMORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::string display;
    ASSERT_TRUE(StartXvfb(xvfb, kScreenWidth, kScreenHeight, &display));
    env = ProgramOnDisplay(display, source, root);
    ASSERT_TRUE(app.Start({program, "--date", "2008-03-12"}, env));
    ASSERT_TRUE(Step("start", PixelIs(kMarch12, kSelectedBg)));
  }
  void TearDown() override {
    app.Kill();
    xvfb.Kill();
  }

  // The file's lines, and that it is still the calendar's only file.
  std::string StoredFile() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "store/calendar")) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{kFileName});
    std::ifstream in(root / "store/calendar" / kFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // `pelmora --list` of 12 and 13 March.
  std::vector<std::string> Listed() {
    std::string out;
    EXPECT_EQ(RunForOutput({program, "--list", "2008-03-12", "2008-03-13"}, env, &out), 0) << out;
    return Lines(out);
  }
  // khal's events of 12 March, "start end title" per line.
  std::vector<std::string> KhalEvents() {
    std::map<std::string, std::string> tools = env;
    tools["LC_ALL"] = "C.UTF-8";
    return KhalList(root / "store/calendar", root, "2008-03-12", "{start} {end} {title}", tools);
  }
  // After the edit: the same file, its UID, one SEQUENCE up, read by both programs.
  void ExpectStored(const std::string& listed, const std::string& khal) {
    const std::string text = StoredFile();
    EXPECT_NE(text.find("UID:walk-lunch-2008\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SEQUENCE:1\r\n"), std::string::npos) << text;
    EXPECT_EQ(Listed(), std::vector<std::string>{listed});
    if (OnPath("khal")) {
      EXPECT_EQ(KhalEvents(), std::vector<std::string>{khal});
    }
  }

  std::string program;
  TempDir dir;
  const fs::path root = dir.Root();
  Child xvfb;
  Child app;
};

TEST_F(EditWalkTest, WithTheMouseTheSubjectAndTheEndTimeChange) {
  ASSERT_EQ(Listed(),
            std::vector<std::string>{"appointment\t2008-03-12T12:30\t2008-03-12T13:30\t0\t0\tLunch with Anna"});
  Tap(kMarch12);
  ASSERT_TRUE(Step("day-view", PixelIs({400, 90}, kHeaderBg)));  // its Appointments row
  Tap(kDayAppointmentRow);
  ASSERT_TRUE(Step("entry-menu", PixelIs({kMiddleX, MenuRowY(5, 0)}, kSelectedBg)));
  Tap({kMiddleX, MenuRowY(5, 0)});  // Edit
  ASSERT_TRUE(Step("edit-form", PixelIs(kFormOk, kButtonFace)));
  ASSERT_TRUE(EnterSubject("Lunch with Bea"));
  PastThrottle();
  ASSERT_TRUE(EndAnHourLater());
  Tap(kFormOk);
  ASSERT_TRUE(Step("saved", PixelIs(kFormOk, kDayViewBg)));
  ExpectStored("appointment\t2008-03-12T12:30\t2008-03-12T14:30\t0\t0\tLunch with Bea",
               "2008-03-12 12:30 2008-03-12 14:30 Lunch with Bea");
}

// Return on the month opens its menu; three rows down is Details, whose Return opens the day view.
// There Down selects the entry and Return opens its menu, whose first row is Edit. In the form
// Down selects the subject row and Return opens it; typing replaces the subject and Return is
// the text form's Ok. Five rows down is the end: Right moves its date a day on, Return takes
// the date and then the time as it was. Ctrl+Return is the form's Ok.
TEST_F(EditWalkTest, WithTheKeyboardAloneTheSubjectAndTheEndChange) {
  Keys({"Return"});
  ASSERT_TRUE(Step("month-menu", PixelIs({kMiddleX, MenuRowY(7, 0)}, kSelectedBg)));
  Keys({"Down", "Down", "Down"});
  ASSERT_TRUE(Step("on-details", PixelIs({kMiddleX, MenuRowY(7, 3)}, kSelectedBg)));
  Keys({"Return"});
  ASSERT_TRUE(Step("day-view", PixelIs({400, 90}, kHeaderBg)));  // its Appointments row
  Keys({"Down"});
  ASSERT_TRUE(Step("entry-selected", PixelIs({400, kDayAppointmentRow.y}, kSelectedBg)));
  Keys({"Return"});
  ASSERT_TRUE(Step("entry-menu", PixelIs({kMiddleX, MenuRowY(5, 0)}, kSelectedBg)));
  Keys({"Return"});
  ASSERT_TRUE(Step("edit-form", PixelIs(kFormOk, kButtonFace)));
  Keys({"Down"});
  ASSERT_TRUE(Step("subject-selected", PixelIs({400, kSubjectRow.y}, kSelectedBg)));
  Keys({"Return"});
  ASSERT_TRUE(Step("text-form", NoHeaderStrip()));
  Type("Lunch with Cleo");
  ASSERT_TRUE(Step("subject-typed", Changed()));
  Keys({"Return"});
  ASSERT_TRUE(Step("subject-set", PixelIs(kFormOk, kButtonFace)));
  Keys({"Down", "Down", "Down", "Down", "Down"});
  ASSERT_TRUE(Step("end-selected", PixelIs({400, kFormEndRow.y}, kSelectedBg)));
  Keys({"Return"});
  ASSERT_TRUE(Step("date-form", PixelIs({kMiddleX, 400}, kMonthGridBg)));
  Keys({"Right"});
  ASSERT_TRUE(Step("date-moved", Changed()));
  Keys({"Return"});
  ASSERT_TRUE(Step("time-form", NoHeaderStrip()));
  Keys({"Return"});
  ASSERT_TRUE(Step("end-set", PixelIs(kFormOk, kButtonFace)));
  Keys({"ctrl+Return"});
  ASSERT_TRUE(Step("saved", PixelIs(kFormOk, kDayViewBg)));
  ExpectStored("appointment\t2008-03-12T12:30\t2008-03-13T13:30\t0\t0\tLunch with Cleo",
               "2008-03-12 12:30 2008-03-13 13:30 Lunch with Cleo");
}

}  // namespace
