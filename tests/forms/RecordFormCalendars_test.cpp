// The Calendar row of the appointment and task forms over a store of three calendars, and what a
// save the store refuses does: a message box with the reason, the form open with what was typed.
// The language table is empty here, so texts are their keys.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Language.h"
#include "forms/AppointmentForm.h"
#include "forms/TaskForm.h"
#include "forms/WriteFailureText.h"
#include "platform/wm/Headless.h"
#include "tests/forms/RecordFormDriver.h"
#include "tests/forms/ThreeCalendars.h"
#include "tests/support/UiHarness.h"

namespace {

using namespace record_forms_test;
using calendars_test::MessageBoxInFront;
using calendars_test::ThreeCalendars;
using pelmora::test::UiHarness;

constexpr int kSubject = 0, kCalendar = 1;
constexpr COLORREF kPersonal = RGB(0x33, 0x66, 0xcc);
constexpr COLORREF kWork = RGB(0xcc, 0x33, 0x33);

// The Calendar row as the form shows it; text "<none>" when the form has none.
struct CalendarRow {
  std::string text;
  bool swatch = false;
  COLORREF color = 0;
  bool operator==(const CalendarRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CalendarRow& row) {
  return out << row.text << (row.swatch ? " swatch " : " no swatch ") << std::hex << row.color;
}

CalendarRow SeeCalendarRow(const CRecordForm& form) {
  const CColorMarkList& list = form.GetList();
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.GetItemData(i) != CRecordForm::kCalendarRow) continue;
    RowMark mark;
    const bool swatch = list.GetMark(i, mark);
    return {RowText(form, i), swatch, swatch ? mark.fill : 0};
  }
  return {"<none>"};
}

const CalendarRow kFamily{"addmodify.Calendar: Family"};
const CalendarRow kPersonalRow{"addmodify.Calendar: Personal", true, kPersonal};
const CalendarRow kWorkRow{"addmodify.Calendar: Work", true, kWork};
const CalendarRow kNoRow{"<none>"};

// Opens the form for 12 March 2008, notes the Calendar row, taps it `taps` times noting it after
// each, then cancels.
template <class Form>
std::vector<CalendarRow> StepThrough(int taps) {
  UiHarness ui;
  Form form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<CalendarRow> seen;
  Steps steps = {[] {}, [&] { seen.push_back(SeeCalendarRow(form)); }};
  for (int i = 0; i < taps; ++i) {
    steps.push_back([&] { TapRow(form, kCalendar); });
    steps.push_back([&] {
      seen.push_back(SeeCalendarRow(form));
      HeadlessAdvance(CRecordForm::kTapThrottleMs + 1);
    });
  }
  steps.push_back([&] { TapCentre(form.GetCancelButton()); });
  EXPECT_EQ(ui.RunModal(form, steps), IDCANCEL);
  return seen;
}

