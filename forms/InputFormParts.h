#pragma once
// What the text, time and date input forms share: their background, the transparent button
// colours, and a pair of OK and Cancel buttons in the skin's input-form colours.

#include "base/WideString.h"
#include "forms/FormContext.h"
#include "forms/FormSkin.h"
#include "platform/win32.h"
#include "ui/Button.h"

// Fills the form's client area with the input forms' colorBg.
void PaintInputFormBackground(const InputFormColors& colors, HWND form, HDC dc);
// The answer to WM_CTLCOLORBTN: transparent background, the null brush.
LRESULT InputFormButtonColors(WPARAM dc);
// The arrow keys, which the input forms leave alone (the date form moves its calendar).
bool IsArrowKey(WPARAM virtualKey);

enum class FormButton { none, ok, cancel };
// Which of the two buttons a WM_COMMAND came from, by the control handle in lParam.
FormButton ButtonOfCommand(LPARAM control, const CButtonCtrl& ok, const CButtonCtrl& cancel);

// Creates `button` with font height 16 (scaled) and the skin's input-form button colours.
void CreateInputFormButton(const FormContext& context, CButtonCtrl& button, HWND form, const CWideString& caption,
                           int x, int y, int width, UINT commandId);
