#pragma once
// CTextInputForm: asks for one line of text (an appointment's or a task's subject) in a
// single-line edit with the on-screen keyboard raised, and Ok and Cancel below it; or, for
// notes, several lines in a taller edit, where Return starts a new line and only Ok confirms.
// The opener presets the text (lines separated by LF) and, after IDOK, takes it back.

#include "base/WideString.h"
#include "forms/SlideForm.h"
#include "gfx/OwnedObject.h"
#include "platform/win32.h"
#include "ui/Button.h"

enum class TextLines { one, several };

class CTextInputForm : public CSlideForm {
 public:
  explicit CTextInputForm(const FormContext& formContext);
  // Deletes the edit's font and brush and hides the input-panel button.
  ~CTextInputForm() override;

  void SetText(const CWideString& preset) { text = preset; }
  void SetLines(TextLines kind) { lines = kind; }  // before the form runs
  const CWideString& GetText() const { return text; }

  // ---- handlers (slots of CWindow) ----
  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  LRESULT OnCtlColorBtn(WPARAM wParam, LPARAM lParam) override;
  // Return acts as Ok (of several lines: starts a line, and Up and Down move between them); the
  // other arrow keys do nothing; Escape (which the edit hands over) as Cancel.
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  // As the Cancel button: the keyboard goes down and the text stays as it was preset.
  void Cancel() override;
  LRESULT OnInitDialog(HWND window) override;
  void OnCommand(WORD id, WORD code, LPARAM lParam) override;
  // Colours the edit (WM_CTLCOLOREDIT); the rest goes to the base.
  INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

  // ---- slot 33 ----
  // After the slide: the edit gets its font and the text, all of it selected, and the focus;
  // the on-screen keyboard is raised.
  void SlideIn() override;

  // The controls, for inspection.
  HWND GetEdit() const { return edit; }
  HWND GetOkButton() const { return okButton.GetHandle(); }
  HWND GetCancelButton() const { return cancelButton.GetHandle(); }

 private:
  void End(INT_PTR result);

  CWideString text;
  TextLines lines = TextLines::one;
  HWND edit = nullptr;
  COwnedFont editFont;
  COwnedBrush editBrush;
  HWND menuBar = nullptr;
  CButtonCtrl okButton;
  CButtonCtrl cancelButton;
};
