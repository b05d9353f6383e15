// Editing from the day view over a store fixture: the entry menu's Edit opens the form of the
// stored item and its Ok writes the change into the same file; a series asks which occurrences;
// a write refused because another program changed the file is said and the stored version
// shown; a delete is offered for undo for 10 seconds; the keys alone open an entry's menu.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "dayview/DayItemActions.h"
#include "forms/AppointmentForm.h"
#include "forms/TaskForm.h"
#include "forms/WriteFailureText.h"
#include "tests/dayview/DayViewFixture.h"
#include "tests/forms/RecordFormDriver.h"
#include "tests/forms/ThreeCalendars.h"

namespace dayview_test {
namespace {

using record_forms_test::FilesIn;
using record_forms_test::ForegroundTextForm;
using Steps = std::vector<std::function<void()>>;

const Choices kAppointmentMenu = {{"Edit", kEntryEdit},
                                  {"New appointment", kEntryNewAppointment},
                                  {"New task", kEntryNewTask},
                                  {"Cancel", kEntryCancel},
                                  {"Delete", kEntryDelete}};
const Choices kTaskMenu = {{"Edit", kEntryEdit},     {"Done / not done", kEntryToggleState},
                           {"New appointment", kEntryNewAppointment}, {"New task", kEntryNewTask},
                           {"Cancel", kEntryCancel}, {"Delete", kEntryDelete}};
const Choices kEditScopeMenu = {
    {"This occurrence", kScopeOccurrence}, {"All occurrences", kScopeAll}, {"Cancel", kScopeCancel}};
const Choices kDeleteScopeMenu = {{"This occurrence", kScopeOccurrence},
                                  {"All occurrences", kScopeAll},
                                  {"This and all later", kScopeThisAndLater},
                                  {"Cancel", kScopeCancel}};

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}


class DayViewEditTest : public DayViewTest {
 protected:
  // With the edit form in front: notes its header and rows, then replaces the subject with
  // `subject` through the text form.
  void NoteAndEnterSubject(Steps& steps, const char16_t* subject) {
    steps.push_back(Wait());
    steps.push_back([this] {
      CRecordForm* opened = ForegroundRecordForm();
      ASSERT_NE(opened, nullptr) << "no form in front";
      header = Utf8(opened->GetHeader().GetText());
      rows = record_forms_test::RowTexts(*opened);
      record_forms_test::TapRow(*opened, 0);
    });
    steps.push_back(Wait());  // the text form's slide
    steps.push_back([subject] { HeadlessType(subject); });
    steps.push_back([this] { ui.ForwardKey(VK_RETURN); });
    steps.push_back(Wait());
  }
  static std::function<void()> TapOk() {
    return [] {
      if (CRecordForm* opened = ForegroundRecordForm()) record_forms_test::TapCentre(opened->GetOkButton());
    };
  }
  // The whole edit of the entry in `row` of `day`: Edit, the scope (for a series), a new
  // subject, Ok. The day view's rows afterwards.
  std::vector<Row> EditSubject(int day, int row, const Choices& menu, const Choices* scopeMenu, int scope,
                               const char16_t* subject) {
    CDayViewForm form{pelmora::test::HarnessFormContext()};
    std::vector<Row> after;
    Steps steps;
    TapAndPick(steps, row, menu, kEntryEdit);
    if (scopeMenu) Pick(steps, *scopeMenu, scope);
    NoteAndEnterSubject(steps, subject);
    steps.push_back(TapOk());
    steps.push_back(Wait());
    steps.push_back([&] {
      EXPECT_EQ(GetForegroundWindow(), form.GetHandle()) << "the form did not close";
      after = RowsOf(form.GetList());
      form.EndModal(IDCANCEL);
    });
    RunDay(form, day, steps);
    return after;
  }

