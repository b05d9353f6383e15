#pragma once
// CListForm: a slide-in form made of a list of rows, as the menu and the record forms are. Up and
// Down move the list's selection, Return or a tap on a row chooses the selected row; the form
// paints its whole area itself, so no background is erased under it.

#include "forms/SlideForm.h"
#include "ui/ListCtrl.h"

// How a row was chosen: with Return, or by touch.
enum class ChoiceInput { touch, keys };

class CListForm : public CSlideForm {
 public:
  explicit CListForm(const FormContext& formContext);
  ~CListForm() override;

  // ---- handlers (slots of CWindow) ----
  LRESULT OnEraseBkgnd(HDC dc) override;
  // Return chooses the selected row; Up and Down move the selection, wrapping around; other keys
  // go to CSlideForm (Escape cancels).
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  // A tap on a row of the list chooses it.
  LRESULT OnNotify(WPARAM wParam, NMHDR* header) override;

 protected:
  // The form's list of rows.
  virtual CListCtrl& Rows() = 0;
  // Row `row` (selected, never negative) was chosen.
  virtual void OnRowChosen(int row, ChoiceInput input) = 0;

 private:
  void ChooseSelected(ChoiceInput input);
};
