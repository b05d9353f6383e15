#include "forms/AppointmentForm.h"


#include "base/AppSettings.h"
#include "base/DateTime.h"
#include "base/Language.h"
#include "forms/DateInputForm.h"
#include "forms/DateTimeText.h"
#include "forms/DurationText.h"
#include "forms/ItemList.h"
#include "forms/MenuForm.h"
#include "forms/TimeInputForm.h"
#include "pim/PimSession.h"

namespace {

constexpr int kSubjectIcon = 111;
constexpr int kStartIcon = 109;
constexpr int kEndIcon = 110;
constexpr int kReminderIcon = 107;
constexpr int kRecurrenceIcon = 108;
constexpr int kReminderFontHeight = 11;

// The reminder menu's values.
constexpr int32_t kChangeReminder = 0;
constexpr int32_t kUnsetReminder = 1;
constexpr int32_t kKeepReminder = 2;

CWideString WhenText(const SYSTEMTIME& time, bool allDay) {
  return allDay ? ShortDateText(time) : ShortDateAndTimeText(time);
}

bool Before(const SYSTEMTIME& a, const SYSTEMTIME& b) { return CDateTime(b) > CDateTime(a); }

}  // namespace

CWideString RecurrenceText(int32_t recurrence) {
  switch (static_cast<RecurrenceKind>(recurrence)) {
    case RecurrenceKind::none:
      return Translate("addmodify.Once");
    case RecurrenceKind::daily:
      return Translate("addmodify.Daily");
    case RecurrenceKind::weekly:
      return Translate("addmodify.Weekly");
    case RecurrenceKind::monthly:
      return Translate("addmodify.Monthly");
    case RecurrenceKind::monthlyNth:
      return Translate("addmodify.MonthlyNth");
    case RecurrenceKind::yearly:
      return Translate("addmodify.Yearly");
    case RecurrenceKind::yearlyNth:
      return Translate("addmodify.YearlyNth");
  }
  return CWideString();
}

int32_t NextRecurrence(int32_t recurrence) {
  int32_t next = recurrence + 1;
  const auto kind = static_cast<RecurrenceKind>(next);
  if (kind == RecurrenceKind::daily || kind == RecurrenceKind::monthlyNth || kind == RecurrenceKind::yearlyNth) ++next;
  return next >= 7 || next < 0 ? 0 : next;
}

CAppointmentForm::CAppointmentForm() : CRecordForm(FormScaling::allLengths, CalendarUse::appointments) {}

CAppointmentForm::~CAppointmentForm() = default;

LRESULT CAppointmentForm::OnInitDialog(HWND dialog) {
  LOGFONTW logFont{};
  logFont.lfHeight = ScaleForScreen(kReminderFontHeight);
  logFont.lfWeight = FW_NORMAL;
  reminderFont.Reset(CreateFontIndirectW(&logFont));
  return CRecordForm::OnInitDialog(dialog);
}

void CAppointmentForm::FillRecord(const SYSTEMTIME& start) {
  appointment = AppointmentRecord{};
  appointment.start = start;
  appointment.end = start;
}

void CAppointmentForm::AddRows() {
  const bool allDay = appointment.allDay != 0;
  AddRow(kSubjectRow, kSubjectIcon, NextRowBackground(), appointment.subject);
  AddCalendarRow();
  AddTextRow(kLocationRow, "addmodify.Location", appointment.location);
  AddTextRow(kNotesRow, "addmodify.Notes", appointment.notes);
  AddCheckRow(kAllDayRow, NextRowBackground(), Translate("addmodify.AlldayEvent"), allDay);
  AddRow(kStartRow, kStartIcon, NextRowBackground(), WhenText(appointment.start, allDay));
  AddRow(kEndRow, kEndIcon, NextRowBackground(), WhenText(appointment.end, allDay));
  CWideString reminder(u"-");
  if (appointment.reminderCustom) {
    reminder = Translate("addmodify.Custom");
  } else if (appointment.reminderMinutes > 0) {
    reminder = TranslateWith("addmodify.Before",
                             {FormatDuration(static_cast<uint32_t>(appointment.reminderMinutes)).GetText()});
  } else if (appointment.reminderAtStart) {
    reminder = Translate("addmodify.AtStart");
  }
  AddRow(kReminderRow, kReminderIcon, NextRowBackground(), reminder, reminderFont);
  AddRow(kRecurrenceRow, kRecurrenceIcon, NextRowBackground(),
         appointment.recurrenceCustom ? Translate("addmodify.Custom") : RecurrenceText(appointment.recurrence));
}