  std::string header;
  std::vector<std::string> rows;
};

TEST_F(DayViewEditTest, EditingATimedAppointmentRewritesItsOwnFile) {
  const std::string before = Read(store.Store() / "calendar/haircut.ics");
  const std::vector<Row> after = EditSubject(18, 1, kAppointmentMenu, nullptr, 0, u"Hair and beard");
  EXPECT_EQ(header, "Edit appointment");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "Haircut");  // filled from the stored item
  EXPECT_EQ(after.at(1).text, "<font color='#000000'><b>Hair and beard</b><br>17:00 - 17:30 </font>");

  const std::vector<std::string> files = FilesIn(store.Store() / "calendar");
  EXPECT_EQ(files.size(), 6u);  // no file added
  const std::string text = Read(store.Store() / "calendar/haircut.ics");
  EXPECT_NE(text, before);
  EXPECT_NE(text.find("SUMMARY:Hair and beard"), std::string::npos);
  EXPECT_NE(text.find("UID:5c3e1f08-haircut"), std::string::npos);
  EXPECT_NE(text.find("DTSTART;TZID=Europe/Berlin:20080318T170000"), std::string::npos);
  EXPECT_EQ(text.find("SUMMARY:Haircut"), std::string::npos);
}

// Notes of two lines: Return on the text form starts the second line and only Ok ends it; the
// DESCRIPTION holds both; the form opened again shows the first line in its Notes row and both
// lines on the text form.
TEST_F(DayViewEditTest, NotesOfTwoLinesAreStoredAndOpenAgainWithBothLines) {
  constexpr int kNotes = 2;  // subject, location, notes
  std::string notesRow;
  std::u16string notesInEdit;
  for (const bool typing : {true, false}) {
    SCOPED_TRACE(typing ? "typing" : "reopening");
    CDayViewForm form{pelmora::test::HarnessFormContext()};
    Steps steps;
    TapAndPick(steps, 1, kAppointmentMenu, kEntryEdit);
    steps.push_back(Wait());
    steps.push_back([&] {
      CRecordForm* opened = ForegroundRecordForm();
      ASSERT_NE(opened, nullptr);
      notesRow = record_forms_test::RowText(*opened, kNotes);
      record_forms_test::TapRow(*opened, kNotes);
    });
    steps.push_back(Wait());
    if (typing) {
      steps.push_back([] { HeadlessType(u"Bring the voucher"); });
      steps.push_back([this] { ui.ForwardKey(VK_RETURN); });
      steps.push_back([] { HeadlessType(u"Ask for Jo"); });
      steps.push_back([] { EXPECT_NE(ForegroundTextForm(), nullptr) << "Return ended the text form"; });
    }
    steps.push_back([&] {
      CTextInputForm* text = ForegroundTextForm();
      ASSERT_NE(text, nullptr);
      CWideString shown;
      shown.SetFromWindowText(text->GetEdit());
      notesInEdit.assign(shown.GetText(), static_cast<size_t>(shown.GetLength()));
      record_forms_test::TapCentre(typing ? text->GetOkButton() : text->GetCancelButton());
    });
    steps.push_back(Wait());
    steps.push_back(typing ? TapOk() : [] {
      if (CRecordForm* opened = ForegroundRecordForm()) opened->EndModal(IDCANCEL);
    });
    steps.push_back(Wait());
    steps.push_back([&] { form.EndModal(IDCANCEL); });
    RunDay(form, 18, steps);
    if (typing) {
      EXPECT_EQ(notesRow, "Notes");
      const std::string text = Read(store.Store() / "calendar/haircut.ics");
      EXPECT_NE(text.find("DESCRIPTION:Bring the voucher\\nAsk for Jo\r\n"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(notesRow, "Notes: Bring the voucher \u2026");
  EXPECT_EQ(notesInEdit, u"Bring the voucher\r\nAsk for Jo");
  CPimSession session;
  AppointmentList appointments;
  ASSERT_EQ(session.QueryAppointments({2008, 3, 18}, {2008, 3, 18}, appointments, RecordText::withSubjects), 1);
  AppointmentRecord stored;
  ASSERT_TRUE(session.ReadAppointmentForEdit(appointments[0].oid, EditScope::all, stored));
  EXPECT_EQ(Utf8(stored.notes), "Bring the voucher\nAsk for Jo");
}

// The one-day offsite of 12 March: a new subject, and its last day two days later. The file
// keeps its name and UID, the dates stay dates, and the exclusive DTEND is the day after the
// new last day.
TEST_F(DayViewEditTest, EditingAnAllDayAppointmentKeepsItsDatesAsDates) {
  constexpr int kEnd = 5;  // subject, location, notes, all day, start, end
  const fs::path file = store.Store() / "calendar/offsite.ics";
  const std::string before = Read(file);
  ASSERT_NE(before.find("DTEND;VALUE=DATE:20080313"), std::string::npos);
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  Steps steps;
  TapAndPick(steps, 1, kAppointmentMenu, kEntryEdit);
  NoteAndEnterSubject(steps, u"Offsite in Potsdam");
  steps.push_back([this] {
    if (CRecordForm* opened = ForegroundRecordForm()) record_forms_test::TapRow(*opened, kEnd);
  });
  steps.push_back(Wait());  // the date form's slide
  steps.push_back([this] { ui.ForwardKey(VK_RIGHT); });
  steps.push_back([this] { ui.ForwardKey(VK_RIGHT); });
  steps.push_back([this] { ui.ForwardKey(VK_RETURN); });
  steps.push_back(Wait());
  steps.push_back([this] {
    if (CRecordForm* opened = ForegroundRecordForm()) rows = record_forms_test::RowTexts(*opened);
  });
  steps.push_back(TapOk());
  steps.push_back(Wait());
  steps.push_back([&] { form.EndModal(IDCANCEL); });
  RunDay(form, 12, steps);

  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], "Offsite in Potsdam");
  EXPECT_EQ(rows[kEnd], "14/03/2008");
  EXPECT_EQ(FilesIn(store.Store() / "calendar").size(), 6u);
  const std::string text = Read(file);
  EXPECT_NE(text.find("UID:6a1f3c2e-offsite\r\n"), std::string::npos);
  EXPECT_NE(text.find("SUMMARY:Offsite in Potsdam\r\n"), std::string::npos);
  EXPECT_NE(text.find("DTSTART;VALUE=DATE:20080312\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DTEND;VALUE=DATE:20080315\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SEQUENCE:3\r\n"), std::string::npos);
  for (const auto& [day, listed] : {std::pair{14, true}, std::pair{15, false}}) {
    SCOPED_TRACE(day);
    CPimSession session;
    AppointmentList appointments;
    session.QueryAppointmentsCovering({2008, 3, day}, {2008, 3, day}, appointments, RecordText::withSubjects);
    bool found = false;
    for (const AppointmentRecord& a : appointments) found |= Utf8(a.subject) == "Offsite in Potsdam" && a.allDay;
    EXPECT_EQ(found, listed);
  }
}

TEST_F(DayViewEditTest, EditingATaskRewritesItsOwnFile) {
  const std::vector<Row> after = EditSubject(18, 3, kTaskMenu, nullptr, 0, u"Call the electrician");
  EXPECT_EQ(header, "Edit task");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "Call the plumber");
  EXPECT_EQ(after.at(3).text, "Call the electrician");
  const std::string text = Read(store.Store() / "tasks/plumber.ics");
  EXPECT_NE(text.find("SUMMARY:Call the electrician"), std::string::npos);
  EXPECT_NE(text.find("UID:plumber-18a1"), std::string::npos);
  EXPECT_NE(text.find("DUE;VALUE=DATE:20080318"), std::string::npos);
  EXPECT_EQ(FilesIn(store.Store() / "tasks").size(), 5u);
}

// The weekly Standup, edited on 19 March: one occurrence becomes an override in the same file,
// all of them changes the series itself.
TEST_F(DayViewEditTest, EditingOneOccurrenceOfAWeeklySeriesWritesAnOverrideInTheSameFile) {
  EditSubject(19, 1, kAppointmentMenu, &kEditScopeMenu, kScopeOccurrence, u"Standup with Bea");
  EXPECT_EQ(menus, (std::vector<Choices>{kAppointmentMenu, kEditScopeMenu}));
  EXPECT_EQ(rows.at(0), "Standup");
  const std::string text = Read(store.Store() / "calendar/standup.ics");
  EXPECT_EQ(Count(text, "BEGIN:VEVENT"), 2u);
  EXPECT_NE(text.find("RECURRENCE-ID"), std::string::npos);
  EXPECT_NE(text.find("SUMMARY:Standup with Bea"), std::string::npos);
  EXPECT_NE(text.find("SUMMARY:Standup\r\n"), std::string::npos);  // the series keeps its own
  EXPECT_EQ(FilesIn(store.Store() / "calendar").size(), 6u);
  EXPECT_EQ(SubjectsOn(19), std::vector<std::string>{"Standup with Bea"});
  EXPECT_EQ(SubjectsOn(26), std::vector<std::string>{"Standup"});
}

TEST_F(DayViewEditTest, EditingAllOccurrencesOfAWeeklySeriesChangesTheSeries) {
  EditSubject(19, 1, kAppointmentMenu, &kEditScopeMenu, kScopeAll, u"Daily scrum");
  EXPECT_EQ(menus, (std::vector<Choices>{kAppointmentMenu, kEditScopeMenu}));
  const std::string text = Read(store.Store() / "calendar/standup.ics");
  EXPECT_EQ(Count(text, "BEGIN:VEVENT"), 1u);
  EXPECT_EQ(text.find("RECURRENCE-ID"), std::string::npos);
  EXPECT_NE(text.find("SUMMARY:Daily scrum"), std::string::npos);
  EXPECT_NE(text.find("RRULE:FREQ=WEEKLY;BYDAY=WE"), std::string::npos);
  for (int day : {12, 19, 26}) {
    SCOPED_TRACE(day);
    const std::vector<std::string> subjects = SubjectsOn(day);
    EXPECT_NE(std::find(subjects.begin(), subjects.end(), "Daily scrum"), subjects.end());
  }
}

// A rule the form cannot show (every second week) reads Custom and stays as it was through an
// edit of the subject.
TEST_F(DayViewEditTest, ARuleTheFormCannotShowIsShownAsCustomAndKept) {
  const fs::path file = store.Store() / "calendar/standup.ics";
  Write(file, Replaced(Read(file), "RRULE:FREQ=WEEKLY;BYDAY=WE", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=WE"));
  EditSubject(19, 1, kAppointmentMenu, &kEditScopeMenu, kScopeAll, u"Fortnightly");
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[7], "Custom");
  const std::string text = Read(file);
  EXPECT_NE(text.find("SUMMARY:Fortnightly"), std::string::npos);
  EXPECT_NE(text.find("INTERVAL=2"), std::string::npos);
  EXPECT_EQ(SubjectsOn(26), std::vector<std::string>{});
}

// A reminder at the start itself reads so on the form and stays through an edit of the subject.
TEST_F(DayViewEditTest, AReminderAtTheStartIsShownAndKept) {
  const fs::path file = store.Store() / "calendar/haircut.ics";
  Write(file, Replaced(Read(file), "END:VEVENT",
                       "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Haircut\r\nTRIGGER:PT0S\r\nEND:VALARM\r\nEND:VEVENT"));
  EditSubject(18, 1, kAppointmentMenu, nullptr, 0, u"Hair and beard");
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[6], "At the start");
  const std::string text = Read(file);
  EXPECT_NE(text.find("SUMMARY:Hair and beard"), std::string::npos);
  EXPECT_EQ(Count(text, "BEGIN:VALARM"), 1u);
  EXPECT_NE(text.find("TRIGGER:PT0S"), std::string::npos);
}

// A series of dates alone (RDATE, no RRULE) has no kind the form can name, and is still a
// series: Edit and Delete ask which occurrences, and this occurrence is an override.
TEST_F(DayViewEditTest, ASeriesOfDatesAloneAsksWhichOccurrences) {
  const fs::path file = store.Store() / "calendar/haircut.ics";
  Write(file, Replaced(Read(file), "DTEND;", "RDATE;TZID=Europe/Berlin:20080325T170000\r\nDTEND;"));
  const std::string event = Read(file).substr(Read(file).find("BEGIN:VEVENT"));  // past the zone's own rules
  ASSERT_NE(event.find("\nRDATE;"), std::string::npos);
  ASSERT_EQ(event.find("RRULE"), std::string::npos);
  {
    CDayViewForm form{pelmora::test::HarnessFormContext()};
    Steps steps;
    TapAndPick(steps, 1, kAppointmentMenu, kEntryDelete);
    Pick(steps, kDeleteScopeMenu, kScopeCancel);
    steps.push_back([&] { form.EndModal(IDCANCEL); });
    RunDay(form, 25, steps);
  }
  EditSubject(25, 1, kAppointmentMenu, &kEditScopeMenu, kScopeOccurrence, u"Trim");
  EXPECT_EQ(menus, (std::vector<Choices>{kAppointmentMenu, kDeleteScopeMenu, kAppointmentMenu, kEditScopeMenu}));
  const std::string text = Read(file);
  EXPECT_EQ(Count(text, "BEGIN:VEVENT"), 2u);
  EXPECT_NE(text.find("RECURRENCE-ID;TZID=Europe/Berlin:20080325T170000"), std::string::npos) << text;
  EXPECT_EQ(SubjectsOn(18), std::vector<std::string>{"Haircut"});
  EXPECT_EQ(SubjectsOn(25), std::vector<std::string>{"Trim"});
}

TEST_F(DayViewEditTest, CancellingTheScopeMenuOpensNoForm) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  bool formSeen = false;
  Steps steps;
  TapAndPick(steps, 1, kAppointmentMenu, kEntryEdit);
  Pick(steps, kEditScopeMenu, kScopeCancel);
  steps.push_back(Wait());
  steps.push_back([&] {
    formSeen = ForegroundRecordForm() != nullptr;
    form.EndModal(IDCANCEL);
  });
  const std::string before = Read(store.Store() / "calendar/standup.ics");
  RunDay(form, 19, steps);
  EXPECT_FALSE(formSeen);
  EXPECT_EQ(menus, (std::vector<Choices>{kAppointmentMenu, kEditScopeMenu}));
  EXPECT_EQ(Read(store.Store() / "calendar/standup.ics"), before);
}

