#pragma once
// CAppointmentForm: makes a new appointment for a given day, or edits a stored one. Eight rows -
// subject, location, notes, all-day, start, end, reminder, recurrence - each edited in place or
// through the text, time, date or menu form, and the Calendar row after the subject when there
// is a choice; Ok stores the appointment (IDOK), Cancel stores nothing (IDCANCEL). A reminder or
// a rule the form cannot show reads "Custom" and is kept until that row is changed.
//
// A new timed appointment starts at the next quarter hour (NewAppointmentTimes) and lasts the
// configured default length; the reminder row offers leads before the start from a menu, or a
// moment of the user's; the start row asks for a date and a time and takes the end along.
//
//   CAppointmentForm form(context);
//   form.SetDate({2008, 3, 12});
//   if (form.RunModal(101, owner) == IDOK) { /* reload the month */ }

#include "forms/RecordForm.h"
#include "gfx/OwnedObject.h"
#include "pim/PimRecords.h"

class CAppointmentForm : public CRecordForm {
 public:
  // Row ids (the rows' item data).
  static constexpr int kSubjectRow = 0;
  static constexpr int kStartRow = 1;
  static constexpr int kEndRow = 2;
  static constexpr int kRecurrenceRow = 3;
  static constexpr int kAllDayRow = 4;
  static constexpr int kReminderRow = 10;

  explicit CAppointmentForm(const FormContext& formContext);
  // Deletes the reminder row's font.
  ~CAppointmentForm() override;

  LRESULT OnInitDialog(HWND window) override;

  // The appointment as built so far.
  const AppointmentRecord& GetRecord() const { return appointment; }

 protected:
  void FillRecord(const SYSTEMTIME& start) override;
  void AddRows() override;
  void EditRow(int id) override;
  const CWideString& GetSubject() const override { return appointment.subject; }
  std::string& Collection() override { return appointment.collection; }
  int32_t Store(CPimSession& session) override;
  int32_t ReadStored(CPimSession& session, int32_t oid, EditScope scope) override;
  int32_t StoreEdit(CPimSession& session) override;
  const char* EditHeaderKey() const override { return "addmodify.EditAppointment"; }

 private:
  void ToggleAllDay();
  void EditStart();
  void EditEnd();
  void EditReminder();
  void ChangeReminder();
  int32_t CurrentReminderChoice() const;

  AppointmentRecord appointment;
  COwnedFont reminderFont;
};

// The row text of a recurrence kind; empty for a value that is none.
CWideString RecurrenceText(const CLanguage& language, int32_t recurrence);
// The kind after `recurrence` in the cycle Once, Weekly, Monthly, Yearly.
int32_t NextRecurrence(int32_t recurrence);
