#include "app/MainCommands.h"

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "base/AppSettings.h"
#include "base/Language.h"
#include "calendar/CalendarCtrl.h"
#include "calendar/CalendarGesture.h"
#include "dayview/DayViewForm.h"
#include "forms/MenuForm.h"

#if __has_include("forms/AppointmentForm.h") && __has_include("forms/TaskForm.h")
#include "forms/AppointmentForm.h"
#include "forms/TaskForm.h"
#define PELMORA_HAVE_RECORD_FORMS 1
#endif

namespace {

constexpr UINT kFormDialog = 101;

// Runs a form of the date over `owner`; the form lives only for its run.
template <class Form>
INT_PTR RunForDate(HWND owner, int day, int month, int year) {
  Form form;
  form.day = day;
  form.month = month;
  form.year = year;
  return form.RunModal(kFormDialog, owner);
}

}  // namespace

CItemList BuildContextMenu(bool appointmentStarts) {
  CItemList items;
  for (const ContextMenuRow& row : kContextMenuRows) {
    if (row.shown == MenuRowShown::whenAppointmentStarts && !appointmentStarts) continue;
    items.Add(Translate(row.textKey), row.command);
  }
  return items;
}

// ---- CMainWindow: the commands ----

void CMainWindow::ShowContextMenu(int day, int month, int year) {
  CMenuForm menu;
  menu.SetChoices(BuildContextMenu(calendar->HasAppointmentStarting(day, month, year)));
  if (menu.RunModal(kFormDialog, GetHandle()) != IDOK) return;
  RunCommand(menu.GetChosenValue(), day, month, year);
}

void CMainWindow::OpenDay(int day, int month, int year) {
  if (calendar->HasAppointmentStarting(day, month, year) || calendar->HasTask(day, month, year)) {
    RunDayView(day, month, year);
  } else {
    ShowContextMenu(day, month, year);
  }
}

void CMainWindow::RunCommand(int32_t command, int day, int month, int year) {
  switch (command) {
    case kCommandToday:
      calendar->GoToToday();
      break;
    case kCommandNewAppointment:
      if (RunNewItemForm(NewItemKind::appointment, day, month, year) == IDOK) ReloadMonth();
      break;
    case kCommandNewTask:
      if (RunNewItemForm(NewItemKind::task, day, month, year) == IDOK) ReloadMonth();
      break;
    case kCommandDetails:
      RunDayView(day, month, year);
      break;
    case kCommandExit:
      keyPollRunning = false;
      UpdateWindow(GetHandle());
      PostQuitMessage(0);
      break;
    case kCommandAbout: {
      CAboutBox about;
      about.RunModal(kFormDialog, GetHandle());
      break;
    }
    case kCommandCancel:
    default:
      break;
  }
}

void CMainWindow::RunDayView(int day, int month, int year) {
  RunForDate<CDayViewForm>(GetHandle(), day, month, year);
  // The day view may have deleted or changed items, whatever its result.
  ReloadMonth();
}

INT_PTR CMainWindow::RunNewItemForm(NewItemKind kind, int day, int month, int year) {
#ifdef PELMORA_HAVE_RECORD_FORMS
  if (kind == NewItemKind::appointment) return RunForDate<CAppointmentForm>(GetHandle(), day, month, year);
  return RunForDate<CTaskForm>(GetHandle(), day, month, year);
#else
  // FIXME: the appointment and task forms are not in this tree yet; until they are, New
  // appointment and New task open nothing and change nothing.
  (void)kind;
  (void)day;
  (void)month;
  (void)year;
  return IDCANCEL;
#endif
}

void CMainWindow::ReloadMonth() {
  calendar->ReloadItems();
  // The calendar reloads only for another month by itself; this paint shows the new marks.
  InvalidateRect(calendar->GetHandle(), nullptr, FALSE);
}

LRESULT CMainWindow::OnNotify(WPARAM, NMHDR* header) {
  // Only the calendar's own notifications count.
  if (!header || !calendar || header->hwndFrom != calendar->GetHandle()) return 0;
  const int day = calendar->GetSelectedDay();
  const int month = calendar->GetMonth();
  const int year = calendar->GetYear();
  if (header->code == kTapNotification) {
    OpenDay(day, month, year);
  } else if (header->code == kHoldNotification) {
    ShowContextMenu(day, month, year);
  }
  return 0;
}

void CMainWindow::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  if (!calendar) return CWindow::OnKeyDown(virtualKey, lParam);
  switch (virtualKey) {
    case VK_RETURN:
      ShowContextMenu(calendar->GetSelectedDay(), calendar->GetMonth(), calendar->GetYear());
      break;
    case VK_LEFT:
      calendar->PreviousDay(true);
      break;
    case VK_RIGHT:
      calendar->NextDay(true);
      break;
    case VK_UP:
      calendar->PreviousWeek();
      break;
    case VK_DOWN:
      calendar->NextWeek();
      break;
    default:
      CWindow::OnKeyDown(virtualKey, lParam);
      break;
  }
}
