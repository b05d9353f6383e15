#pragma once
// CAboutBox: the form of the context menu's About command. It rises like every form and shows
// the program's icon, name and version on dark grey; a tap or Return closes it, the arrow keys
// do not.

#include "forms/SlideForm.h"

class CAboutBox : public CSlideForm {
 public:
  explicit CAboutBox(const FormContext& formContext);
  ~CAboutBox() override;

  // ---- handlers (slots of CWindow) ----
  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  LRESULT OnButtonUp(int button, int x, int y, WPARAM keyFlags) override;
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  LRESULT OnInitDialog(HWND window) override;

  // ---- slot 33 ----
  void SlideIn() override;
};
