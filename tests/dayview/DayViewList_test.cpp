// The day view's list over a store fixture: header rows, entry texts and backgrounds, check
// boxes, the layout, the keys and the left swipe.

#include <gtest/gtest.h>

#include <fstream>

#include "dayview/DayItemActions.h"
#include "tests/dayview/DayViewFixture.h"

namespace dayview_test {
namespace {

constexpr COLORREF kBg = 0xFFFFFF;
constexpr COLORREF kBg2 = 0xC0C0C0;
constexpr COLORREF kHeaderBg = 0x000000;

std::string Entry(const std::string& subject, const std::string& line) {
  return "<font color='#000000'><b>" + subject + "</b><br>" + line + "</font>";
}

struct Expected {
  const char* kind;
  std::string text;
  bool checked;
  COLORREF back;
};

void ExpectRows(const CListCtrl& list, const std::vector<Expected>& expected) {
  const std::vector<Row> rows = RowsOf(list);
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    EXPECT_EQ(rows[i].kind, expected[i].kind);
    EXPECT_EQ(rows[i].text, expected[i].text);
    EXPECT_EQ(rows[i].checked, expected[i].checked);
    EXPECT_EQ(rows[i].back, expected[i].back);
    EXPECT_EQ(rows[i].selectable, rows[i].kind != "header");
    EXPECT_EQ(rows[i].markup, rows[i].kind == "appt");  // the entries' bold subject is markup
  }
}

TEST_F(DayViewTest, ABusyDayListsAppointmentsThenTasksWithBackgroundsAlternatingPerSection) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  RunDay(form, 12, {[&] {
           ExpectRows(form.GetList(), {
                                          {"header", "Appointments", false, kHeaderBg},
                                          {"appt", Entry("Team offsite", "All day "), false, kBg},
                                          {"appt", Entry("Standup", "08:45 - 09:00 (weekly)"), false, kBg2},
                                          {"appt", Entry("Dentist", "09:30 - 10:15 (every day)"), false, kBg},
                                          {"appt", Entry("Call Anna", "14:00 "), false, kBg2},  // start equal to end
                                          {"appt", Entry("Release party", "22:00 - 13/03/2008 01:00 "), false, kBg},
                                          {"header", "Tasks", false, kHeaderBg},
                                          {"task", "Pay rent", false, kBg},
                                          {"task", "Weekly review", false, kBg2},
                                          {"task", "Write report", true, kBg},
                                      });
           EXPECT_EQ(ListItems(form.GetList()), StoreItems(12));  // ids and check marks are the store's
           form.EndModal(IDCANCEL);
         }});
}

TEST_F(DayViewTest, ADayWithTasksOnlyStartsWithTheTasksHeader) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  RunDay(form, 14, {[&] {
           ExpectRows(form.GetList(), {{"header", "Tasks", false, kHeaderBg}, {"task", "Buy flowers", false, kBg}});
           form.EndModal(IDCANCEL);
         }});
}

TEST_F(DayViewTest, ADayWithoutItemsIsAnEmptyList) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  RunDay(form, 20, {[&] {
           EXPECT_EQ(form.GetList().GetCount(), 0);
           form.EndModal(IDCANCEL);
         }});
}

// The day after the party's start: the party, which runs into it, comes first, marked as
// continued; the one-day all-day offsite of the day before is not on it.
TEST_F(DayViewTest, AnAppointmentFromTheDayBeforeIsListedAsContinued) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  RunDay(form, 13, {[&] {
           ExpectRows(form.GetList(), {
                                          {"header", "Appointments", false, kHeaderBg},
                                          {"appt", Entry("Release party", "Continued, until 01:00 "), false, kBg},
                                          {"appt", Entry("Dentist", "09:30 - 10:15 (every day)"), false, kBg2},
                                      });
           EXPECT_EQ(ListItems(form.GetList()).size(), 2u);
           form.EndModal(IDCANCEL);
         }});
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The standup series gets a room and its 19 March occurrence an override in another, of two
// lines; the entries show each under their time line, and the rows make room for it.
TEST_F(DayViewTest, AnEntryShowsItsOwnLocationUnderTheTimeLine) {
  const fs::path file = store.Store() / "calendar/standup.ics";
  std::string text = ReadFile(file);
  ASSERT_NE(text.find("LOCATION:\r\n"), std::string::npos);
  text.replace(text.find("LOCATION:\r\n"), 11, "LOCATION:Room 4\r\n");
  const std::string override =
      "BEGIN:VEVENT\r\nUID:4q1v8kt2m0c9s7h3b5n6d2f8aa@google.com\r\nRECURRENCE-ID:20080319T074500Z\r\n"
      "DTSTART:20080319T074500Z\r\nDTEND:20080319T080000Z\r\nDTSTAMP:20080301T120000Z\r\n"
      "SUMMARY:Standup\r\nLOCATION:Kitchen\\nfirst floor\r\nEND:VEVENT\r\nEND:VCALENDAR";
  text.replace(text.rfind("END:VCALENDAR"), 13, override);
  std::ofstream(file, std::ios::binary) << text;

  const struct { int day; std::string entry; int rowHeight; } cases[] = {
      {12, "<font color='#000000'><b>Standup</b><br>08:45 - 09:00 (weekly)<br>Room 4</font>", 48},
      {19, "<font color='#000000'><b>Standup</b><br>08:45 - 09:00 (weekly)<br>Kitchen first floor</font>", 48},
      {18, Entry("Haircut", "17:00 - 17:30 "), 32},  // a day without locations keeps its rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    CDayViewForm form{pelmora::test::HarnessFormContext()};
    RunDay(form, c.day, {[&] {
             const std::vector<Row> rows = RowsOf(form.GetList());
             EXPECT_NE(std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.text == c.entry; }),
                       rows.end());
             EXPECT_EQ(form.GetList().GetRowHeight(), c.rowHeight);
             form.EndModal(IDCANCEL);
           }});
  }
}