// The row is there only when the form has a choice of writable calendars holding its kind (in
// display-name order, starting on the default one); a tap steps to the next, round.
TEST(RecordFormCalendarsTest, TheRowOffersTheWritableCalendarsOfTheKindAndStepsThroughThem) {
  struct Case {
    const char* name;
    std::vector<std::string> readOnly;
    bool task;
    std::vector<CalendarRow> seen;  // before the first tap, then after each
  } const cases[] = {
      {"three calendars", {}, false, {kFamily, kPersonalRow, kWorkRow, kFamily}},
      {"one read-only", {"work"}, false, {kFamily, kPersonalRow, kFamily}},
      {"read-only by display name", {"Personal"}, false, {kFamily, kWorkRow, kFamily}},
      {"one writable left", {"work", "personal"}, false, {kNoRow}},
      {"the two task lists", {}, true, {kFamily, kWorkRow, kFamily}},
      {"one task list left", {"family"}, true, {kNoRow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeCalendars store;
    ThreeCalendars::ReadOnly(c.readOnly);
    const int taps = static_cast<int>(c.seen.size()) - 1;
    EXPECT_EQ(c.task ? StepThrough<CTaskForm>(taps) : StepThrough<CAppointmentForm>(taps), c.seen);
  }
}

// The rows after the subject move down one and keep the two colours in turn.
TEST(RecordFormCalendarsTest, TheRowStandsAfterTheSubject) {
  ThreeCalendars store;
  UiHarness ui;
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  ui.RunModal(form, {[] {}, [&] { TapCentre(form.GetCancelButton()); }});
  const AddModifyFormColors& colors = pelmora::test::HarnessFormContext().skin.addModifyForm;
  ExpectRows(form, {{0, 111, 0, colors.colorBg, "", false},
                    {CRecordForm::kCalendarRow, 0, 0, colors.colorBg2, "addmodify.Calendar: Family", false},
                    {CRecordForm::kLocationRow, 0, 0, colors.colorBg, "addmodify.Location", false},
                    {CRecordForm::kNotesRow, 0, 0, colors.colorBg2, "addmodify.Notes", false},
                    {4, 0, 1, colors.colorBg, "addmodify.AlldayEvent", false},
                    {1, 109, 0, colors.colorBg2, "12/03/2008 09:30", false},
                    {2, 110, 0, colors.colorBg, "12/03/2008 10:30", false},
                    {10, 107, 0, colors.colorBg2, "-", true},
                    {3, 108, 0, colors.colorBg, "addmodify.Once", false}});
}

// A new item goes to the calendar the row shows when Ok is tapped, and nowhere else; the swatch
// on the screen is that calendar's colour.
TEST(RecordFormCalendarsTest, TheItemLandsInTheChosenCalendarsFolder) {
  struct Case {
    bool task;
    int taps;
    const char* folder;
    COLORREF swatch;  // 0: none shown
  } const cases[] = {
      {false, 0, "family", 0}, {false, 1, "personal", kPersonal}, {false, 2, "work", kWork},
      {true, 0, "family", 0},  {true, 1, "work", kWork},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.task ? "task " : "appointment ") + c.folder);
    ThreeCalendars store;
    const std::map<std::string, size_t> before = {
        {"family", store.Files("family").size()},
        {"personal", store.Files("personal").size()},
        {"work", store.Files("work").size()}};
    UiHarness ui;
    CAppointmentForm appointment{pelmora::test::HarnessFormContext()};
    CTaskForm task{pelmora::test::HarnessFormContext()};
    CRecordForm& form = c.task ? static_cast<CRecordForm&>(task) : appointment;
    form.SetDate({2008, 3, 12});
    COLORREF shown = 0;
    Steps steps = {[] {}};
    Append(steps, EnterSubject(ui, form, kSubject, u"Dentist"));
    for (int i = 0; i < c.taps; ++i) Append(steps, {[&] { TapRow(form, kCalendar); }, WaitPastThrottle()[0]});
    steps.push_back([&] {
      RowMark mark;
      if (form.GetList().GetMark(kCalendar, mark)) {
        const RECT list = pelmora::test::RectOf(form.GetList().GetHandle());
        const int rowTop = list.top + kCalendar * form.GetList().GetRowHeight();
        shown = HeadlessScreenPixel(list.left + (mark.place.left + mark.place.right) / 2,
                                    rowTop + (mark.place.top + mark.place.bottom) / 2);
      }
      TapCentre(form.GetOkButton());
    });
    EXPECT_EQ(ui.RunModal(form, steps), IDOK);
    EXPECT_EQ(shown, c.swatch);
    for (const auto& [id, count] : before) {
      const std::vector<std::string> texts = FilesIn(store.Folder(id));
      ASSERT_EQ(texts.size(), count + (id == c.folder ? 1 : 0)) << id;
      if (id != c.folder) continue;
      int found = 0;
      for (const std::string& text : texts) found += HasLine(text, "SUMMARY:Dentist") ? 1 : 0;
      EXPECT_EQ(found, 1);
      EXPECT_TRUE(HasLine(texts.front() + texts.back(), c.task ? "BEGIN:VTODO" : "BEGIN:VEVENT"));
    }
  }
}

// What happens after Ok when the store refuses: the box with the text, then, once it is closed,
// the form in front again with the subject typed. `refuse` runs just before Ok.
struct Refusal {
  bool boxShown = false;
  std::string boxText;  // as the box wrote it on stderr
  bool formInFrontAfter = false;
  std::string subjectAfter;
  INT_PTR result = 0;
};

