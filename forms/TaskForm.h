#pragma once
// CTaskForm: makes a new task for a given day, or edits a stored one. Four rows - subject, notes,
// complete, due date - edited through the text form, in place, and through the date form, and
// the Calendar row after the subject when there is a choice; Ok stores the task (IDOK), Cancel stores nothing
// (IDCANCEL). Only the row height grows on a high-resolution screen.
//
//   CTaskForm form(context);
//   form.SetDate({2008, 3, 12});
//   if (form.RunModal(101, owner) == IDOK) { /* reload the month */ }

#include "forms/RecordForm.h"
#include "pim/PimRecords.h"

class CTaskForm : public CRecordForm {
 public:
  // Row ids (the rows' item data).
  static constexpr int kSubjectRow = 0;
  static constexpr int kDueRow = 2;
  static constexpr int kCompleteRow = 4;

  explicit CTaskForm(const FormContext& formContext);
  ~CTaskForm() override;

  // The task as built so far.
  const TaskRecord& GetRecord() const { return task; }

 protected:
  void FillRecord(const SYSTEMTIME& start) override;
  void AddRows() override;
  void EditRow(int id) override;
  const CWideString& GetSubject() const override { return task.subject; }
  std::string& Collection() override { return task.collection; }
  int32_t Store(CPimSession& session) override;
  int32_t ReadStored(CPimSession& session, int32_t oid, EditScope scope) override;
  int32_t StoreEdit(CPimSession& session) override;
  const char* EditHeaderKey() const override { return "addmodify.EditTask"; }
  // The keys reach the list.
  void BeforeKey() override;

 private:
  void EditDue();

  TaskRecord task;
};
