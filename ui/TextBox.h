#pragma once
// CTextBox: the program's label, one text in one font and colour on a plain background,
// painted flicker-free through its own surface. The button derives from it.

#include "base/WideString.h"
#include "gfx/OwnedObject.h"
#include "gfx/Surface.h"
#include "platform/win32.h"
#include "ui/Window.h"

// The alignment of a caption or a header: one line, centred both ways.
constexpr UINT kCentredSingleLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

class CTextBox : public CWindow {
 public:
  CTextBox() = default;
  ~CTextBox() override;

  // Creates a "CF:TEXTBOX" child at (x, y, width, height); a line border is WS_BORDER. A font
  // height still 0 becomes height - 4.
  HWND Create(HWND parent, int x, int y, int width, int height, ControlBorder border);

  void SetText(const CWideString& text);
  void SetBackColor(COLORREF color);
  void SetForeColor(COLORREF color);
  // Both remake the font at once; only the height repaints.
  void SetFontHeight(int height);
  void SetFontWeight(int weight);
  void SetAlignFlags(UINT flags) { alignFlags = flags; }
  void SetNoVerticalCentre(bool on) { noVerticalCentre = on; }
  void SetEllipsis(bool on) { ellipsis = on; }

  const CWideString& GetText() const { return text; }
  int GetFontHeight() const { return fontHeight; }

  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;

 protected:
  // Deletes the font and makes it from fontHeight and fontWeight (face "Tahoma").
  void MakeFont();
  // Draws `text` into textRect moved in by 2 pixels, in `color`, transparent.
  void DrawCaption(COLORREF color);

  CSurface surface;
  COLORREF backColor = 0xFFFFFF;
  COLORREF foreColor = 0x000000;
  int fontHeight = 0;
  RECT textRect{};
  COwnedFont font;
  int fontWeight = FW_BOLD;
  CWideString text;
  bool noVerticalCentre = false;
  UINT alignFlags = 0;
  bool ellipsis = false;
};
