#include "forms/TaskForm.h"

#include "forms/DateInputForm.h"
#include "forms/DateTimeText.h"
#include "pim/PimSession.h"

namespace {
constexpr int kSubjectIcon = 111;
constexpr int kDueIcon = 112;
}  // namespace

CTaskForm::CTaskForm(const FormContext& formContext)
    : CRecordForm(formContext, FormScaling::allLengths, CalendarUse::tasks) {}

CTaskForm::~CTaskForm() = default;

void CTaskForm::FillRecord(const SYSTEMTIME& start) {
  // Starts from an empty record, so nothing of an earlier task remains; it is due at the moment it
  // starts.
  task = TaskRecord{};
  task.start = start;
  task.due = start;
}

void CTaskForm::AddRows() {
  AddRow(kSubjectRow, kSubjectIcon, NextRowBackground(), task.subject);
  AddCalendarRow();
  AddTextRow(kNotesRow, "addmodify.Notes", task.notes);
  AddCheckRow(kCompleteRow, NextRowBackground(), context.Translate("addmodify.Complete"), task.complete != 0);
  AddRow(kDueRow, kDueIcon, NextRowBackground(), ShortDateText(task.due));
}

void CTaskForm::EditRow(int id) {
  switch (id) {
    case kSubjectRow:
      EditText(task.subject);
      break;
    case kNotesRow:
      EditText(task.notes, TextLines::several);
      break;
    case kDueRow:
      EditDue();
      break;
    case kCompleteRow:
      task.complete = task.complete ? 0 : 1;
      break;
    default:
      return;
  }
  Refresh();
}

// The date form gives year, month and day; the due time stays.
void CTaskForm::EditDue() {
  CDateInputForm form(context);
  form.SetValue(task.due);
  form.SetAskTime(AskTime::no);
  if (RunOver(form) != IDOK) return;
  const SYSTEMTIME chosen = form.GetValue();
  task.due.wYear = chosen.wYear;
  task.due.wMonth = chosen.wMonth;
  task.due.wDay = chosen.wDay;
}

// Runs before the base form handles the key, so the focus is back on the list even if a button had
// it.
void CTaskForm::BeforeKey() { SetFocus(list.GetHandle()); }

int32_t CTaskForm::Store(CPimSession& session) { return session.AddTask(task); }

int32_t CTaskForm::ReadStored(CPimSession& session, int32_t oid, EditScope scope) {
  return session.ReadTaskForEdit(oid, scope, task);
}

int32_t CTaskForm::StoreEdit(CPimSession& session) { return session.WriteTaskEdit(task); }