// Another program rewrites the file while the form is open: Ok is refused with the reason, the
// form stays and shows what the store now holds, and the other program's version is kept.
TEST_F(DayViewEditTest, AFileChangedByAnotherProgramSinceTheFormOpenedIsNotOverwritten) {
  const fs::path file = store.Store() / "calendar/haircut.ics";
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  bool boxShown = false, formStayed = false;
  std::string boxText, shownAfter;
  Steps steps;
  TapAndPick(steps, 1, kAppointmentMenu, kEntryEdit);
  NoteAndEnterSubject(steps, u"Mine");
  steps.push_back([&] {
    Write(file, Replaced(Read(file), "SUMMARY:Haircut", "SUMMARY:Haircut at Jo's"));
    testing::internal::CaptureStderr();
  });
  steps.push_back(TapOk());
  steps.push_back([&] {
    CRecordForm* opened = ForegroundRecordForm();
    boxShown = calendars_test::MessageBoxInFront(form.GetHandle()) && opened == nullptr;
    HeadlessKeyPress(VK_ESCAPE);
  });
  steps.push_back([&] {
    boxText = testing::internal::GetCapturedStderr();
    CRecordForm* opened = ForegroundRecordForm();
    formStayed = opened != nullptr;
    if (opened) {
      shownAfter = record_forms_test::RowText(*opened, 0);
      opened->EndModal(IDCANCEL);
    }
  });
  steps.push_back([&] { form.EndModal(IDCANCEL); });
  RunDay(form, 18, steps);
  EXPECT_TRUE(boxShown);
  EXPECT_NE(
      boxText.find(Utf8(WriteFailureText(*pelmora::test::HarnessFormContext().language, {WriteError::changed, 0}))),
      std::string::npos)
      << boxText;
  EXPECT_TRUE(formStayed);
  EXPECT_EQ(shownAfter, "Haircut at Jo's");
  const std::string text = Read(file);
  EXPECT_NE(text.find("SUMMARY:Haircut at Jo's"), std::string::npos);
  EXPECT_EQ(text.find("Mine"), std::string::npos);
}

