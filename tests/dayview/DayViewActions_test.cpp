// The day view's item actions over a store fixture: the two menus, what each choice does to the
// store and the list, the 500 ms throttle, and the same folder read by khal and todoman.

#include <gtest/gtest.h>

#include <fstream>

#include "dayview/DayItemActions.h"
#include "forms/TaskForm.h"
#include "tests/dayview/DayViewFixture.h"
#include "tests/dayview/ExternalTool.h"
#include "tests/forms/RecordFormDriver.h"
#include "tests/support/IcsWriter.h"

namespace dayview_test {
namespace {

// Edit first; Delete last, away from the row selected when the menu opens.
const Choices kAppointmentMenu = {{"Edit", 8}, {"New appointment", 5}, {"New task", 6}, {"Cancel", 2}, {"Delete", 0}};
const Choices kTaskMenu = {{"Edit", 8},   {"Done / not done", 1}, {"New appointment", 5},
                           {"New task", 6}, {"Cancel", 2},          {"Delete", 0}};
const Choices kDeleteScopeMenu = {{"This occurrence", kScopeOccurrence},
                                  {"All occurrences", kScopeAll},
                                  {"This and all later", kScopeThisAndLater},
                                  {"Cancel", kScopeCancel}};
const Choices kNewItemMenu = {{"New appointment", 0}, {"New task", 1}, {"Cancel", 2}};

using DayViewActionsTest = DayViewTest;

TEST_F(DayViewActionsTest, AnAppointmentOffersFourChoicesATaskFiveAndCancelChangesNothing) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<Row> before, after;
  std::vector<std::function<void()>> steps{[&] { before = RowsOf(form.GetList()); }};
  TapAndChoose(steps, 2, kEntryCancel);  // Standup
  steps.push_back(Wait());
  TapAndChoose(steps, 8, kEntryCancel);  // Weekly review
  steps.push_back([&] {
    after = RowsOf(form.GetList());
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 12, steps);
  EXPECT_EQ(menus, (std::vector<Choices>{kAppointmentMenu, kTaskMenu}));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(ListItems(form.GetList()), StoreItems(12));
}

TEST_F(DayViewActionsTest, TapsWithin500MillisecondsOfTheLastAcceptedOneOpenNoMenu) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<DWORD> tapTimes;
  const auto tap = [&] {
    tapTimes.push_back(HeadlessNow());
    TapRow(1);
  };
  RunDay(form, 12,
         {tap, Choose(kEntryCancel), Choose(kEntryCancel),
          // The menu is gone well within 500 ms of the first tap's activation: this
          // tap's activation comes less than 500 ms after it and is dropped.
          tap, Choose(kEntryCancel), Choose(kEntryCancel), Wait(),
          // Past the 500 ms: a menu again.
          tap, Choose(kEntryCancel), Choose(kEntryCancel), [&] { form.EndModal(IDCANCEL); }});
  ASSERT_EQ(tapTimes.size(), 3u);
  EXPECT_LT(tapTimes[1] - tapTimes[0], 500u);
  EXPECT_EQ(menus.size(), 2u);
}

TEST_F(DayViewActionsTest, ADoubleTapOnAnEntryOpensOneMenu) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  RunDay(form, 12,
         {[&] {
            TapRow(3);
            TapRow(3);
          },
          Choose(kEntryCancel), Choose(kEntryCancel), Choose(kEntryCancel), Choose(kEntryCancel),
          [&] { form.EndModal(IDCANCEL); }});
  EXPECT_EQ(menus, std::vector<Choices>{kAppointmentMenu});
}

TEST_F(DayViewActionsTest, TogglingATaskTwiceSetsAndClearsItsCheckMarkInTheListAndTheStore) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<bool> marks;
  const auto check = [&] {
    CListItem rent;
    ASSERT_TRUE(form.GetList().GetItem(7, rent));
    ASSERT_EQ(Utf8(rent.texts[0]), "Pay rent");
    marks.push_back(rent.IsChecked() != 0);
    EXPECT_EQ(ListItems(form.GetList()), StoreItems(12));
  };
  std::vector<std::function<void()>> steps{check};
  TapAndChoose(steps, 7, kEntryToggleState);
  steps.push_back(check);
  steps.push_back(Wait());
  TapAndChoose(steps, 7, kEntryToggleState);
  steps.push_back(check);
  steps.push_back([&] { form.EndModal(IDCANCEL); });
  RunDay(form, 12, steps);
  EXPECT_EQ(marks, (std::vector<bool>{false, true, false}));
  const std::string text = [&] {
    std::ifstream in(store.Store() / "tasks/rent.ics");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_NE(text.find("STATUS:NEEDS-ACTION"), std::string::npos);
  EXPECT_NE(text.find("X-MOZ-GENERATION:3"), std::string::npos);  // the rest of the item stays
}

