#include "dayview/DayViewForm.h"

#include <algorithm>

#include "base/DateTime.h"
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
constexpr int kRowHeightWithLocation = 48;  // a third line of the list's font
constexpr int kStripWidth = 9;
constexpr int kFontHeight = 14;
constexpr int kHeaderFontHeight = 18;
constexpr uint32_t kActionThrottleMs = 500;
constexpr UINT_PTR kUndoTimer = 41;  // clear of the slide's timer
// The calendar bar: at the list's left edge, clear of the entries' text (6 pixels in).
constexpr int kBarLeft = 1;
constexpr int kBarWidth = 4;
constexpr int kBarGap = 2;  // above and below, so that the bars of adjacent entries stay apart

CListItem HeaderRow(const FormContext& context, const char* key) {
  const DetailViewColors& colors = context.skin.detailView;
  CListItem row;
  row.SetText(0, context.Translate(key));
  row.SetBackColor(colors.colorDateHeaderBg);
  row.SetTextColor(colors.colorDateHeaderText);
  row.SetSelectable(0);
  return row;
}

COLORREF EntryBackground(const DetailViewColors& colors, int i) {
  return i % 2 == 0 ? colors.colorBg : colors.colorBg2;
}

}  // namespace

CDayViewForm::CDayViewForm(const FormContext& formContext) : CSlideForm(formContext) {}

CDayViewForm::~CDayViewForm() = default;

LRESULT CDayViewForm::OnInitDialog(HWND dialog) {
  const DetailViewColors& colors = context.skin.detailView;
  PlaceBelowScreen();
  // Bound once the form has its size: the surface keeps the client rectangle it was bound with.
  backBuffer.BindToWindow(dialog, 0xFFFFFF);
  RECT form{};
  GetWindowRect(dialog, &form);
  const int formWidth = form.right - form.left;
  const int formHeight = form.bottom - form.top;

  // Task subjects are plain text: they take the colour the appointments' markup is drawn in
  // (black with the built-in colorText), so that they stay readable on a dark skin.
  const CWideString& textColor = context.detailTextColor;
  list.SetRowColors({colors.colorBorder, colors.colorBg, MarkupColorValue(textColor.GetText(), textColor.GetLength()),
                     0xFFFFFF, colors.colorSelectionMark});
  list.SetStripWidth(context.ScaleForScreen(kStripWidth));
  list.SetSelectOnRelease(1);
  list.SetRowHeight(context.ScaleForScreen(kRowHeight));
  list.SetFont(context.ScaleForScreen(kFontHeight), FW_NORMAL, u"Tahoma");
  list.AddColumn(formWidth, CWideString(u"appointment"));
  const int listTop = context.ScaleForScreen(kListTop);
  list.Create(dialog, 0, listTop, formWidth, formHeight - listTop, ControlBorder::none, ListNotice::toParent);

  header.SetBackColor(colors.colorDateHeaderBg);
  header.SetForeColor(colors.colorDateHeaderText);
  header.SetAlignFlags(kCentredSingleLine);
  header.SetFontHeight(context.ScaleForScreen(kHeaderFontHeight));
  header.SetFontWeight(FW_BOLD);
  header.Create(dialog, 0, 0, formWidth, context.ScaleForScreen(kHeaderHeight), ControlBorder::none);
  header.SetText(LongDateText(date));

  return CSlideForm::OnInitDialog(dialog);
}

void CDayViewForm::OnPaint(HDC) {
  backBuffer.BeginOffscreen(SurfaceStart::cleared);
  backBuffer.Fill(context.skin.detailView.colorBg);
  backBuffer.PresentToWindow();
}

// The store is queried after Slide returns, so reading the day's records does not hold up the
// start of the movement.
void CDayViewForm::SlideIn() {
  Slide();
  Refill();
}

// A calendar without a colour gets no bar: a store whose calendars have no colours looks as a
// single calendar does.
void CDayViewForm::MarkCalendar(int row, const RowItem& item) {
  if (row < 0) return;
  if (rowItems.size() <= static_cast<size_t>(row)) rowItems.resize(static_cast<size_t>(row) + 1);
  rowItems[static_cast<size_t>(row)] = item;
  if (!calendarBars) return;
  const CalendarRecord* c = FindCalendar(calendars, item.collection);
  if (!c || !c->hasColor) return;
  // In the list's own left margin, which does not grow with the scale: the text starts after it.
  const int gap = context.ScaleForScreen(kBarGap);
  list.SetMark(row, {RECT{kBarLeft, gap, kBarLeft + kBarWidth, list.GetRowHeight() - gap}, c->color,
                     MarkOutline::none, 0});
}