// ---- undo of a delete ----

TEST_F(DayViewEditTest, UndoInThePlaceOfADeletedEntryWritesTheFileBackByteForByte) {
  const fs::path file = store.Store() / "calendar/haircut.ics";
  const std::string before = Read(file);
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<std::string> offered, restored;
  bool goneMeanwhile = false;
  const auto kinds = [&](std::vector<std::string>& out) {
    for (const Row& r : RowsOf(form.GetList())) out.push_back(r.kind + " " + r.text);
  };
  Steps steps;
  TapAndPick(steps, 1, kAppointmentMenu, kEntryDelete);
  steps.push_back([&] {
    kinds(offered);
    goneMeanwhile = !fs::exists(file);
    HeadlessAdvance(600);  // past the throttle, and not idle: the offer's timer does not come yet
  });
  steps.push_back([&] { TapRow(0); });
  steps.push_back(Wait());
  steps.push_back([&] {
    kinds(restored);
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 18, steps);
  // The undo row stands where Haircut stood, above the tasks.
  EXPECT_EQ(offered, (std::vector<std::string>{"undo Undo", "header Tasks", "task Call the plumber"}));
  EXPECT_TRUE(goneMeanwhile);
  EXPECT_EQ(Read(file), before);
  EXPECT_EQ(restored, (std::vector<std::string>{"header Appointments",
                                                "appt <font color='#000000'><b>Haircut</b><br>17:00 - 17:30 </font>",
                                                "header Tasks", "task Call the plumber"}));
}

TEST_F(DayViewEditTest, TheUndoRowGoesAfterTenSecondsAndTheDeleteStays) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<std::string> justBefore, after;
  const auto kinds = [&](std::vector<std::string>& out) {
    for (const Row& r : RowsOf(form.GetList())) out.push_back(r.kind);
  };
  Steps steps;
  TapAndPick(steps, 7, kTaskMenu, kEntryDelete);  // Pay rent
  steps.push_back([] { HeadlessAdvance(9000); });  // the offer stands for 10 seconds
  steps.push_back([&] { kinds(justBefore); });
  steps.push_back([] { HeadlessAdvance(1500); });
  steps.push_back([&] {
    kinds(after);
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 12, steps);
  ASSERT_GT(justBefore.size(), 7u);
  EXPECT_EQ(justBefore[7], "undo");
  EXPECT_EQ(std::count(after.begin(), after.end(), "undo"), 0);
  EXPECT_FALSE(fs::exists(store.Store() / "tasks/rent.ics"));
}

// ---- a series deleted in one of three ways ----

struct SeriesDelete {
  const char* name;
  int32_t scope;
  std::vector<size_t> standupsOn12_19_26;
};

TEST_F(DayViewEditTest, DeletingFromASeriesAsksOnceWhichOccurrences) {
  const SeriesDelete cases[] = {{"this occurrence", kScopeOccurrence, {1, 0, 1}},
                                {"this and all later", kScopeThisAndLater, {1, 0, 0}},
                                {"all occurrences", kScopeAll, {0, 0, 0}}};
  const std::string original = Read(store.Store() / "calendar/standup.ics");
  for (const SeriesDelete& c : cases) {
    SCOPED_TRACE(c.name);
    Write(store.Store() / "calendar/standup.ics", original);
    menus.clear();
    CDayViewForm form{pelmora::test::HarnessFormContext()};
    Steps steps;
    TapAndPick(steps, 1, kAppointmentMenu, kEntryDelete);
    Pick(steps, kDeleteScopeMenu, c.scope);
    steps.push_back(Wait());
    steps.push_back([&] { form.EndModal(IDCANCEL); });
    RunDay(form, 19, steps);
    EXPECT_EQ(menus, (std::vector<Choices>{kAppointmentMenu, kDeleteScopeMenu}));
    std::vector<size_t> counts;
    for (int day : {12, 19, 26}) {
      const std::vector<std::string> subjects = SubjectsOn(day);
      counts.push_back(static_cast<size_t>(std::count(subjects.begin(), subjects.end(), "Standup")));
    }
    EXPECT_EQ(counts, c.standupsOn12_19_26);
  }
}

// ---- the keys ----

TEST_F(DayViewEditTest, DownSelectsTheFirstEntryAndReturnOpensItsMenu) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  Steps steps{[&] { ui.ForwardKey(VK_DOWN); }, [&] { ui.ForwardKey(VK_RETURN); }};
  Pick(steps, kAppointmentMenu, kEntryDelete);
  steps.push_back([&] { form.EndModal(IDCANCEL); });
  RunDay(form, 18, steps);
  EXPECT_EQ(menus, std::vector<Choices>{kAppointmentMenu});
  EXPECT_FALSE(fs::exists(store.Store() / "calendar/haircut.ics"));
}

