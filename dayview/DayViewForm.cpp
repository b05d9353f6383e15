#include "dayview/DayViewForm.h"

#include <algorithm>

#include "base/AppSettings.h"
#include "base/DateTime.h"
#include "base/Language.h"
#include "dayview/DayEntryText.h"
#include "dayview/DayItemActions.h"
#include "forms/AppointmentForm.h"
#include "forms/DateTimeText.h"
#include "forms/ItemList.h"
#include "forms/MenuForm.h"
#include "forms/TaskForm.h"
#include "forms/WriteFailureText.h"
#include "ui/Markup.h"

namespace {

// Lengths of the small screen, scaled with the screen.
constexpr int kHeaderHeight = 28;
constexpr int kListTop = 29;
constexpr int kRowHeight = 32;
constexpr int kStripWidth = 9;
constexpr int kFontHeight = 14;
constexpr int kHeaderFontHeight = 18;
constexpr UINT kHeaderAlign = 37;  // DT_CENTER | DT_VCENTER | DT_SINGLELINE
constexpr uint32_t kActionThrottleMs = 500;
constexpr UINT kFormDialog = 101;
// The calendar bar: at the list's left edge, clear of the entries' text (6 pixels in).
constexpr int kBarLeft = 1;
constexpr int kBarWidth = 4;
constexpr int kBarGap = 2;  // above and below, so that the bars of adjacent entries stay apart

CListItem HeaderRow(const char* key) {
  const DetailViewColors& colors = skinColors.detailView;
  CListItem row;
  row.SetText(0, Translate(key));
  row.SetBackColor(colors.colorDateHeaderBg);
  row.SetTextColor(colors.colorDateHeaderText);
  row.SetSelectable(0);
  return row;
}

COLORREF EntryBackground(int i) { return i % 2 == 0 ? skinColors.detailView.colorBg : skinColors.detailView.colorBg2; }

}  // namespace

CDayViewForm::CDayViewForm() = default;

CDayViewForm::~CDayViewForm() = default;

LRESULT CDayViewForm::OnInitDialog(HWND dialog) {
  const DetailViewColors& colors = skinColors.detailView;
  PlaceBelowScreen();
  // Bound once the form has its size: the surface keeps the client rectangle it was bound with.
  backBuffer.BindToWindow(dialog, 0xFFFFFF);
  RECT form{};
  GetWindowRect(dialog, &form);
  const int formWidth = form.right - form.left;
  const int formHeight = form.bottom - form.top;

  list.SetColor(colors.colorBorder, 1);
  list.SetColor(colors.colorBg, 0);
  // Task subjects are plain text in slot 2: they take the colour the appointments' markup is
  // drawn in (black with the built-in colorText), so that they stay readable on a dark skin.
  const CWideString& textColor = AppSettings.detailTextColor;
  list.SetColor(MarkupColorValue(textColor.GetText(), textColor.GetLength()), 2);
  list.SetColor(0xFFFFFF, 3);
  list.SetColor(colors.colorSelectionMark, 4);
  list.SetStripWidth(ScaleForScreen(kStripWidth));
  list.SetSelectOnRelease(1);
  list.SetRowHeight(ScaleForScreen(kRowHeight));
  list.SetFont(ScaleForScreen(kFontHeight), FW_NORMAL, u"Tahoma");
  list.AddColumn(formWidth, CWideString(u"appointment"));
  const int listTop = ScaleForScreen(kListTop);
  list.Create(dialog, 0, listTop, formWidth, formHeight - listTop, false, true);

  header.SetBackColor(colors.colorDateHeaderBg);
  header.SetForeColor(colors.colorDateHeaderText);
  header.SetAlignFlags(kHeaderAlign);
  header.SetFontHeight(ScaleForScreen(kHeaderFontHeight));
  header.SetFontWeight(FW_BOLD);
  header.Create(dialog, 0, 0, formWidth, ScaleForScreen(kHeaderHeight), false);
  header.SetText(LongDateText(day, month, year));

  return CSlideForm::OnInitDialog(dialog);
}

void CDayViewForm::OnPaint(HDC) {
  backBuffer.BeginOffscreen(true);
  backBuffer.Fill(skinColors.detailView.colorBg);
  backBuffer.PresentToWindow();
}

void CDayViewForm::SlideIn() {
  Slide();
  Refill();
}

// A calendar without a colour gets no bar: a store whose calendars have no colours looks as a
// single calendar does.
void CDayViewForm::MarkCalendar(int row, const std::string& id) {
  if (row < 0) return;
  if (rowCollections.size() <= static_cast<size_t>(row)) rowCollections.resize(static_cast<size_t>(row) + 1);
  rowCollections[static_cast<size_t>(row)] = id;
  const auto shown = std::count_if(calendars.begin(), calendars.end(), [](const CalendarRecord& c) { return !c.hidden; });
  if (shown < 2) return;
  for (const CalendarRecord& c : calendars) {
    if (c.id != id || !c.hasColor) continue;
    // In the list's own left margin, which does not grow with the scale: the text starts after it.
    const int gap = ScaleForScreen(kBarGap);
    list.SetMark(row, {RECT{kBarLeft, gap, kBarLeft + kBarWidth, list.GetRowHeight() - gap}, c.color,
                       MarkOutline::none, 0});
  }
}