TEST_F(DayViewActionsTest, DeletingTheDaysLastAppointmentRemovesItsHeaderRow) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<std::string> before, after;
  const auto kinds = [&](std::vector<std::string>& out) {
    return [&] {
      for (const Row& r : RowsOf(form.GetList())) out.push_back(r.kind + " " + r.text);
    };
  };
  std::vector<std::function<void()>> steps{kinds(before)};
  TapAndChoose(steps, 1, kEntryDelete);
  steps.push_back(kinds(after));
  steps.push_back([&] {
    EXPECT_EQ(ListItems(form.GetList()), StoreItems(18));
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 18, steps);
  EXPECT_EQ(before, (std::vector<std::string>{"header Appointments",
                                              "appt <font color='#000000'><b>Haircut</b><br>17:00 - 17:30 </font>",
                                              "header Tasks", "task Call the plumber"}));
  EXPECT_EQ(after, (std::vector<std::string>{"undo Undo", "header Tasks", "task Call the plumber"}));
  EXPECT_FALSE(fs::exists(store.Store() / "calendar/haircut.ics"));
}

// A new appointment or task started from the entry menu and cancelled: the form was the one
// for the day view's date, and the list is not refilled (a refill would clear the selection).
TEST_F(DayViewActionsTest, NewItemFormsCancelledLeaveTheListAsItWas) {
  for (int value : {kEntryNewAppointment, kEntryNewTask}) {
    SCOPED_TRACE(value);
    CDayViewForm form{pelmora::test::HarnessFormContext()};
    std::vector<Row> before;
    int selection = -1;
    std::string header;
    std::vector<std::function<void()>> steps{[&] { before = RowsOf(form.GetList()); }};
    TapAndChoose(steps, 2, value);
    steps.push_back([&] {
      CRecordForm* opened = ForegroundRecordForm();
      ASSERT_NE(opened, nullptr);
      EXPECT_EQ(value == kEntryNewTask, dynamic_cast<CTaskForm*>(opened) != nullptr);
      header = Utf8(opened->GetHeader().GetText());
      opened->EndModal(IDCANCEL);
    });
    steps.push_back([&] {
      selection = form.GetList().GetSelection();
      EXPECT_EQ(RowsOf(form.GetList()).size(), before.size());
      form.EndModal(IDCANCEL);
    });
    RunDay(form, 12, steps);
    EXPECT_EQ(header, "Wednesday, 12 March 2008");
    EXPECT_EQ(selection, 2);
    menus.clear();
  }
}

// A task saved from the new-item menu of an empty day is in the store and in the refilled list.
TEST_F(DayViewActionsTest, ANewTaskSavedFromTheDayViewIsListedAfterTheRefill) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<std::string> after;
  std::vector<std::function<void()>> steps{[&] { HeadlessTap(100, kListTop + 120); }, Choose(kNewItemTask),
                                           Choose(kNewItemTask), Wait()};
  std::string seen;  // which form was in front at each stage
  const auto note = [&] {
    HWND front = GetForegroundWindow();
    CWindow* window = front ? reinterpret_cast<CWindow*>(GetWindowLongW(front, DWL_USER)) : nullptr;
    seen += dynamic_cast<CTaskForm*>(window) ? "task " : dynamic_cast<CDayViewForm*>(window) ? "day " : "other ";
  };
  steps.push_back([&] {
    note();
    if (CRecordForm* opened = ForegroundRecordForm()) record_forms_test::TapRow(*opened, 0);
  });
  steps.push_back(Wait());  // the row shown as tapped, then the text form's slide
  steps.push_back([&] {
    note();
    HeadlessType(u"Water the plants");
  });
  steps.push_back([&] { ui.ForwardKey(VK_RETURN); });
  steps.push_back(Wait());
  steps.push_back([&] {
    note();
    if (CRecordForm* opened = ForegroundRecordForm()) record_forms_test::TapCentre(opened->GetOkButton());
  });
  steps.push_back(Wait());
  steps.push_back([&] {
    note();
    for (const Row& r : RowsOf(form.GetList())) after.push_back(r.kind + " " + r.text);
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 20, steps);
  EXPECT_EQ(seen, "task other task day ");
  EXPECT_EQ(after, (std::vector<std::string>{"header Tasks", "task Water the plants"}));
  ASSERT_EQ(StoreItems(20).size(), 1u);
  EXPECT_EQ(std::get<0>(StoreItems(20)[0]), "task");
}