// An edit with the keys alone: Down and Return open the entry's menu, Return takes Edit, the
// form's rows are opened with Return, the end moved a day on in the date form, and Ctrl+Return
// is the form's Ok.
TEST_F(DayViewEditTest, TheKeysAloneEditAnAppointment) {
  constexpr int kEnd = 5;
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  int selectedAtOpen = -2;
  const auto key = [this](int k) { return [this, k] { ui.ForwardKey(k); }; };
  Steps steps{key(VK_DOWN), key(VK_RETURN), Wait(), key(VK_RETURN), Wait()};
  steps.push_back([&] {
    if (CRecordForm* opened = ForegroundRecordForm()) selectedAtOpen = opened->GetList().GetSelection();
    ui.ForwardKey(VK_DOWN);  // no row is selected as the form opens
  });
  steps.push_back(key(VK_RETURN));
  steps.push_back(Wait());
  steps.push_back([] { HeadlessType(u"Hair and beard"); });
  steps.push_back(key(VK_RETURN));
  steps.push_back(Wait());
  for (int i = 0; i < kEnd; ++i) steps.push_back(key(VK_DOWN));
  steps.push_back(key(VK_RETURN));
  steps.push_back(Wait());
  steps.push_back(key(VK_RIGHT));
  steps.push_back(key(VK_RETURN));  // the date
  steps.push_back(Wait());
  steps.push_back(key(VK_RETURN));  // the time, kept
  steps.push_back(Wait());
  steps.push_back([this] {
    if (CRecordForm* opened = ForegroundRecordForm()) rows = record_forms_test::RowTexts(*opened);
    HeadlessKeyDown(VK_CONTROL);
  });
  steps.push_back(key(VK_RETURN));
  steps.push_back([] { HeadlessKeyUp(VK_CONTROL); });
  steps.push_back(Wait());
  steps.push_back([&] {
    EXPECT_EQ(GetForegroundWindow(), form.GetHandle()) << "the form did not close";
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 18, steps);
  EXPECT_EQ(selectedAtOpen, -1);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], "Hair and beard");
  EXPECT_EQ(rows[kEnd], "19/03/2008 17:30");
  const std::string text = Read(store.Store() / "calendar/haircut.ics");
  EXPECT_NE(text.find("SUMMARY:Hair and beard\r\n"), std::string::npos);
  EXPECT_NE(text.find("DTEND;TZID=Europe/Berlin:20080319T173000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("UID:5c3e1f08-haircut\r\n"), std::string::npos);
}

}  // namespace
}  // namespace dayview_test
