#pragma once
// CRecordForm: what the appointment and the task form share. A full-screen slide-in form for
// one day with the long date as its header, a list of rows that each edit one field of the new
// record, and Ok and Cancel below. A tapped row is edited when more than 500 ms have passed
// since the last accepted tap; Return edits the selected row at once; Up and Down wrap. Ok with
// an empty subject flashes the subject row and keeps the form open, else the record is stored
// through a session on the stack and the form ends with IDOK; a store that refuses it is said
// in a message box and the form stays open with what was entered.
//
// With more than one calendar the record may go to, a Calendar row after the subject shows the
// chosen one (its colour and name); a tap steps to the next.
//
// Opened with OpenStored, the form edits a stored item instead: it starts from the item as the
// store holds it, its header says that it edits, and Ok writes the change through the session
// that read it. A write the store refuses is said in the message box, and the form then shows
// the stored version again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/WideString.h"
#include "forms/ListForm.h"
#include "forms/TextInputForm.h"
#include "gfx/Surface.h"
#include "pim/PimRecords.h"
#include "pim/store/IItemStore.h"
#include "platform/win32.h"
#include "ui/Button.h"
#include "ui/ColorMarkList.h"
#include "ui/TextBox.h"

class CPimSession;

// Which lengths of the layout grow on a high-resolution screen.
enum class FormScaling { allLengths, rowHeightOnly };

// What a form makes, and so which of the store's calendars it may put it in.
enum class CalendarUse { appointments, tasks };

// The calendars a new record of that use may go to, in the store's order: the writable ones that
// hold its kind, and the store's default for the use.
std::vector<CalendarRecord> CalendarsFor(const std::vector<CalendarRecord>& all, CalendarUse use);
// The calendar a new record starts in: the default for the use, else with a choice the first
// offered; empty (the store's default) when there is nothing to choose.
std::string StartCalendar(const std::vector<CalendarRecord>& offered, CalendarUse use);
// The id after `current` among `offered`, round; the first when `current` is none of them.
std::string NextCalendar(const std::vector<CalendarRecord>& offered, const std::string& current);

class CRecordForm : public CListForm {
 public:
  static constexpr DWORD kTapThrottleMs = 500;
  static constexpr DWORD kFlashStepMs = 100;
  static constexpr UINT kOkCommand = 1000;
  static constexpr UINT kCancelCommand = 1001;
  // The Calendar row's id (item data), the same on both forms.
  static constexpr int kCalendarRow = 5;
  // The Location and Notes rows' ids, the same on both forms.
  static constexpr int kLocationRow = 6;
  static constexpr int kNotesRow = 7;

  ~CRecordForm() override;

  // The day the form is opened for; before RunModal.
  void SetDate(const Date& day) { date = day; }
  // Before RunModal: the form opens with its first row selected, for the keys to act on.
  void SelectFirstRowAtStart() { lastRow = 0; }
  // Before RunModal: the form edits the stored item `oid` (the occurrences of `scope`) instead of
  // making a new one. 0 when the item cannot be read (it is gone): then the form is not to run.
  int32_t OpenStored(int32_t oid, EditScope scope);
  bool IsEditing() const { return editSession != nullptr; }

  // ---- handlers (slots of CWindow) ----
  void OnPaint(HDC dc) override;
  // As every list form's, and Ctrl+Return is Ok.
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  LRESULT OnInitDialog(HWND window) override;
  void OnCommand(WORD id, WORD code, LPARAM lParam) override;

  // ---- slot 33 ----
  // The slide, then the rows.
  void SlideIn() override;

  // Clears the list, adds the rows from the current record and selects the last row edited.
  void Refresh();

  // The controls, for inspection.
  const CColorMarkList& GetList() const { return list; }
  const CTextBox& GetHeader() const { return header; }
  HWND GetOkButton() const { return okButton.GetHandle(); }
  HWND GetCancelButton() const { return cancelButton.GetHandle(); }

 protected:
  CRecordForm(const FormContext& formContext, FormScaling scaling, CalendarUse use);

  // A new record for the day, starting at `start`.
  virtual void FillRecord(const SYSTEMTIME& start) = 0;
  // Adds every row of the current record through AddRow.
  virtual void AddRows() = 0;
  // Edits the field of row `id`; ids no row has do nothing.
  virtual void EditRow(int id) = 0;
  virtual const CWideString& GetSubject() const = 0;
  // The record's collection id, which the Calendar row sets.
  virtual std::string& Collection() = 0;
  // Stores the record; 1 when the store took it, else 0 (the session says why).
  virtual int32_t Store(CPimSession& session) = 0;
  // Fills the record from the stored item; 1 when it could be read.
  virtual int32_t ReadStored(CPimSession& session, int32_t oid, EditScope scope) = 0;
  // Writes the record over the item last read; 1 when the store took it.
  virtual int32_t StoreEdit(CPimSession& session) = 0;
  // The key of the header text while editing.
  virtual const char* EditHeaderKey() const = 0;
  // Runs before OnKeyDown handles a key.
  virtual void BeforeKey() {}

  CListCtrl& Rows() override { return list; }
  // Edits the row; a tap only when more than kTapThrottleMs have passed since the last one.
  void OnRowChosen(int row, ChoiceInput input) override;

  // One row with item data `id`, `icon` (0 = none) in column 0 and `text` in column 1, in the
  // list's font unless `font` is given.
  void AddRow(int id, int icon, COLORREF background, const CWideString& text, HFONT font = nullptr);
  // A row with a check box in column 0 instead of an icon.
  void AddCheckRow(int id, COLORREF background, const CWideString& text, bool checked);
  // The Calendar row, when there is a choice of calendars.
  void AddCalendarRow();
  // The background of the next row added: the two form colours in turn.
  COLORREF NextRowBackground() const;
  // Runs `form` modally over this one.
  INT_PTR RunOver(CWindow& form);
  // Asks for `text` (the subject, a location, notes) on the text form over this one; Ok replaces it.
  void EditText(CWideString& text, TextLines lines = TextLines::one);
  // A row that shows a text field: its label, then ": " and the text's first line when there is
  // one (" …" when more lines follow).
  void AddTextRow(int id, const char* labelKey, const CWideString& text);

  Date date;
  CColorMarkList list;

 private:
  int Scaled(int n) const;
  void Edit(int row);
  void Save();
  void FlashSubjectRow();
  void ShowSubjectRow(bool selected);
  CListItem MakeItem(int id, int icon, COLORREF background, const CWideString& text) const;

  FormScaling scaling;
  CalendarUse use;
  std::vector<CalendarRecord> calendars;  // those the record may go to
  uint32_t lastTapTime = 0;
  int32_t lastRow = -1;
  std::unique_ptr<CPimSession> editSession;  // while editing: the session that read the item
  int32_t editOid = 0;
  EditScope editScope = EditScope::all;
  CTextBox header;
  CButtonCtrl okButton;
  CButtonCtrl cancelButton;
  CSurface backBuffer;
};
