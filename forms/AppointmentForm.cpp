#include "forms/AppointmentForm.h"

#include <algorithm>
#include <cstdint>

#include "base/DateTime.h"
#include "base/Language.h"
#include "forms/DateInputForm.h"
#include "forms/DateTimeText.h"
#include "forms/DurationText.h"
#include "forms/ItemList.h"
#include "forms/MenuForm.h"
#include "forms/NewAppointmentTimes.h"
#include "forms/RecurrenceWord.h"
#include "forms/TimeInputForm.h"
#include "pim/PimSession.h"

namespace {

constexpr int kSubjectIcon = 111;
constexpr int kStartIcon = 109;
constexpr int kEndIcon = 110;
constexpr int kReminderIcon = 107;
constexpr int kRecurrenceIcon = 108;
constexpr int kReminderFontHeight = 11;
constexpr int64_t kMinutesPerDay = 24 * 60;

// The reminder menu: its leads in minutes before the start (0 is at the start), and the values
// of its two other rows, which no lead has.
constexpr int32_t kReminderLeads[] = {0, 5, 10, 15, 30, 60, 2 * 60, 24 * 60, 2 * 24 * 60};
constexpr int32_t kNoReminder = -2;
constexpr int32_t kOtherReminder = -3;

CWideString WhenText(const SYSTEMTIME& time, bool allDay) {
  return allDay ? ShortDateText(time) : ShortDateAndTimeText(time);
}

// Compared as CDateTime, since SYSTEMTIME has no ordering of its own. The test is strict: equal
// moments give false, so an appointment may end at the moment it starts.
bool Before(const SYSTEMTIME& a, const SYSTEMTIME& b) { return CDateTime(b) > CDateTime(a); }

}  // namespace

CWideString RecurrenceText(const CLanguage& language, int32_t recurrence) {
  return RecurrenceWord(language, "addmodify", recurrence);
}

int32_t NextRecurrence(int32_t recurrence) {
  int32_t next = recurrence + 1;
  const auto kind = static_cast<RecurrenceKind>(next);
  // The kinds skipped here are never offered by a tap. One extra step is enough because no two of
  // them are neighbours: with none as 0 and the kinds numbered in order, the cycle runs 0, 2, 3, 5
  // and back to 0, as 5 steps to 6, is pushed to 7 and wraps.
  if (kind == RecurrenceKind::daily || kind == RecurrenceKind::monthlyNth || kind == RecurrenceKind::yearlyNth) ++next;
  return next >= 7 || next < 0 ? 0 : next;
}

CAppointmentForm::CAppointmentForm(const FormContext& formContext)
    : CRecordForm(formContext, FormScaling::allLengths, CalendarUse::appointments) {}

CAppointmentForm::~CAppointmentForm() = default;

LRESULT CAppointmentForm::OnInitDialog(HWND dialog) {
  LOGFONTW logFont{};
  logFont.lfHeight = context.ScaleForScreen(kReminderFontHeight);
  logFont.lfWeight = FW_NORMAL;
  reminderFont.Reset(CreateFontIndirectW(&logFont));
  return CRecordForm::OnInitDialog(dialog);
}

void CAppointmentForm::FillRecord(const SYSTEMTIME& start) {
  appointment = AppointmentRecord{};
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const AppointmentTimes times = NewAppointmentTimes(now, start, context.defaultDurationMinutes);
  appointment.start = times.start;
  appointment.end = times.end;
  if (context.defaultReminderMinutes == 0) appointment.reminderAtStart = true;
  if (context.defaultReminderMinutes > 0) appointment.reminderMinutes = context.defaultReminderMinutes;
}

void CAppointmentForm::AddRows() {
  const bool allDay = appointment.allDay != 0;
  AddRow(kSubjectRow, kSubjectIcon, NextRowBackground(), appointment.subject);
  AddCalendarRow();
  AddTextRow(kLocationRow, "addmodify.Location", appointment.location);
  AddTextRow(kNotesRow, "addmodify.Notes", appointment.notes);
  AddCheckRow(kAllDayRow, NextRowBackground(), context.Translate("addmodify.AlldayEvent"), allDay);
  AddRow(kStartRow, kStartIcon, NextRowBackground(), WhenText(appointment.start, allDay));
  AddRow(kEndRow, kEndIcon, NextRowBackground(), WhenText(appointment.end, allDay));
  CWideString reminder(u"-");
  if (appointment.reminderCustom) {
    reminder = context.Translate("addmodify.Custom");
  } else if (appointment.reminderMinutes > 0) {
    reminder = context.TranslateWith(
        "addmodify.Before",
        {FormatDuration(*context.language, static_cast<uint32_t>(appointment.reminderMinutes)).GetText()});
  } else if (appointment.reminderAtStart) {
    reminder = context.Translate("addmodify.AtStart");
  }
  AddRow(kReminderRow, kReminderIcon, NextRowBackground(), reminder, reminderFont);
  AddRow(kRecurrenceRow, kRecurrenceIcon, NextRowBackground(),
         appointment.recurrenceCustom ? context.Translate("addmodify.Custom")
                                      : RecurrenceText(*context.language, appointment.recurrence));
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
      ToggleAllDay();
      break;
    case kReminderRow:
      EditReminder();
      break;
    default:
      return;
  }
  Refresh();
}