TEST_F(DayViewActionsTest, ATapBelowTheRowsOfAnEmptyDayOffersTheThreeNewItemChoices) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  RunDay(form, 20,
         {[&] { HeadlessTap(100, kListTop + 120); }, Choose(kNewItemCancel), Choose(kNewItemCancel),
          [&] {
            EXPECT_EQ(form.GetList().GetCount(), 0);
            form.EndModal(IDCANCEL);
          }});
  EXPECT_EQ(menus, std::vector<Choices>{kNewItemMenu});
}

TEST_F(DayViewActionsTest, ActionsOnItemsAnotherProgramRemovedShowTheStoresActualState) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<std::string> after;
  std::vector<std::function<void()>> steps{[&] { fs::remove(store.Store() / "calendar/haircut.ics"); }};
  TapAndChoose(steps, 1, kEntryDelete);  // Haircut, already gone
  steps.push_back([&] {
    for (const Row& r : RowsOf(form.GetList())) after.push_back(r.kind + " " + r.text);
    fs::remove(store.Store() / "tasks/plumber.ics");
  });
  steps.push_back(Wait());
  TapAndChoose(steps, 1, kEntryToggleState);  // the plumber task, gone in turn
  steps.push_back([&] {
    EXPECT_EQ(form.GetList().GetCount(), 0);
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 18, steps);
  EXPECT_EQ(after, (std::vector<std::string>{"header Tasks", "task Call the plumber"}));
  EXPECT_EQ(menus, (std::vector<Choices>{kAppointmentMenu, kTaskMenu}));
  EXPECT_TRUE(StoreItems(18).empty());
}

// Another program writes an item above the one under the finger, and the list is refilled (as
// the followed view does at once) before the finger lifts: the release deletes nothing, neither
// the new item now under the finger nor the one pressed.
TEST_F(DayViewActionsTest, ARefillUnderTheFingerCancelsThePress) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  const int x = 100;
  const int y = ui.Options().taskBarHeight + kListTop + 1 * kRowHeight + kRowHeight / 2;  // Haircut
  std::vector<std::string> refilled;
  std::vector<std::function<void()>> steps{
      [&] { HeadlessPointerDown(x, y); },
      [&] {
        std::ofstream(store.Store() / "calendar/early.ics")
            << ics::Calendar(ics::Event("early-bird", "20080318T080000", "20080318T083000", "Early bird"));
        form.Refill();
        for (const Row& r : RowsOf(form.GetList())) refilled.push_back(r.kind + " " + r.text);
        HeadlessPointerUp(x, y);
      },
      Choose(kEntryDelete), Choose(kEntryDelete),
      [&] { form.EndModal(IDCANCEL); }};
  RunDay(form, 18, steps);
  ASSERT_EQ(refilled.size(), 5u);
  EXPECT_NE(refilled[1].find("Early bird"), std::string::npos) << "the fixture's new item is not under the finger";
  EXPECT_TRUE(menus.empty());
  EXPECT_TRUE(fs::exists(store.Store() / "calendar/early.ics"));
  EXPECT_TRUE(fs::exists(store.Store() / "calendar/haircut.ics"));
}

class DayViewWithoutStoreTest : public DayViewTest {
 protected:
  DayViewWithoutStoreTest() { setenv("PELMORA_STORE", "/proc/self/no-such-store", 1); }
};

TEST_F(DayViewWithoutStoreTest, AStoreThatCannotBeReachedGivesAnEmptyListThatStillOffersNewItems) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  RunDay(form, 12,
         {[&] {
            EXPECT_EQ(form.GetList().GetCount(), 0);
            HeadlessTap(100, kListTop + 40);
          },
          Choose(kNewItemCancel), Choose(kNewItemCancel), [&] { form.EndModal(IDCANCEL); }});
  EXPECT_EQ(menus, std::vector<Choices>{kNewItemMenu});
}

// ---- the same folder in other programs ----

// "day title" lines of khal's list of March 2008 from the 12th, for one title.
std::optional<std::vector<std::string>> KhalLines(const fs::path& root, const fs::path& calendar,
                                                  const std::string& title) {
  const fs::path config = root / "khal.conf";
  std::ofstream(config) << "[calendars]\n[[pelmora]]\npath = " << calendar.string()
                        << "\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                           "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                           "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n[sqlite]\npath = "
                        << (root / "khal.db").string() << "\n";
  const std::optional<std::string> out = RunTool({"khal", "-c", config.string(), "list", "--format",
                                                  "{start-date} {title}", "--day-format", "", "2008-03-12", "20d"});
  if (!out) return std::nullopt;
  return LinesWith(*out, title);
}


