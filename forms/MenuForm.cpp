/*
 * Shows a list of choices in a modal panel and keeps the picked row's value and the way it was
 * picked. SetChoices must come before the form runs, because OnInitDialog sizes the panel and its
 * rows from the number of choices. SlideIn later fills the list and raises the panel, and
 * OnRowChosen ends the form.
 */
#include "forms/MenuForm.h"

#include "gfx/Surface.h"

#include <algorithm>

namespace {

constexpr int kBaseRowHeight = 34;  // per choice, before scaling
constexpr int kBaseFontHeight = 18;
constexpr int kLeastChoicesToSlide = 3;

}  // namespace

CMenuForm::CMenuForm(const FormContext& formContext) : CListForm(formContext) {}

CMenuForm::~CMenuForm() = default;

void CMenuForm::SetChoices(const CItemList& items) {
  choices.Clear();
  choices.Append(items);
}

LRESULT CMenuForm::OnInitDialog(HWND dialog) {
  const int count = choices.GetCount();
  // Without a row there is nothing to choose and no way out; the row height would divide by 0.
  if (count == 0) {
    // This return comes before the base class starts the slide timer, so SlideIn is not scheduled
    // for an empty menu.
    EndModal(IDCANCEL);
    return 1;
  }
  const int screenWidth = GetDeviceCaps(nullptr, HORZRES);
  const int screenHeight = GetDeviceCaps(nullptr, VERTRES);
  const int width = static_cast<int>(screenWidth / 1.5);
  // More rows than the screen below the task bar holds scroll in the list.
  const int roomRows = (screenHeight - context.taskBarHeight) / context.ScaleForScreen(kBaseRowHeight);
  // At least one row is kept even when the screen has no room for one, since rows is a divisor
  // below.
  const int rows = std::max(1, std::min(count, roomRows));
  const int height = rows * context.ScaleForScreen(kBaseRowHeight);
  MoveWindow(dialog, screenWidth / 2 - width / 2, screenHeight, width, height, TRUE);

  const ContextMenuColors& colors = context.skin.contextMenu;
  list.SetRowColors({colors.colorBorder, colors.colorBg, colors.colorText, colors.colorTextSelected,
                     colors.colorSelectionMark});
  list.SetFrames(1, 0);
  // The 2 is the border of 1 above and below the list. Unscaled, three rows give a height of 102
  // and rows of (102 - 2) / 3 = 33.
  const int rowHeight = (height - context.ScaleForScreen(2)) / rows;
  list.SetRowHeight(rowHeight);
  const int fontHeight = rowHeight - 4 <= kBaseFontHeight ? rowHeight - 4 : kBaseFontHeight;
  list.SetFont(context.ScaleForScreen(fontHeight), FW_BOLD, u"Tahoma");
  list.AddColumn(width - context.ScaleForScreen(2), u"Action");
  list.Create(dialog, context.ScaleForScreen(1), context.ScaleForScreen(1), width - context.ScaleForScreen(2),
              height - context.ScaleForScreen(2), ControlBorder::line, ListNotice::toParent);
  return CListForm::OnInitDialog(dialog);
}

void CMenuForm::SlideIn() {
  list.Clear(Repaint::now);
  for (int i = 0; i < choices.GetCount(); ++i) {
    CListItem item;
    item.SetText(0, choices.GetText(i));
    // The value travels as item data, so OnRowChosen can read it back from the row alone.
    item.SetData(choices.GetValue(i));
    list.AddItem(item, Repaint::deferred);
  }
  // Since -1 means no preset, a choice whose own value is -1 cannot be preselected.
  const int preset = selectedValue == kNothingChosen ? -1 : choices.IndexOf(selectedValue);
  list.Select(std::max(preset, 0), ListNotice::toParent);
  // The panel's lower edge stays below the screen's bottom edge.
  const int target = GetDeviceCaps(nullptr, VERTRES) + context.ScaleForScreen(2) - list.GetHeight();
  SlideTo(target, choices.GetCount() < kLeastChoicesToSlide ? SlideMotion::immediate : SlideMotion::animated);
}

void CMenuForm::OnPaint(HDC dc) {
  CSurface surface;
  surface.BindToDC(GetHandle(), dc, 0xFFFFFF);
  surface.BeginDraw(SurfaceStart::onLastPicture);
  surface.Fill(context.skin.contextMenu.colorBorder);
  surface.Present();
}

void CMenuForm::OnRowChosen(int row, ChoiceInput input) {
  choiceInput = input;
  chosenValue = list.GetItemData(row);
  EndModal(IDOK);
}

void CMenuForm::OnCommand(WORD, WORD, LPARAM) {}