void CDayViewForm::Refill() {
  undoPlaced = false;
  list.Clear(Repaint::deferred);
  list.ClearMarks();
  rowItems.clear();
  AppointmentList appointments;
  TaskList tasks;
  // Every appointment on the day, those that began on an earlier day included.
  session.QueryAppointmentsCovering(date, date, appointments, RecordText::withSubjects);
  session.QueryTasks(date, date, tasks, RecordText::withSubjects);
  calendars = session.QueryCalendars();
  calendarBars = std::count_if(calendars.begin(), calendars.end(), [](const CalendarRecord& c) { return !c.hidden; }) >= 2;
  // Rows are of one height: a day with a location gives every row room for its third line.
  bool anyLocation = false;
  for (int i = 0; i < appointments.GetCount(); ++i) anyLocation |= appointments[i].location.GetLength() > 0;
  list.SetRowHeight(context.ScaleForScreen(anyLocation ? kRowHeightWithLocation : kRowHeight));

  if (appointments.GetCount() > 0) {
    list.AddItem(HeaderRow(context, "dayview.Appointments"), Repaint::now);
  }
  SYSTEMTIME shown{};
  MakeSystemTime(shown, date.year, date.month, date.day, 12, 0, 0);
  for (int i = 0; i < appointments.GetCount(); ++i) {
    const AppointmentRecord& appointment = appointments[i];
    CListItem entry;
    entry.SetMarkup();
    entry.SetText(0, AppointmentMarkup(*context.language, context.detailTextColor, appointment, shown));
    entry.SetData(appointment.oid);
    entry.SetTag(CWideString(kAppointmentTag));
    entry.SetBackColor(EntryBackground(context.skin.detailView, i));
    AddUndoRowAt(EntryKind::appointment, i);
    MarkCalendar(list.AddItem(entry, Repaint::now),
                 RowItem{appointment.collection, appointment.series, EntryKind::appointment, i});
  }
  // In the place of the last appointment, or of the day's only one (above the tasks' header).
  AddUndoRowAt(EntryKind::appointment, appointments.GetCount());

  if (tasks.GetCount() > 0) {
    list.AddItem(HeaderRow(context, "dayview.Tasks"), Repaint::now);
  }
  for (int i = 0; i < tasks.GetCount(); ++i) {
    const TaskRecord& task = tasks[i];
    CListItem entry;
    entry.SetCheckBox(1);
    list.SetCheckBoxSize(static_cast<int>(context.ScaleForScreen(kRowHeight) * 0.5));
    entry.SetChecked(task.complete);
    entry.SetText(0, task.subject);
    entry.SetBackColor(EntryBackground(context.skin.detailView, i));
    entry.SetData(task.oid);
    entry.SetTag(CWideString(kTaskTag));
    AddUndoRowAt(EntryKind::task, i);
    MarkCalendar(list.AddItem(entry, Repaint::now), RowItem{task.collection, task.series, EntryKind::task, i});
  }
  AddUndoRowAt(EntryKind::task, tasks.GetCount());
  list.Redraw();
}

LRESULT CDayViewForm::OnNotify(WPARAM, NMHDR* header) {
  if (!header || header->hwndFrom != list.GetHandle()) {
    return 1;
  }
  // Filtered before the time check, so that other notifications from the list do not restart the
  // interval.
  if (header->code != LCN_ACTIVATE && header->code != LCN_EMPTYTAP && header->code != LCN_SWIPELEFT) {
    return 1;
  }
  // A second action within the interval is dropped: after one at tick 1000, a tap at 1500 is
  // ignored and one at 1501 is handled. The unsigned subtraction stays right when the tick counter
  // wraps to 0.
  if (GetTickCount() - lastActionTime <= kActionThrottleMs) {
    return 1;
  }
  // Set before the modal menu runs, so the interval counts from the tap that opened the menu and
  // not from its closing.
  lastActionTime = GetTickCount();
  switch (header->code) {
    case LCN_ACTIVATE:
      actionRow = list.GetSelection();
      ShowItemActions(actionRow);
      break;
    case LCN_EMPTYTAP:
      ShowNewItemMenu();
      break;
    // Only LCN_SWIPELEFT gets here, since the filter above has let no other code through.
    default:
      EndModal(IDCANCEL);
      break;
  }
  return 1;
}

void CDayViewForm::OnKeyDown(WPARAM key, LPARAM lParam) {
  if (key == VK_RETURN) {
    actionRow = list.GetSelection();
    if (actionRow >= 0) ShowItemActions(actionRow);
  } else if (!list.TakeArrowKey(key)) {
    CSlideForm::OnKeyDown(key, lParam);
  }
}