TEST_F(DayViewActionsTest, DeletingOneOccurrenceOfAWeeklySeriesRemovesThatDayOnly) {
  const std::optional<std::vector<std::string>> khalBefore =
      pelmora::test::OnPath("khal") ? KhalLines(store.Root(), store.Store() / "calendar", "Standup") : std::nullopt;
  if (khalBefore) {  // the fixture holds the series on every Wednesday
    ASSERT_EQ(*khalBefore,
              (std::vector<std::string>{"2008-03-12 Standup", "2008-03-19 Standup", "2008-03-26 Standup"}));
  }
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<std::function<void()>> steps;
  TapAndPick(steps, 1, kAppointmentMenu, kEntryDelete);
  Pick(steps, kDeleteScopeMenu, kScopeOccurrence);
  steps.push_back([&] {
    // The day's one appointment is gone; the undo row stands in its place.
    EXPECT_EQ(RowsOf(form.GetList())[1].text, "Tasks");
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 19, steps);
  EXPECT_EQ(menus, (std::vector<Choices>{kAppointmentMenu, kDeleteScopeMenu}));

  EXPECT_EQ(SubjectsOn(19), std::vector<std::string>{});
  EXPECT_EQ(SubjectsOn(12),
            (std::vector<std::string>{"Team offsite", "Standup", "Dentist", "Call Anna", "Release party"}));
  EXPECT_EQ(SubjectsOn(26), std::vector<std::string>{"Standup"});

  if (!pelmora::test::OnPath("khal")) GTEST_SKIP() << "khal is not installed: the store was not read by khal";
  const std::optional<std::vector<std::string>> khal = KhalLines(store.Root(), store.Store() / "calendar", "Standup");
  ASSERT_TRUE(khal) << "khal failed";
  EXPECT_EQ(*khal, (std::vector<std::string>{"2008-03-12 Standup", "2008-03-26 Standup"}));
}

// todoman's list of every task, "[X]" or "[ ]" lines; khal reads no tasks.
std::optional<std::vector<std::string>> TodomanLines(const fs::path& root, const fs::path& tasks,
                                                     const std::string& title) {
  const fs::path config = root / "todoman.py";
  std::ofstream(config) << "path = \"" << tasks.string() << "\"\ndate_format = \"%Y-%m-%d\"\n"
                        << "time_format = \"%H:%M\"\ncache_path = \"" << (root / "todoman.sqlite").string() << "\"\n";
  const std::optional<std::string> out =
      RunTool({"todoman", "--config", config.string(), "--color", "never", "list", "--status", "ANY"});
  if (!out) return std::nullopt;
  return LinesWith(*out, title);
}

TEST_F(DayViewActionsTest, CompletingOneOccurrenceOfAWeeklyTaskLeavesNextWeeksOpen) {
  CDayViewForm form{pelmora::test::HarnessFormContext()};
  std::vector<std::function<void()>> steps;
  TapAndChoose(steps, 8, kEntryToggleState);  // Weekly review, 12 March
  steps.push_back([&] {
    CListItem review;
    ASSERT_TRUE(form.GetList().GetItem(8, review));
    EXPECT_EQ(Utf8(review.texts[0]), "Weekly review");
    EXPECT_TRUE(review.IsChecked());
    form.EndModal(IDCANCEL);
  });
  RunDay(form, 12, steps);

  const auto reviewOn = [](int day) {
    CPimSession session;
    TaskList tasks;
    session.QueryTasks({2008, 3, day}, {2008, 3, day}, tasks, RecordText::withSubjects);
    std::vector<std::string> states;
    for (const TaskRecord& t : tasks)
      if (Utf8(t.subject) == "Weekly review") states.push_back(t.complete ? "done" : "open");
    return states;
  };
  EXPECT_EQ(reviewOn(5), std::vector<std::string>{"open"});
  EXPECT_EQ(reviewOn(12), std::vector<std::string>{"done"});
  EXPECT_EQ(reviewOn(19), std::vector<std::string>{"open"});
  EXPECT_EQ(reviewOn(26), std::vector<std::string>{"open"});

  // khal 0.10 reads events only, so the task is checked with todoman, its companion for tasks
  // over the same vdir. todoman does not expand rules: it shows the series as its first
  // occurrence and the override of 12 March beside it.
  if (!pelmora::test::OnPath("todoman")) GTEST_SKIP() << "todoman is not installed: the store was not read by todoman";
  const std::optional<std::vector<std::string>> lines =
      TodomanLines(store.Root(), store.Store() / "tasks", "Weekly review");
  ASSERT_TRUE(lines) << "todoman failed";
  ASSERT_EQ(lines->size(), 2u);
  std::vector<std::string> done, open;
  for (const std::string& line : *lines) (line.rfind("[X]", 0) == 0 ? done : open).push_back(line);
  ASSERT_EQ(done.size(), 1u);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NE(done[0].find("2008-03-12"), std::string::npos) << done[0];
  EXPECT_NE(open[0].find("2008-03-05"), std::string::npos) << open[0];  // the series, still open
}

}  // namespace
}  // namespace dayview_test
