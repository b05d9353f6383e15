#pragma once
// CMenuForm: the program's one pop-up menu. A narrow panel, centred, rises from the bottom edge
// with one row per choice of a CItemList; choosing a row (a tap, or Return on the selected row)
// ends it with IDOK, and GetChosenValue gives that row's value. It can only be left by choosing.

#include "forms/ItemList.h"
#include "forms/ListForm.h"
#include "ui/ListCtrl.h"

class CMenuForm : public CListForm {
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
  // The border colour around the list.
  void OnPaint(HDC dc) override;
  LRESULT OnInitDialog(HWND window) override;
  // Commands (the hardware keys' IDOK and IDCANCEL included) do not close the menu.
  void OnCommand(WORD id, WORD code, LPARAM lParam) override;

  // ---- slot 33 ----
  // Fills the list, selects the first row and rises to the menu's own line; fewer than three
  // choices appear there at once.
  void SlideIn() override;

  // The list of choices, for inspection.
  const CListCtrl& GetList() const { return list; }

 protected:
  CListCtrl& Rows() override { return list; }
  // Ends the menu with IDOK and the row's value.
  void OnRowChosen(int row, ChoiceInput input) override;

 private:
  CListCtrl list;
  CItemList choices;
  int chosenValue = kNothingChosen;
  int selectedValue = kNothingChosen;
  ChoiceInput choiceInput = ChoiceInput::touch;
};
