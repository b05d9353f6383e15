#include "forms/TimeInputForm.h"

#include "forms/DateTimeText.h"

#include <algorithm>
#include "forms/InputFormParts.h"

namespace {
constexpr int kPickerHeight = 90;
constexpr int kButtonTop = 100;
// Four digit cells keep about the shape they have on the small screen however wide the form is.
constexpr int kPickerWidthPerHeight = 8;
constexpr int kPickerHeightUnit = 3;
}  // namespace

CTimeInputForm::CTimeInputForm(const FormContext& formContext)
    : CSlideForm(formContext), picker(formContext.skin.inputForms) {}

CTimeInputForm::~CTimeInputForm() = default;

LRESULT CTimeInputForm::OnInitDialog(HWND dialog) {
  PlaceBelowScreen();
  const int width = GetWidth();
  picker.SetTime(value.wHour, value.wMinute);
  // The picker shows the clock the form's rows are written in.
  picker.SetClock(UsesTwelveHourClock() ? PickerClock::twelveHour : PickerClock::twentyFourHour);
  picker.SetMarkers(ClockMarker(false), ClockMarker(true));
  const int pickerHeight = context.ScaleForScreen(kPickerHeight);
  const int pickerWidth = std::min(width - 4, pickerHeight * kPickerWidthPerHeight / kPickerHeightUnit);
  picker.Create(dialog, (width - pickerWidth) / 2, context.ScaleForScreen(5), pickerWidth, pickerHeight,
                ControlBorder::line);
  picker.Show(SW_SHOW);
  const int buttonTop = context.ScaleForScreen(kButtonTop);
  CreateInputFormButton(context, okButton, dialog, context.Translate("OK"), 2, buttonTop, width / 2 - 4, IDOK);
  CreateInputFormButton(context, cancelButton, dialog, context.Translate("Cancel"), width / 2 + 2, buttonTop,
                        width / 2 - 4, IDCANCEL);
  return CSlideForm::OnInitDialog(dialog);
}

void CTimeInputForm::SlideIn() { Slide(); }

void CTimeInputForm::OnPaint(HDC dc) { PaintInputFormBackground(context.skin.inputForms, GetHandle(), dc); }

LRESULT CTimeInputForm::OnEraseBkgnd(HDC) { return 1; }

LRESULT CTimeInputForm::OnCtlColorBtn(WPARAM wParam, LPARAM) { return InputFormButtonColors(wParam); }

void CTimeInputForm::Ok() {
  if (!picker.Finish()) return;
  int hour = 0;
  int minute = 0;
  picker.GetTime(&hour, &minute);
  value.wHour = static_cast<WORD>(hour);
  value.wMinute = static_cast<WORD>(minute);
  EndModal(IDOK);
}

void CTimeInputForm::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  if (virtualKey == VK_RETURN) {
    Ok();
    return;
  }
  if (!picker.TakeKey(virtualKey)) CSlideForm::OnKeyDown(virtualKey, lParam);
}

void CTimeInputForm::OnChar(WCHAR character, LPARAM) { picker.TypeChar(character); }

LRESULT CTimeInputForm::OnMouseWheel(WORD keyFlags, short delta, int x, int y) {
  return picker.OnMouseWheel(keyFlags, delta, x, y);
}

void CTimeInputForm::OnCommand(WORD, WORD, LPARAM lParam) {
  const FormButton button = ButtonOfCommand(lParam, okButton, cancelButton);
  if (button == FormButton::ok) Ok();
  if (button == FormButton::cancel) EndModal(IDCANCEL);
}
