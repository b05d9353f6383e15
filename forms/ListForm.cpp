/*
 * Routes Return and a list's activation notice to one handler, OnRowChosen, telling it whether
 * keys or touch made the choice.
 */
#include "forms/ListForm.h"

CListForm::CListForm(const FormContext& formContext) : CSlideForm(formContext) {}

CListForm::~CListForm() = default;

LRESULT CListForm::OnEraseBkgnd(HDC) { return 1; }

void CListForm::ChooseSelected(ChoiceInput input) {
  const int selected = Rows().GetSelection();
  // A negative selection means no row is selected, and nothing is chosen.
  if (selected >= 0) OnRowChosen(selected, input);
}

void CListForm::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  if (virtualKey == VK_RETURN) {
    ChooseSelected(ChoiceInput::keys);
  } else if (!Rows().TakeArrowKey(virtualKey)) {
    CSlideForm::OnKeyDown(virtualKey, lParam);
  }
}

LRESULT CListForm::OnNotify(WPARAM wParam, NMHDR* header) {
  // Notices from other controls, or with other codes, go on to the base class.
  if (header && header->hwndFrom == Rows().GetHandle() && header->code == LCN_ACTIVATE) {
    ChooseSelected(ChoiceInput::touch);
    return 0;
  }
  return CSlideForm::OnNotify(wParam, header);
}