void CAppointmentForm::EditRow(int id) {
  switch (id) {
    case kSubjectRow:
      EditText(appointment.subject);
      break;
    case kLocationRow:
      EditText(appointment.location);
      break;
    case kNotesRow:
      EditText(appointment.notes, TextLines::several);
      break;
    case kStartRow:
      if (appointment.allDay) return;
      EditStart();
      break;
    case kEndRow:
      EditEnd();
      break;
    case kRecurrenceRow:
      // A rule the form cannot show is kept until the row is stepped: then the next kind
      // replaces it.
      appointment.recurrence = NextRecurrence(appointment.recurrenceCustom ? 0 : appointment.recurrence);
      appointment.recurrenceCustom = false;
      break;
    case kAllDayRow:
      appointment.allDay = appointment.allDay ? 0 : 1;
      break;
    case kReminderRow:
      EditReminder();
      break;
    default:
      return;
  }
  Refresh();
}

void CAppointmentForm::EditStart() {
  CTimeInputForm form;
  form.SetValue(appointment.start);
  if (RunOver(form) != IDOK) return;
  appointment.start = form.GetValue();
  // The end follows a start moved past it, so that the record stays one the store can keep.
  if (Before(appointment.end, appointment.start)) appointment.end = appointment.start;
}

// An end before the start is not taken; the start moves to the end instead.
void CAppointmentForm::EditEnd() {
  CDateInputForm form;
  form.SetValue(appointment.end);
  form.SetAskTime(appointment.allDay ? AskTime::no : AskTime::yes);
  if (RunOver(form) != IDOK) return;
  const SYSTEMTIME chosen = form.GetValue();
  if (Before(chosen, appointment.start))
    appointment.start = appointment.end;
  else
    appointment.end = chosen;
}

void CAppointmentForm::EditReminder() {
  int32_t choice = kChangeReminder;
  if (appointment.reminderMinutes > 0 || appointment.reminderAtStart || appointment.reminderCustom) {
    CItemList choices;
    choices.Add(Translate("Change"), kChangeReminder);
    choices.Add(Translate("Unset"), kUnsetReminder);
    choices.Add(Translate("Cancel"), kKeepReminder);
    CMenuForm menu;
    menu.SetChoices(choices);
    RunOver(menu);
    choice = menu.GetChosenValue();
  }
  if (choice == kChangeReminder) ChangeReminder();
  if (choice == kUnsetReminder) {
    appointment.reminderMinutes = 0;
    appointment.reminderAtStart = false;
    appointment.reminderCustom = false;
  }
}

// The reminder is asked for as a moment; a moment at or after the start sets none.
void CAppointmentForm::ChangeReminder() {
  const CDateTime start(appointment.start);
  SYSTEMTIME preset = appointment.start;
  (start - CDateTimeSpan(0, 0, appointment.reminderMinutes, 0, 0, 0, 0)).ToSystemTime(preset);
  CDateInputForm form;
  form.SetValue(preset);
  form.SetAskTime(AskTime::yes);
  if (RunOver(form) != IDOK) return;
  const CDateTime chosen(form.GetValue());
  appointment.reminderMinutes = start > chosen ? static_cast<int32_t>((start - chosen).GetTotalMinutes()) : 0;
  // The chosen moment replaces whatever the item had.
  appointment.reminderAtStart = false;
  appointment.reminderCustom = false;
}

int32_t CAppointmentForm::Store(CPimSession& session) { return session.AddAppointment(appointment); }

int32_t CAppointmentForm::ReadStored(CPimSession& session, int32_t oid, EditScope scope) {
  return session.ReadAppointmentForEdit(oid, scope, appointment);
}

int32_t CAppointmentForm::StoreEdit(CPimSession& session) { return session.WriteAppointmentEdit(appointment); }
