#include "forms/TextInputForm.h"

#include "forms/InputFormParts.h"
#include "platform/shell/shell.h"

#include <string>
#include <string_view>

namespace {
constexpr int kEditFontHeight = 18;  // before scaling, as the edit's height
constexpr int kEditHeight = 32;  // before scaling
constexpr int kButtonTop = 44;
// Several lines: four rows of the edit's font, the buttons below as far as for one line.
constexpr int kLinesEditHeight = 92;
constexpr int kLinesButtonTop = kLinesEditHeight + kButtonTop - kEditHeight;
constexpr DWORD kMenuBarInfoSize = 36;
}  // namespace

namespace {

// The text with every `from` replaced by `to`: the edit separates lines by CR LF, the notes by LF.
CWideString WithLineBreaks(const CWideString& text, std::u16string_view from, std::u16string_view to) {
  std::u16string out(text.GetText(), static_cast<size_t>(text.GetLength()));
  for (size_t at = out.find(from); at != std::u16string::npos; at = out.find(from, at + to.size())) {
    out.replace(at, from.size(), to);
  }
  CWideString result;
  result.Assign(out.data(), static_cast<int>(out.size()));
  return result;
}

}  // namespace

CTextInputForm::CTextInputForm(const FormContext& formContext) : CSlideForm(formContext) {}

CTextInputForm::~CTextInputForm() {
  // The button is a window of the shell, not a child of this form, so it is looked up by class and
  // title; where there is none, nothing happens.
  if (HWND sipButton = FindWindowW(u"MS_SIPBUTTON", u"MS_SIPBUTTON")) ShowWindow(sipButton, SW_HIDE);
}

LRESULT CTextInputForm::OnInitDialog(HWND dialog) {
  editBrush = MakeBrush(context.skin.inputForms.colorItemBg);
  PlaceBelowScreen();
  const int width = GetWidth();

  LOGFONTW logFont{};
  logFont.lfHeight = context.ScaleForScreen(kEditFontHeight);
  logFont.lfWeight = FW_SEMIBOLD;
  editFont.Reset(CreateFontIndirectW(&logFont));
  const bool several = lines == TextLines::several;
  edit = CreateWindowExW(
      0, u"edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | (several ? ES_MULTILINE | ES_WANTRETURN : 0), 2, 5,
      width - 4, context.ScaleForScreen(several ? kLinesEditHeight : kEditHeight), dialog, nullptr, nullptr, nullptr);
  // Notes another program wrote may be long; they are read back whole, not into a fixed buffer.
  if (several) SendMessageW(edit, EM_LIMITTEXT, 0, 0);

  const int buttonTop = context.ScaleForScreen(several ? kLinesButtonTop : kButtonTop);
  CreateInputFormButton(context, okButton, dialog, context.Translate("Ok"), 2, buttonTop, width / 2 - 4, IDOK);
  CreateInputFormButton(context, cancelButton, dialog, context.Translate("Cancel"), width / 2 + 2, buttonTop,
                        width / 2 - 4, IDCANCEL);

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
  SetWindowTextW(edit, WithLineBreaks(WithLineBreaks(text, u"\r\n", u"\n"), u"\n", u"\r\n").GetText());
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  SHSipPreference(edit, SIP_UP);
}

void CTextInputForm::End(INT_PTR result) {
  // The edit completes a word the input method is still composing as it loses the focus, so
  // that Ok takes the text as the person sees it.
  if (GetFocus() == edit) SetFocus(GetHandle());
  if (result == IDOK) {
    text.SetFromWindowText(edit);
    text = WithLineBreaks(text, u"\r\n", u"\n");
  }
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
  // The dialog keeps Return, Up and Down from the edit; of several lines, they are the edit's.
  if (lines == TextLines::several && (virtualKey == VK_RETURN || virtualKey == VK_UP || virtualKey == VK_DOWN)) {
    SendMessageW(edit, WM_KEYDOWN, virtualKey, lParam);
    return;
  }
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