// An all-day appointment covers the days from its start's to its end's, so a timed one that
// only ran past midnight becomes one day; back to timed, an end left before the start takes the
// default length again.
void CAppointmentForm::ToggleAllDay() {
  appointment.allDay = appointment.allDay ? 0 : 1;
  SYSTEMTIME& end = appointment.end;
  const SYSTEMTIME& start = appointment.start;
  if (appointment.allDay) {
    if (!SameDate(end, start) && (CDateTime(end) - CDateTime(start)).GetTotalMinutes() < kMinutesPerDay) {
      end.wYear = start.wYear;
      end.wMonth = start.wMonth;
      end.wDay = start.wDay;
    }
  } else if (Before(end, start)) {
    end = MinutesAfter(start, context.defaultDurationMinutes);
  }
}

// The start's date, then its time; the end moves with it, keeping the appointment's length.
void CAppointmentForm::EditStart() {
  CDateInputForm form(context);
  form.SetValue(appointment.start);
  form.SetAskTime(AskTime::yes);
  if (RunOver(form) != IDOK) return;
  const int64_t length = (CDateTime(appointment.end) - CDateTime(appointment.start)).GetTotalMinutes();
  appointment.start = form.GetValue();
  appointment.end = MinutesAfter(appointment.start, static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)));
}

// An end before the start is not taken; the start moves to the end instead.
void CAppointmentForm::EditEnd() {
  CDateInputForm form(context);
  form.SetValue(appointment.end);
  form.SetAskTime(appointment.allDay ? AskTime::no : AskTime::yes);
  if (RunOver(form) != IDOK) return;
  const SYSTEMTIME chosen = form.GetValue();
  if (Before(chosen, appointment.start))
    appointment.start = appointment.end;
  else
    appointment.end = chosen;
}

// A lead from the menu, None, or Other: a moment asked for on the date and time forms. A menu
// left without a choice changes nothing.
void CAppointmentForm::EditReminder() {
  CItemList choices;
  choices.Add(context.Translate("addmodify.NoReminder"), kNoReminder);
  for (int32_t lead : kReminderLeads)
    choices.Add(lead == 0 ? context.Translate("addmodify.AtStart")
                          : FormatDuration(*context.language, static_cast<uint32_t>(lead)),
                lead);
  choices.Add(context.Translate("addmodify.OtherReminder"), kOtherReminder);
  CMenuForm menu(context);
  menu.SetChoices(choices);
  menu.SetSelectedValue(CurrentReminderChoice());
  RunOver(menu);
  const int32_t choice = menu.GetChosenValue();
  if (choice == kOtherReminder) {
    ChangeReminder();
    return;
  }
  if (choice != kNoReminder && choice < 0) return;
  appointment.reminderMinutes = choice > 0 ? choice : 0;
  appointment.reminderAtStart = choice == 0;
  appointment.reminderCustom = false;
}

// The menu's row for the reminder as it stands: None, a lead of the menu, else Other.
int32_t CAppointmentForm::CurrentReminderChoice() const {
  if (appointment.reminderCustom) return kOtherReminder;
  if (appointment.reminderAtStart) return 0;
  if (appointment.reminderMinutes <= 0) return kNoReminder;
  for (int32_t lead : kReminderLeads)
    if (lead == appointment.reminderMinutes) return lead;
  return kOtherReminder;
}

// The reminder is asked for as a moment; a moment at or after the start sets none.
void CAppointmentForm::ChangeReminder() {
  const CDateTime start(appointment.start);
  SYSTEMTIME preset = appointment.start;
  (start - CDateTimeSpan(0, 0, appointment.reminderMinutes, 0, 0, 0, 0)).ToSystemTime(preset);
  CDateInputForm form(context);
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
