// What the appointment and the task form do alike: Ok with an empty subject flashes the subject
// row and stores nothing; Up and Down wrap around the rows; Cancel stores nothing.

#include <gtest/gtest.h>

#include <vector>

#include "forms/AppointmentForm.h"
#include "forms/TaskForm.h"
#include "platform/wm/Headless.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/forms/RecordFormDriver.h"
#include "tests/support/UiHarness.h"

namespace {

using namespace record_forms_test;
using pelmora::test::UiHarness;

template <class Form>
class RecordFormsTest : public ::testing::Test {};
using Forms = ::testing::Types<CAppointmentForm, CTaskForm>;
TYPED_TEST_SUITE(RecordFormsTest, Forms);

// Every paint of the list: when, and which row it showed selected.
struct Paint {
  DWORD time;
  int selection;
};
std::vector<Paint>* paintLog = nullptr;
const CListCtrl* paintedList = nullptr;
WNDPROC listProc = nullptr;

LRESULT RecordingListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && paintLog && paintedList) paintLog->push_back({HeadlessNow(), paintedList->GetSelection()});
  return CallWindowProcW(listProc, window, message, wParam, lParam);
}

TYPED_TEST(RecordFormsTest, OkWithAnEmptySubjectFlashesTheSubjectRowAndKeepsTheFormOpen) {
  calendar_test::TempStore store;
  UiHarness ui;
  TypeParam form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<Paint> paints;
  DWORD okAt = 0;
  bool openAfterwards = false;
  int selectionAfterwards = -2;
  const INT_PTR result =
      ui.RunModal(form, {[] {},
                         [&] {
                           // A row other than the subject is selected, so the flash starts with a change.
                           ui.ForwardKey(VK_UP);
                         },
                         [&] {
                           HWND list = form.GetList().GetHandle();
                           listProc = reinterpret_cast<WNDPROC>(GetWindowLongW(list, GWL_WNDPROC));
                           SetWindowLongW(list, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingListProc));
                           paintLog = &paints;
                           paintedList = &form.GetList();
                           okAt = HeadlessNow();
                           TapCentre(form.GetOkButton());
                         },
                         [&] {
                           paintLog = nullptr;
                           openAfterwards = IsWindow(form.GetHandle()) && GetForegroundWindow() == form.GetHandle();
                           selectionAfterwards = form.GetList().GetSelection();
                           TapCentre(form.GetCancelButton());
                         }});
  paintLog = nullptr;
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(openAfterwards);
  EXPECT_EQ(selectionAfterwards, 0);
  // On, off, on, off, on: one paint each, 100 ms apart, 400 ms in all.
  ASSERT_EQ(paints.size(), 5u);
  const int expected[] = {0, -1, 0, -1, 0};
  for (size_t i = 0; i < paints.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(paints[i].selection, expected[i]);
    EXPECT_EQ(paints[i].time - paints[0].time, 100 * i);
  }
  EXPECT_EQ(paints[0].time, okAt);
  EXPECT_TRUE(FilesIn(store.root / "calendar").empty());
  EXPECT_TRUE(FilesIn(store.root / "tasks").empty());
}

TYPED_TEST(RecordFormsTest, UpAndDownWrapAroundTheRows) {
  calendar_test::TempStore store;
  UiHarness ui;
  TypeParam form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  std::vector<int> selections;
  int rows = 0;
  auto note = [&] { selections.push_back(form.GetList().GetSelection()); };
  // Down from nothing selected takes the first row, Up from the first the last, Down from the
  // last the first again; Up from nothing selected takes the last row.
  Steps steps = {[] {},
                 [&] {
                   rows = form.GetList().GetCount();
                   note();
                   ui.ForwardKey(VK_DOWN);
                 }};
  for (int k : {VK_UP, VK_DOWN, VK_DOWN, VK_UP, VK_LEFT, VK_RIGHT}) {
    steps.push_back([&, k] {
      note();
      ui.ForwardKey(k);
    });
  }
  steps.push_back([&] {
    note();
    TapCentre(form.GetCancelButton());
  });
  EXPECT_EQ(ui.RunModal(form, steps), IDCANCEL);
  ASSERT_GE(rows, 3);
  const int last = rows - 1;
  EXPECT_EQ(selections, (std::vector<int>{-1, 0, last, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(FilesIn(store.root / "calendar").empty());
  EXPECT_TRUE(FilesIn(store.root / "tasks").empty());

  // Up with nothing selected.
  TypeParam other{pelmora::test::HarnessFormContext()};
  other.SetDate({2008, 3, 12});
  int selection = -2;
  ui.RunModal(other, {[] {}, [&] { ui.ForwardKey(VK_UP); },
                      [&] {
                        selection = other.GetList().GetSelection();
                        TapCentre(other.GetCancelButton());
                      }});
  EXPECT_EQ(selection, rows - 1);
}

TYPED_TEST(RecordFormsTest, OnlyItsOwnButtonsEndTheForm) {
  calendar_test::TempStore store;
  UiHarness ui;
  TypeParam form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  bool openAfterCommands = false;
  // The hardware keys' commands, and the buttons' ids without their handles.
  const WPARAM commands[] = {IDOK, IDCANCEL, CRecordForm::kOkCommand, CRecordForm::kCancelCommand};
  const INT_PTR result = ui.RunModal(form, {[] {},
                                            [&] {
                                              for (WPARAM id : commands)
                                                PostMessageW(form.GetHandle(), WM_COMMAND, id, 0);
                                            },
                                            [&] {
                                              openAfterCommands = IsWindow(form.GetHandle());
                                              TapCentre(form.GetCancelButton());
                                            }});
  EXPECT_TRUE(openAfterCommands);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(FilesIn(store.root / "calendar").empty());
  EXPECT_TRUE(FilesIn(store.root / "tasks").empty());
}

}  // namespace
