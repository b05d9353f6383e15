#include "forms/TextInputForm.h"

#include "base/AppSettings.h"
#include "base/Language.h"
#include "forms/InputFormParts.h"
#include "platform/shell/shell.h"

namespace {
constexpr int kEditFontHeight = 18;
constexpr int kEditHeight = 32;  // before scaling
constexpr int kButtonTop = 44;
constexpr DWORD kMenuBarInfoSize = 36;
}  // namespace

CTextInputForm::CTextInputForm(const FormContext& formContext) : CSlideForm(formContext) {}

CTextInputForm::~CTextInputForm() {
  if (HWND sipButton = FindWindowW(u"MS_SIPBUTTON", u"MS_SIPBUTTON")) ShowWindow(sipButton, SW_HIDE);
}

LRESULT CTextInputForm::OnInitDialog(HWND dialog) {
  editBrush = MakeBrush(context.skin.inputForms.colorItemBg);
  PlaceBelowScreen();
  const int width = GetWidth();

  LOGFONTW logFont{};
  logFont.lfHeight = kEditFontHeight;
  logFont.lfWeight = FW_SEMIBOLD;
  editFont.Reset(CreateFontIndirectW(&logFont));
  edit = CreateWindowExW(0, u"edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 2, 5, width - 4,
                         ScaleForScreen(kEditHeight), dialog, nullptr, nullptr, nullptr);

  CreateInputFormButton(context.skin.inputForms, okButton, dialog, Translate("Ok"), 2, ScaleForScreen(kButtonTop),
                        width / 2 - 4, IDOK);
  CreateInputFormButton(context.skin.inputForms, cancelButton, dialog, Translate("Cancel"), width / 2 + 2,
                        ScaleForScreen(kButtonTop), width / 2 - 4, IDCANCEL);

  // The empty bar carries the input-panel button on the handheld.
  SHMENUBARINFO info{};
  info.cbSize = kMenuBarInfoSize;
  info.hwndParent = dialog;
  info.dwFlags = SHCMBF_EMPTYBAR;
  info.hInstRes = GetModuleHandleW(nullptr);
  SHCreateMenuBar(&info);
  menuBar = SHFindMenuBar(dialog);
  return CSlideForm::OnInitDialog(dialog);
}

void CTextInputForm::SlideIn() {
  Slide();
  SetFocus(edit);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(editFont.Get()), TRUE);
  SetWindowTextW(edit, text.GetText());
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  SHSipPreference(edit, SIP_UP);
}

void CTextInputForm::End(INT_PTR result) {
  // The edit completes a word the input method is still composing as it loses the focus, so
  // that Ok takes the text as the person sees it.
  if (GetFocus() == edit) SetFocus(GetHandle());
  if (result == IDOK) text.SetFromWindowText(edit);
  SHSipPreference(edit, SIP_FORCEDOWN);
  EndModal(result);
}

void CTextInputForm::OnPaint(HDC dc) { PaintInputFormBackground(context.skin.inputForms, GetHandle(), dc); }

LRESULT CTextInputForm::OnEraseBkgnd(HDC) { return 1; }

LRESULT CTextInputForm::OnCtlColorBtn(WPARAM wParam, LPARAM) { return InputFormButtonColors(wParam); }

INT_PTR CTextInputForm::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLOREDIT) {
    auto dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, context.skin.inputForms.colorItemText);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(editBrush.Get());
  }
  return CSlideForm::DialogProc(dialog, message, wParam, lParam);
}

void CTextInputForm::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  if (virtualKey == VK_RETURN) {
    End(IDOK);
    return;
  }
  if (!IsArrowKey(virtualKey)) CSlideForm::OnKeyDown(virtualKey, lParam);
}

void CTextInputForm::Cancel() { End(IDCANCEL); }

void CTextInputForm::OnCommand(WORD, WORD, LPARAM lParam) {
  const FormButton button = ButtonOfCommand(lParam, okButton, cancelButton);
  if (button == FormButton::ok) End(IDOK);
  if (button == FormButton::cancel) Cancel();
}
