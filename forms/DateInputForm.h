#pragma once
// CDateInputForm: asks for a date on a month calendar with OK and Cancel below it, and, when
// the opener asks for the time too, runs the time input form after OK. The opener copies a whole
// SYSTEMTIME in and, after IDOK, out again: only the fields the user chose change. Any other
// result (IDCANCEL, or 0 when the time form was cancelled) means no change.

#include <memory>

#include "calendar/CalendarCtrl.h"
#include "forms/SlideForm.h"
#include "platform/win32.h"
#include "ui/Button.h"

// Whether OK is followed by the time input form.
enum class AskTime { no, yes };

class CDateInputForm : public CSlideForm {
 public:
  explicit CDateInputForm(const FormContext& formContext);
  // Destroys the calendar.
  ~CDateInputForm() override;

  void SetValue(const SYSTEMTIME& preset) { value = preset; }
  const SYSTEMTIME& GetValue() const { return value; }
  void SetAskTime(AskTime ask) { askTime = ask; }

  // ---- handlers (slots of CWindow) ----
  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  LRESULT OnCtlColorBtn(WPARAM wParam, LPARAM lParam) override;
  // Return acts as OK; the arrow keys move the calendar's selection by a day or a week.
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  LRESULT OnInitDialog(HWND window) override;
  void OnCommand(WORD id, WORD code, LPARAM lParam) override;

  // ---- slot 33 ----
  // The slide, then the calendar is shown.
  void SlideIn() override;

  // The controls, for inspection (the calendar is null before OnInitDialog).
  const CCalendarCtrl* GetCalendar() const { return calendar.get(); }
  HWND GetOkButton() const { return okButton.GetHandle(); }
  HWND GetCancelButton() const { return cancelButton.GetHandle(); }

 private:
  void Ok();

  SYSTEMTIME value{};
  AskTime askTime = AskTime::no;
  std::unique_ptr<CCalendarCtrl> calendar;
  CButtonCtrl okButton;
  CButtonCtrl cancelButton;
};
