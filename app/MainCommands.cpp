/*
 * Turns taps, holds and keys on the calendar into actions on one date. A tap opens the day view
 * when the date holds an appointment or task and the context menu otherwise; a hold or Return goes
 * straight to the menu. The command code chosen there goes to RunCommand, which runs the matching
 * form modally over the main window. The month is reloaded after a day view or a confirmed new
 * item, so its marks follow the store.
 */
#include "app/MainCommands.h"

#include "app/AboutBox.h"
#include "app/FollowedView.h"
#include "app/MainWindow.h"
#include "app/ProcessState.h"
#include "base/Language.h"
#include "calendar/CalendarCtrl.h"
#include "calendar/CalendarGesture.h"
#include "dayview/DayViewForm.h"
#include "forms/AppointmentForm.h"
#include "forms/MenuForm.h"
#include "forms/TaskForm.h"

namespace {

// Runs a new-item form of the date over `owner`; the form lives only for its run.
template <class Form>
INT_PTR RunForDate(const FormContext& context, HWND owner, const Date& date, ChoiceInput input) {
  Form form(context);
  form.SetDate(date);
  // Opened from the keyboard, the keys have a row to act on at once.
  if (input == ChoiceInput::keys) form.SelectFirstRowAtStart();
  return form.RunModal(kFormDialog, owner);
}

}  // namespace

CItemList BuildContextMenu(const CLanguage& language, bool appointmentOnDate) {
  CItemList items;
  for (const ContextMenuRow& row : kContextMenuRows) {
    // Skipping a row shifts the ones after it: Cancel is the fifth row with Details and the fourth
    // without, yet hands back command 3 both times.
    if (row.shown == MenuRowShown::whenAppointmentOnDate && !appointmentOnDate) continue;
    items.Add(language.Translate(row.textKey), row.command);
  }
  return items;
}

// ---- CMainWindow: the commands ----

void CMainWindow::ShowContextMenu(const Date& date) { ShowContextMenu(date, calendar->HasAppointmentOn(date)); }

void CMainWindow::ShowContextMenu(const Date& date, bool holdsAppointment) {
  CMenuForm menu(formContext);
  menu.SetChoices(BuildContextMenu(*formContext.language, holdsAppointment));
  if (menu.RunModal(kFormDialog, GetHandle()) != IDOK) return;
  // Set before RunCommand because RunNewItemForm reads it to decide whether the new form starts
  // with a row selected. It goes back to touch afterwards, so a keyboard choice does not carry
  // over.
  menuChoiceInput = menu.GetChoiceInput();
  RunCommand(menu.GetChosenValue(), date);
  menuChoiceInput = ChoiceInput::touch;
}

void CMainWindow::OpenDay(const Date& date) {
  const bool holdsAppointment = calendar->HasAppointmentOn(date);
  if (holdsAppointment || calendar->HasTask(date)) {
    RunDayView(date);
  } else {
    // Reached only with holdsAppointment false, so this menu has no Details row; passing the
    // answer on saves asking the calendar again.
    ShowContextMenu(date, holdsAppointment);
  }
}

void CMainWindow::RunCommand(int32_t command, const Date& date) {
  switch (command) {
    case kCommandToday:
      calendar->GoToToday();
      break;
    case kCommandNewAppointment:
      // While the store is still being read, RefusedWhileReading shows a message and the form
      // never opens. A cancelled form skips the reload.
      if (!RefusedWhileReading() && RunNewItemForm(NewItemKind::appointment, date) == IDOK) ReloadMonth();
      break;
    case kCommandNewTask:
      if (!RefusedWhileReading() && RunNewItemForm(NewItemKind::task, date) == IDOK) ReloadMonth();
      break;
    case kCommandDetails:
      if (!RefusedWhileReading()) RunDayView(date);
      break;
    case kCommandExit:
      UpdateWindow(GetHandle());
      Quit();
      break;
    case kCommandAbout: {
      CAboutBox about(formContext);
      about.RunModal(kFormDialog, GetHandle());
      break;
    }
    case kCommandCancel:
    default:
      break;
  }
}

void CMainWindow::RunDayView(const Date& date) {
  {
    // Declared before the follower, whose callbacks refer to it, so it is destroyed after it. The
    // block ends both before the month reloads.
    CDayViewForm dayView(formContext);
    dayView.date = date;
    // Other programs' writes refill the list while it is open.
    CFollowedView follow([&] { return dayView.GetHandle(); }, [&] { dayView.Refill(); });
    dayView.RunModal(kFormDialog, GetHandle());
  }
  // The day view may have deleted or changed items, whatever its result.
  ReloadMonth();
}

INT_PTR CMainWindow::RunNewItemForm(NewItemKind kind, const Date& date) {
  if (kind == NewItemKind::appointment)
    return RunForDate<CAppointmentForm>(formContext, GetHandle(), date, menuChoiceInput);
  return RunForDate<CTaskForm>(formContext, GetHandle(), date, menuChoiceInput);
}

void CMainWindow::ReloadMonth() {
  calendar->ReloadItems();
  // The calendar reloads only for another month by itself; this paint shows the new marks.
  InvalidateRect(calendar->GetHandle(), nullptr, FALSE);
}

LRESULT CMainWindow::OnNotify(WPARAM, NMHDR* header) {
  // Only the calendar's own notifications count.
  if (!header || !calendar || header->hwndFrom != calendar->GetHandle()) return 0;
  const Date date = calendar->GetSelectedDate();
  if (header->code == kTapNotification) {
    OpenDay(date);
  } else if (header->code == kHoldNotification) {
    ShowContextMenu(date);
  }
  return 0;
}

void CMainWindow::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  if (!calendar) return CWindow::OnKeyDown(virtualKey, lParam);
  // Must precede the switch: Return opens a modal menu while the key may still be down, and
  // without the claim KeyPollThread would forward that press to the menu.
  ClaimKeyForMainWindow(static_cast<int>(virtualKey));
  switch (virtualKey) {
    case VK_RETURN:
      ShowContextMenu(calendar->GetSelectedDate());
      break;
    case VK_LEFT:
      calendar->PreviousDay(Repaint::now);
      break;
    case VK_RIGHT:
      calendar->NextDay(Repaint::now);
      break;
    case VK_UP:
      calendar->PreviousWeek();
      break;
    case VK_DOWN:
      calendar->NextWeek();
      break;
    // The desktop's keys: a month, with Shift a year; Home today.
    case VK_PRIOR:
    case VK_NEXT: {
      // The high bit means Shift is down now. Shift with VK_PRIOR thus moves by -12 months,
      // VK_NEXT alone by 1.
      const int months = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 12 : 1;
      calendar->MoveMonths(virtualKey == VK_PRIOR ? -months : months);
      break;
    }
    case VK_HOME:
      calendar->GoToToday();
      break;
    default:
      CWindow::OnKeyDown(virtualKey, lParam);
      break;
  }
}
