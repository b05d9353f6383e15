#pragma once
// CMenuForm: the program's one pop-up menu. A narrow panel, centred, rises from the bottom edge
// with one row per choice of a CItemList; choosing a row (a tap, or Return on the selected row)
// ends it with IDOK, and GetChosenValue gives that row's value. It can only be left by choosing.

#include "forms/ItemList.h"
#include "forms/SlideForm.h"
#include "ui/ListCtrl.h"

enum class ChoiceInput { touch, keys };

class CMenuForm : public CSlideForm {
 public:
  // The value GetChosenValue gives until a row is chosen.
  static constexpr int kNothingChosen = -1;

  explicit CMenuForm(const FormContext& formContext);
  ~CMenuForm() override;

  // Before RunModal.
  void SetChoices(const CItemList& items);
  // Before RunModal: the row of this value starts selected, so the current choice is the one
  // under the finger and a Return keeps it; without one, or when no row has it, the first row.
  void SetSelectedValue(int value) { selectedValue = value; }
  int GetChosenValue() const { return chosenValue; }
  // How the row was chosen: with Return, or by touch.
  ChoiceInput GetChoiceInput() const { return choiceInput; }

  // ---- handlers (slots of CWindow) ----
  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  // Return chooses the selected row; Up and Down move the selection, wrapping around.
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  LRESULT OnInitDialog(HWND window) override;
  // Commands (the hardware keys' IDOK and IDCANCEL included) do not close the menu.
  void OnCommand(WORD id, WORD code, LPARAM lParam) override;
  LRESULT OnNotify(WPARAM wParam, NMHDR* header) override;

  // ---- slot 33 ----
  // Fills the list, selects the first row and rises to the menu's own line; fewer than three
  // choices appear there at once.
  void SlideIn() override;

  // The list of choices, for inspection.
  const CListCtrl& GetList() const { return list; }

 private:
  void Choose();

  CListCtrl list;
  CItemList choices;
  int chosenValue = kNothingChosen;
  int selectedValue = kNothingChosen;
  ChoiceInput choiceInput = ChoiceInput::touch;
};
