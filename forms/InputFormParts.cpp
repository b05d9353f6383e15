/*
 * Drawing, button creation and command decoding shared by the input forms, so that they look and
 * answer alike. The functions keep no state: colours and scale come from the caller's context or
 * arguments.
 */
#include "forms/InputFormParts.h"

#include "gfx/Surface.h"

namespace {
constexpr int kButtonHeight = 44;
constexpr int kButtonFontHeight = 16;
}  // namespace

void PaintInputFormBackground(const InputFormColors& colors, HWND form, HDC dc) {
  CSurface surface;
  surface.BindToDC(form, dc, colors.colorBg);
  surface.BeginDraw(SurfaceStart::onLastPicture);
  surface.Fill(colors.colorBg);
  surface.Present();
}

// Windows paints the button's background with the returned brush; the null brush paints nothing.
// It is a stock object, so nobody has to delete it.
LRESULT InputFormButtonColors(WPARAM dc) {
  SetBkMode(reinterpret_cast<HDC>(dc), TRANSPARENT);
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

// `x`, `y` and `width` are taken as they are, already in screen pixels; only the height and the
// font are scaled here.
void CreateInputFormButton(const FormContext& context, CButtonCtrl& button, HWND form, const CWideString& caption,
                           int x, int y, int width, UINT commandId) {
  const InputFormColors& colors = context.skin.inputForms;
  button.SetFontHeight(context.ScaleForScreen(kButtonFontHeight));
  button.SetBackColor(colors.colorButtonBg);
  button.SetForeColor(colors.colorButtonText);
  button.Create(form, caption, x, y, width, context.ScaleForScreen(kButtonHeight), commandId);
}

bool IsArrowKey(WPARAM virtualKey) {
  return virtualKey == VK_LEFT || virtualKey == VK_RIGHT || virtualKey == VK_UP || virtualKey == VK_DOWN;
}

FormButton ButtonOfCommand(LPARAM control, const CButtonCtrl& ok, const CButtonCtrl& cancel) {
  const auto from = reinterpret_cast<HWND>(control);
  // Commands from menus and accelerators carry no control handle. Without this check a null would
  // match a button not yet created.
  if (!from) return FormButton::none;
  if (from == ok.GetHandle()) return FormButton::ok;
  if (from == cancel.GetHandle()) return FormButton::cancel;
  return FormButton::none;
}
