/*
 * Lets the user pick a day on a month calendar and writes it into the SYSTEMTIME the opener
 * preset. OnInitDialog builds the calendar and both buttons from that preset, so SetValue has to
 * come before the form is run. Return and the OK button both end in Ok, which either closes the
 * form at once or first runs the time form on top of it.
 */
#include "forms/DateInputForm.h"

#include <algorithm>

#include "base/AppSettings.h"
#include "forms/InputFormParts.h"
#include "forms/TimeInputForm.h"

namespace {
// One unit more than the 44 that the shared helper gives a button's height.
constexpr int kButtonBand = 45;  // the buttons' band below the calendar
}  // namespace

CDateInputForm::CDateInputForm(const FormContext& formContext) : CSlideForm(formContext) {}

CDateInputForm::~CDateInputForm() = default;

LRESULT CDateInputForm::OnInitDialog(HWND dialog) {
  PlaceBelowScreen();
  const int width = GetWidth();
  const int height = GetHeight();
  const int buttonBand = context.ScaleForScreen(kButtonBand);

  calendar = std::make_unique<CCalendarCtrl>();
  calendar->SetShowWeekNumbers(context.showWeekNumber != 0);
  COLORREF colors[kCalendarColorCount];
  std::copy(context.calendarColors, context.calendarColors + kCalendarColorCount, colors);
  calendar->SetColors(colors);
  calendar->SetItemIndicators(false);
  calendar->SetAnimationSteps(context.animationSpeed);
  calendar->SetLayoutScale(context.scale);
  calendar->Create(dialog, 1, 1, width - 2, height - buttonBand - 2);
  calendar->SetDate(Date::Of(value));
  // Stays hidden while the form slides; SlideIn shows it once Slide has returned.
  calendar->Show(SW_HIDE);

  // The halves leave a pixel at each side and two between: at width 240, OK covers 1 to 118 and
  // Cancel 121 to 238.
  CreateInputFormButton(context, okButton, dialog, context.Translate("OK"), 1, height - buttonBand, width / 2 - 2,
                        IDOK);
  CreateInputFormButton(context, cancelButton, dialog, context.Translate("Cancel"), width / 2 + 1, height - buttonBand,
                        width / 2 - 2, IDCANCEL);
  return CSlideForm::OnInitDialog(dialog);
}

void CDateInputForm::SlideIn() {
  Slide();
  calendar->Show(SW_SHOW);
}

void CDateInputForm::OnPaint(HDC dc) { PaintInputFormBackground(context.skin.inputForms, GetHandle(), dc); }

// Non-zero tells Windows the background is dealt with; OnPaint fills it.
LRESULT CDateInputForm::OnEraseBkgnd(HDC) { return 1; }

LRESULT CDateInputForm::OnCtlColorBtn(WPARAM wParam, LPARAM) { return InputFormButtonColors(wParam); }

void CDateInputForm::Ok() {
  // The hour and minute stay as preset, and the time form below starts from them.
  value.wDay = static_cast<WORD>(calendar->GetSelectedDay());
  value.wMonth = static_cast<WORD>(calendar->GetMonth());
  value.wYear = static_cast<WORD>(calendar->GetYear());
  if (askTime == AskTime::no) {
    EndModal(IDOK);
    return;
  }
  CTimeInputForm timeForm(context);
  timeForm.SetValue(value);
  if (timeForm.RunModal(kFormDialog, GetHandle()) == IDOK) {
    value = timeForm.GetValue();
    EndModal(IDOK);
  } else {
    // The new date is already in `value` here, so an opener must use GetValue only after IDOK.
    EndModal(0);
  }
}

void CDateInputForm::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  switch (virtualKey) {
    case VK_RETURN:
      Ok();
      return;
    case VK_LEFT:
      calendar->PreviousDay(Repaint::now);
      return;
    case VK_UP:
      calendar->PreviousWeek();
      return;
    case VK_RIGHT:
      calendar->NextDay(Repaint::now);
      return;
    case VK_DOWN:
      calendar->NextWeek();
      return;
    default:
      CSlideForm::OnKeyDown(virtualKey, lParam);
      return;
  }
}

void CDateInputForm::OnCommand(WORD, WORD, LPARAM lParam) {
  const FormButton button = ButtonOfCommand(lParam, okButton, cancelButton);
  if (button == FormButton::ok) Ok();
  if (button == FormButton::cancel) EndModal(IDCANCEL);
}