void CDayViewForm::OnTimer(UINT_PTR id) {
  if (id != kUndoTimer) {
    CSlideForm::OnTimer(id);
    return;
  }
  EndUndoOffer();
  Refill();
}

void CDayViewForm::ShowItemActions(int row) {
  CListItem entry;
  if (!list.GetItem(row, entry)) {
    return;
  }
  if (entry.GetTag() == kUndoTag) {
    Undo();
    return;
  }
  const auto at = static_cast<size_t>(row);
  const RowItem item = at < rowItems.size() ? rowItems[at] : RowItem{};
  const int32_t value = RunMenu(EntryMenu(*context.language, IsTaskEntry(entry), AccessOf(calendars, item.collection)));
  // A single item takes any scope as the whole item; a series is asked once which occurrences.
  EditScope scope = EditScope::occurrence;
  if (item.recurring && (value == kEntryEdit || value == kEntryDelete) &&
      !ScopeOfChoice(RunMenu(ScopeMenu(*context.language, value == kEntryEdit ? ScopeUse::edit : ScopeUse::remove)),
                     scope)) {
    return;
  }
  const DayViewFollowUp next = ApplyEntryChoice(session, entry, value, scope);
  if (next == DayViewFollowUp::edit) {
    EditEntry(entry, scope);
    return;
  }
  FollowUp(next);
}

void CDayViewForm::EditEntry(const CListItem& entry, EditScope scope) {
  CAppointmentForm appointmentForm(context);
  CTaskForm taskForm(context);
  CRecordForm& form = IsTaskEntry(entry) ? static_cast<CRecordForm&>(taskForm) : appointmentForm;
  // An item another program removed meanwhile: the refill shows that it is gone.
  if (!form.OpenStored(entry.GetData(), scope) || RunRecordForm(form) == IDOK) {
    EndUndoOffer();
    Refill();
  }
}

// Before the entry that now has the deleted one's place among its kind, else after the last.
void CDayViewForm::AddUndoRowAt(EntryKind kind, int index) {
  if (undoIndex < 0 || undoPlaced || kind != undoKind || index < undoIndex) return;
  undoPlaced = true;
  CListItem row;
  row.SetText(0, context.Translate("dayview.Undo"));
  row.SetTag(CWideString(kUndoTag));
  row.SetBackColor(context.skin.detailView.colorBg);
  MarkCalendar(list.AddItem(row, Repaint::now), RowItem{});
}

void CDayViewForm::Undo() {
  EndUndoOffer();
  const int32_t done = session.UndoLastWrite();
  Refill();
  if (!done) ShowWriteFailure(GetHandle(), *context.language, session.LastWriteResult());
}

void CDayViewForm::OfferUndoOf(int row) {
  const auto at = static_cast<size_t>(row);
  if (row < 0 || at >= rowItems.size()) return;
  undoKind = rowItems[at].kind;
  undoIndex = rowItems[at].index;
}

void CDayViewForm::EndUndoOffer() {
  if (undoIndex < 0) return;
  KillTimer(GetHandle(), kUndoTimer);
  undoIndex = -1;
}

int32_t CDayViewForm::RunMenu(const CItemList& choices) {
  CMenuForm menu(context);
  menu.SetChoices(choices);
  menu.RunModal(kFormDialog, GetHandle());
  return menu.GetChosenValue();
}

void CDayViewForm::ShowNewItemMenu() { FollowUp(NewItemFollowUp(RunMenu(NewItemMenu(*context.language)))); }

INT_PTR CDayViewForm::RunRecordForm(CRecordForm& form) {
  form.SetDate(date);
  return form.RunModal(kFormDialog, GetHandle());
}

void CDayViewForm::FollowUp(DayViewFollowUp next) {
  // Any other write replaces the one the session would undo.
  if (next != DayViewFollowUp::nothing) EndUndoOffer();
  switch (next) {
    case DayViewFollowUp::refill:
      Refill();
      break;
    case DayViewFollowUp::deleted:
      if (session.CanUndo()) {
        OfferUndoOf(actionRow);
        SetTimer(GetHandle(), kUndoTimer, kUndoOfferMs, nullptr);
      }
      Refill();
      break;
    case DayViewFollowUp::edit:  // handled by ShowItemActions
      break;
    case DayViewFollowUp::newAppointment: {
      CAppointmentForm form(context);
      if (RunRecordForm(form) == IDOK) Refill();
      break;
    }
    case DayViewFollowUp::newTask: {
      CTaskForm form(context);
      if (RunRecordForm(form) == IDOK) Refill();
      break;
    }
    case DayViewFollowUp::writeFailed:
      ShowWriteFailure(GetHandle(), *context.language, session.LastWriteResult());
      break;
    case DayViewFollowUp::nothing:
      break;
  }
}
