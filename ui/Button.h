#pragma once
// CButtonCtrl: a finger-sized push button. It inverts its colours while pressed, cancels the
// press once the finger has moved half its smaller side, and on release posts WM_COMMAND to
// its parent with the command id in both halves of wParam and its handle in lParam.

#include "ui/TextBox.h"

class CButtonCtrl : public CTextBox {
 public:
  CButtonCtrl() = default;
  ~CButtonCtrl() override = default;

  HWND Create(HWND parent, const CWideString& caption, int x, int y, int width, int height, UINT commandId);

  bool IsPressed() const { return pressed; }

  void OnPaint(HDC dc) override;
  LRESULT OnButtonUp(int button, int x, int y, WPARAM keys) override;
  LRESULT OnButtonDown(int button, int x, int y, WPARAM keys) override;
  void OnMouseMove(int x, int y, WPARAM keys) override;
  void OnCaptureChanged(LPARAM lParam) override;

 private:
  int pressX = -1;
  int pressY = -1;
  UINT commandId = 0;
  bool pressed = false;
};
