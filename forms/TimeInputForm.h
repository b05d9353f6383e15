#pragma once
// CTimeInputForm: asks for a time of day on the four-cell picker, with OK and Cancel below it.
// The opener copies a whole SYSTEMTIME in and, after IDOK, out again: only wHour and wMinute
// change. OK with a typed time that does not exist flashes the picker and keeps the form open.

#include "forms/SlideForm.h"
#include "forms/TimePicker.h"
#include "platform/win32.h"
#include "ui/Button.h"

class CTimeInputForm : public CSlideForm {
 public:
  explicit CTimeInputForm(const FormContext& formContext);
  ~CTimeInputForm() override;

  void SetValue(const SYSTEMTIME& preset) { value = preset; }
  const SYSTEMTIME& GetValue() const { return value; }

  // ---- handlers (slots of CWindow) ----
  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  LRESULT OnCtlColorBtn(WPARAM wParam, LPARAM lParam) override;
  // Return acts as OK; Backspace and the arrow keys, typed characters and the wheel go to the
  // picker.
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  void OnChar(WCHAR character, LPARAM lParam) override;
  LRESULT OnMouseWheel(WORD keyFlags, short delta, int x, int y) override;
  LRESULT OnInitDialog(HWND window) override;
  void OnCommand(WORD id, WORD code, LPARAM lParam) override;

  // ---- slot 33 ----
  void SlideIn() override;

  // The controls, for inspection.
  const CTimePicker& GetPicker() const { return picker; }
  HWND GetOkButton() const { return okButton.GetHandle(); }
  HWND GetCancelButton() const { return cancelButton.GetHandle(); }

 private:
  void Ok();

  SYSTEMTIME value{};
  CTimePicker picker;
  CButtonCtrl okButton;
  CButtonCtrl cancelButton;
};