template <class Form>
Refusal SaveRefused(UiHarness& ui, const std::function<void()>& refuse) {
  Form form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  Refusal seen;
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, kSubject, u"Dentist"));
  Append(steps, {[&] {
                   refuse();
                   testing::internal::CaptureStderr();
                   TapCentre(form.GetOkButton());
                 },
                 [&] {
                   seen.boxShown = MessageBoxInFront(form.GetHandle());
                   HeadlessKeyPress(VK_ESCAPE);
                 },
                 [&] {
                   seen.boxText = testing::internal::GetCapturedStderr();
                   seen.formInFrontAfter = GetForegroundWindow() == form.GetHandle();
                   seen.subjectAfter = RowText(form, kSubject);
                   TapCentre(form.GetCancelButton());
                 }});
  seen.result = ui.RunModal(form, steps);
  return seen;
}

void ExpectRefused(const Refusal& seen, const WriteResult& reason) {
  EXPECT_TRUE(seen.boxShown);
  EXPECT_NE(seen.boxText.find(Utf8(WriteFailureText(*pelmora::test::HarnessFormContext().language, reason))),
            std::string::npos)
      << seen.boxText;
  EXPECT_TRUE(seen.formInFrontAfter);
  EXPECT_EQ(seen.subjectAfter, "Dentist");
  EXPECT_EQ(seen.result, IDCANCEL) << "the form ended as if it had saved";
}

// The calendar the form chose became read-only while it was open (the setting changed).
TEST(RecordFormCalendarsTest, ARefusedSaveIsSaidAndTheFormStaysOpenWithItsText) {
  for (bool task : {false, true}) {
    SCOPED_TRACE(task ? "task" : "appointment");
    ThreeCalendars store;
    UiHarness ui;
    const auto refuse = [] { ThreeCalendars::ReadOnly({"family"}); };
    ExpectRefused(task ? SaveRefused<CTaskForm>(ui, refuse) : SaveRefused<CAppointmentForm>(ui, refuse),
                  {WriteError::readOnly, 0});
    EXPECT_EQ(store.Files("family"), (std::vector<std::string>{"school.ics", "shoes.ics"}));
  }
}

// A store folder that is gone: the forms make no folder of their own for it.
TEST(RecordFormCalendarsTest, ASaveIntoAStoreThatIsGoneIsSaid) {
  ThreeCalendars store;
  UiHarness ui;
  const auto refuse = [&] { std::filesystem::remove_all(store.Store()); };
  const Refusal seen = SaveRefused<CAppointmentForm>(ui, refuse);
  EXPECT_TRUE(seen.boxShown);
  EXPECT_NE(seen.boxText.find(Utf8(pelmora::test::HarnessFormContext().Translate("error.NotSaved"))), std::string::npos)
      << seen.boxText;
  EXPECT_TRUE(seen.formInFrontAfter);
  EXPECT_EQ(seen.subjectAfter, "Dentist");
  EXPECT_EQ(seen.result, IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(store.Store())) << "a store folder was made again";
}

// ---- a user who may not write the store (tests run as root: the child runs as nobody) ----

// Runs in the child only, over the parent's store, which nobody may read but not write.
TEST(RecordFormAsNobody, Child) {
  if (!ThreeCalendars::UseNobodyChildStore()) GTEST_SKIP() << "started by AFormSaveIntoAFolderTheUserMayNotWriteIsSaid";
  ASSERT_NE(geteuid(), 0u);
  UiHarness ui;
  ExpectRefused(SaveRefused<CAppointmentForm>(ui, [] {}), {WriteError::noPermission, EACCES});
}

TEST(RecordFormAsNobody, AFormSaveIntoAFolderTheUserMayNotWriteIsSaid) {
  if (ThreeCalendars::IsNobodyChild()) GTEST_SKIP() << "the child";
  if (const std::string why = ThreeCalendars::NobodyUnavailable(); !why.empty()) GTEST_SKIP() << why;
  ThreeCalendars store;
  std::string out;
  EXPECT_EQ(store.RunAsNobody("RecordFormAsNobody.Child", ThreeCalendars::Owner::root, &out), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(store.Files("family"), (std::vector<std::string>{"school.ics", "shoes.ics"}));
  EXPECT_FALSE(std::filesystem::exists(store.Store() / "calendar"));
}

}  // namespace