// The lengths of the day view scale with the screen: on the small one a 28-pixel strip, the
// list 29 pixels down, rows of 32.
TEST(DayViewLayoutTest, LengthsScaleWithTheScreen) {
  const struct { int width, height, taskBar, strip, listTop, row; } cases[] = {
      {240, 320, 26, 28, 29, 32}, {480, 800, 0, 56, 58, 64}, {480, 640, 52, 56, 58, 64}, {720, 1440, 0, 84, 87, 96}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " under " << c.taskBar);
    StoreCopy store("march2008");
    pelmora::test::UiOptions options;
    options.width = c.width;
    options.height = c.height;
    options.taskBarHeight = c.taskBar;
    pelmora::test::UiHarness ui(options);
    pelmora::test::HarnessFormContext().skin.detailView.colorBg =
        0x123456;  // the form's own background, between strip and list
    pelmora::test::HarnessFormContext().detailTextColor = CWideString(u"#E6E8EC");
    CDayViewForm form{pelmora::test::HarnessFormContext()};
    RunDayView(ui, form, 12, {[&] {
                 EXPECT_EQ(HeadlessScreenPixel(0, c.taskBar + c.strip), 0x123456u);
                 EXPECT_EQ(HeadlessScreenPixel(c.width - 1, c.taskBar + c.listTop - 1), 0x123456u);
                 RECT window{}, strip{}, list{};
                 GetWindowRect(form.GetHandle(), &window);
                 GetWindowRect(form.GetHeader().GetHandle(), &strip);
                 GetWindowRect(form.GetList().GetHandle(), &list);
                 EXPECT_EQ(window.top, c.taskBar);
                 EXPECT_EQ(window.bottom, c.height);
                 EXPECT_EQ(window.right - window.left, c.width);
                 EXPECT_EQ(strip.top - window.top, 0);
                 EXPECT_EQ(strip.bottom - strip.top, c.strip);
                 EXPECT_EQ(strip.right - strip.left, c.width);
                 EXPECT_EQ(list.top - window.top, c.listTop);
                 EXPECT_EQ(list.bottom, c.height);
                 EXPECT_EQ(form.GetList().GetRowHeight(), c.row);
                 // Task subjects are drawn in the colour of the appointments' markup.
                 EXPECT_EQ(form.GetList().GetColor(ListColor::text), 0xECE8E6u);
                 EXPECT_EQ(form.GetList().GetVisibleRows(), (c.height - c.taskBar - c.listTop) / c.row);
                 form.EndModal(IDCANCEL);
               }});
  }
}

TEST_F(DayViewTest, UpAndDownWrapAroundAndPassOverHeaderRows) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<int> selections;
  const auto press = [&](int key) { return [&, key] { ui.ForwardKey(key); }; };
  const auto note = [&] { selections.push_back(form.GetList().GetSelection()); };
  const auto pressAndNote = [&](int key) {
    return std::function<void()>([&, key] {
      note();
      ui.ForwardKey(key);
    });
  };
  RunDay(form, 12,
         {press(VK_UP),           // nothing selected: the last row
          pressAndNote(VK_DOWN),  // from the last to the first entry, over the header
          pressAndNote(VK_UP),    // from the first entry back to the last
          pressAndNote(VK_UP), pressAndNote(VK_UP),
          pressAndNote(VK_UP),      // from the first task over the tasks header
          pressAndNote(VK_RETURN),  // opens the selected entry's menu
          Choose(kEntryCancel), Choose(kEntryCancel),
          [&] {
            note();
            EXPECT_EQ(form.GetActionRow(), 5);
            form.EndModal(IDCANCEL);
          }});
  EXPECT_EQ(selections, (std::vector<int>{9, 1, 9, 8, 7, 5, 5}));
  EXPECT_EQ(menus.size(), 1u);
}

TEST_F(DayViewTest, ALeftStrokeClosesTheFormWithCancel) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  const int y = kListTop + kRowHeight + kRowHeight / 2;
  // Moves queued together coalesce: each goes in a step of its own.
  const INT_PTR result = RunDay(form, 12,
                                {[&] {
                                   HeadlessPointerDown(220, y);
                                   HeadlessPointerMove(215, y);
                                 },
                                 [&] {
                                   HeadlessPointerMove(120, y);  // 95 pixels, over a third of 240
                                   // Released on another row: no tap, were there no swipe.
                                   HeadlessPointerUp(120, y + 2 * kRowHeight);
                                 }});
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
}  // namespace dayview_test
