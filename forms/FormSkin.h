#pragma once
// The skin's colour sections of the menus and forms, as the skin file names them. The main
// window reads them with the rest of the skin and hands them to the forms in their context.

#include "platform/types.h"

// Skin section styles.contextmenu: the pop-up menu form.
struct ContextMenuColors {
  COLORREF colorBorder = 0x000000;
  COLORREF colorBg = 0xFFFFFF;
  COLORREF colorText = 0x000000;
  COLORREF colorTextSelected = 0xFFFFFF;
  COLORREF colorSelectionMark = 0xFF0000;
};

// Skin section styles.detailview: the day view. Its colorText is FormContext::detailTextColor.
struct DetailViewColors {
  COLORREF colorBorder = 0x000000;
  COLORREF colorBg = 0xFFFFFF;
  COLORREF colorBg2 = 0xC0C0C0;
  COLORREF colorSelectionMark = 0xFF0000;
  COLORREF colorDateHeaderBg = 0x000000;
  COLORREF colorDateHeaderText = 0xFFFFFF;
};

// Skin section styles.addmodifyform: the appointment and task forms.
struct AddModifyFormColors {
  COLORREF colorBg = 0xFFFFFF;
  COLORREF colorBg2 = 0xC0C0C0;
  COLORREF colorText = 0x000000;
  COLORREF colorTextSel = 0xFFFFFF;
  COLORREF colorBgSel = 0xFF0000;
  COLORREF colorHeaderBg = 0x5C5C5C;
  COLORREF colorHeaderText = 0xFFFFFF;
  COLORREF colorButtonBg = 0xFFFFFF;
  COLORREF colorButtonText = 0x000000;
};

// Skin section styles.inputforms: the text, time and date input forms.
struct InputFormColors {
  COLORREF colorBg = 0xFFFFFF;
  COLORREF colorItemBg = 0xFFFFFF;
  COLORREF colorItemText = 0x000000;
  COLORREF colorButtonBg = 0xFFFFFF;
  COLORREF colorButtonText = 0x000000;
};

struct SkinColors {
  ContextMenuColors contextMenu;
  DetailViewColors detailView;
  AddModifyFormColors addModifyForm;
  InputFormColors inputForms;
};