void CDayViewForm::Refill() {
  list.Clear(false);
  list.ClearMarks();
  rowCollections.clear();
  AppointmentList appointments;
  TaskList tasks;
  // Every appointment on the day, those that began on an earlier day included.
  session.QueryAppointmentsCovering(year, month, day, year, month, day, appointments, 0);
  session.QueryTasks(year, month, day, year, month, day, tasks, 0);
  calendars = session.QueryCalendars();

  if (appointments.GetCount() > 0) {
    list.AddItem(HeaderRow("dayview.Appointments"), true);
  }
  SYSTEMTIME shown{};
  MakeSystemTime(shown, year, month, day, 12, 0, 0);
  for (int i = 0; i < appointments.GetCount(); ++i) {
    const AppointmentRecord& appointment = appointments[i];
    CListItem entry;
    entry.SetMarkup();
    entry.SetText(0, AppointmentMarkup(AppSettings.detailTextColor, appointment, shown));
    entry.SetData(appointment.oid);
    entry.SetTag(CWideString(kAppointmentTag));
    entry.SetBackColor(EntryBackground(i));
    MarkCalendar(list.AddItem(entry, true), appointment.collection);
  }

  if (tasks.GetCount() > 0) {
    list.AddItem(HeaderRow("dayview.Tasks"), true);
  }
  for (int i = 0; i < tasks.GetCount(); ++i) {
    const TaskRecord& task = tasks[i];
    CListItem entry;
    entry.SetCheckBox(1);
    list.SetCheckBoxSize(static_cast<int>(list.GetRowHeight() * 0.5));
    entry.SetChecked(task.complete);
    entry.SetText(0, task.subject);
    entry.SetBackColor(EntryBackground(i));
    entry.SetData(task.oid);
    entry.SetTag(CWideString(kTaskTag));
    MarkCalendar(list.AddItem(entry, true), task.collection);
  }
  list.Redraw();
}

LRESULT CDayViewForm::OnNotify(WPARAM, NMHDR* header) {
  if (!header || header->hwndFrom != list.GetHandle()) {
    return 1;
  }
  if (header->code != LCN_ACTIVATE && header->code != LCN_EMPTYTAP && header->code != LCN_SWIPELEFT) {
    return 1;
  }
  if (GetTickCount() - lastActionTime <= kActionThrottleMs) {
    return 1;
  }
  lastActionTime = GetTickCount();
  switch (header->code) {
    case LCN_ACTIVATE:
      actionRow = list.GetSelection();
      ShowItemActions(actionRow);
      break;
    case LCN_EMPTYTAP:
      ShowNewItemMenu();
      break;
    default:
      EndModal(IDCANCEL);
      break;
  }
  return 1;
}

void CDayViewForm::OnKeyDown(WPARAM key, LPARAM lParam) {
  if (key == VK_RETURN) {
    actionRow = list.GetSelection();
  } else if (!list.TakeArrowKey(key)) {
    CSlideForm::OnKeyDown(key, lParam);
  }
}

void CDayViewForm::ShowItemActions(int row) {
  CListItem entry;
  if (!list.GetItem(row, entry)) {
    return;
  }
  const auto at = static_cast<size_t>(row);
  const std::string id = at < rowCollections.size() ? rowCollections[at] : std::string();
  const int32_t value = RunMenu(EntryMenu(IsTaskEntry(entry), AccessOf(calendars, id)));
  FollowUp(ApplyEntryChoice(session, entry, value));
}

int32_t CDayViewForm::RunMenu(const CItemList& choices) {
  CMenuForm menu;
  menu.SetChoices(choices);
  menu.RunModal(kFormDialog, GetHandle());
  return menu.GetChosenValue();
}

void CDayViewForm::ShowNewItemMenu() { FollowUp(NewItemFollowUp(RunMenu(NewItemMenu()))); }

INT_PTR CDayViewForm::RunRecordForm(CRecordForm& form) {
  form.SetDate(day, month, year);
  return form.RunModal(kFormDialog, GetHandle());
}

void CDayViewForm::FollowUp(DayViewFollowUp next) {
  switch (next) {
    case DayViewFollowUp::refill:
      Refill();
      break;
    case DayViewFollowUp::newAppointment: {
      CAppointmentForm form;
      if (RunRecordForm(form) == IDOK) Refill();
      break;
    }
    case DayViewFollowUp::newTask: {
      CTaskForm form;
      if (RunRecordForm(form) == IDOK) Refill();
      break;
    }
    case DayViewFollowUp::writeFailed:
      ShowWriteFailure(GetHandle(), session.LastWriteResult());
      break;
    case DayViewFollowUp::nothing:
      break;
  }
}
