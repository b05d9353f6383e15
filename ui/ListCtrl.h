#pragma once
// CListCtrl ("LISTCTRLWND"): the finger-operated list of equal-height rows that the day view,
// the editing forms and the menu form are built around. Rows are scrolled by dragging or by
// holding the scroll strip at the right edge; everything the user does reaches the parent as
// WM_NOTIFY with the LCN_ codes of ui/Messages.h. A press that moves up or down further than a quarter of a
// row is a drag: its release activates nothing.

#include <vector>

#include "base/WideString.h"
#include "gfx/OwnedObject.h"
#include "platform/win32.h"
#include "ui/Messages.h"
#include "ui/Window.h"

// One row. Callers fill one object and hand it to AddItem, which keeps a copy.
class CListItem {
 public:
  static constexpr int kColumns = 5;

  CListItem() = default;
  CListItem(const CListItem&) = default;
  CListItem& operator=(const CListItem&) = default;
  virtual ~CListItem() = default;

  void SetText(int column, const CWideString& value);
  void SetText(int column, LPCWSTR value);
  void SetMarkup() { markup = 1; }
  void SetData(int value) { data = value; }
  void SetTag(const CWideString& value) { tag = value; }
  void SetSelectable(int flag) { selectable = flag; }
  void SetBackColor(COLORREF color);
  void SetTextColor(COLORREF color);
  void SetTextFormat(UINT flags);
  void SetIcon(int id, int offsetY, int offsetX);
  void SetCheckBox(int flag) { hasCheckBox = flag; }
  void SetChecked(int flag) { checked = flag; }
  // The row's texts in their own font (the caller keeps it alive); null: the list's font.
  void SetFont(HFONT rowFont) { font = rowFont; }

  const CWideString& GetTag() const { return tag; }
  int GetData() const { return data; }
  int IsChecked() const { return checked; }

  int markup = 0;
  CWideString texts[kColumns];
  int data = 0;
  CWideString tag;
  int selectable = 1;
  UINT textFormat = 0;
  int hasTextFormat = 0;
  COLORREF backColor = 0;
  int hasBackColor = 0;
  COLORREF textColor = 0;
  int hasTextColor = 0;
  int iconId = 0;
  int iconOffsetY = 0;
  int iconOffsetX = 0;
  int checked = 0;
  int hasCheckBox = 0;
  HFONT font = nullptr;
};

// The list's colour slots.
enum class ListColor {
  background,
  border,
  text,
  selectedText,
  selectionMark,
  title,
  thumb,
  track,
  arrowActive,
  arrowInactive,
  checkMark,
};

// The colours of a list's rows, which every form sets together.
struct ListRowColors {
  COLORREF border;
  COLORREF background;
  COLORREF text;
  COLORREF selectedText;
  COLORREF selectionMark;
};

// Whether the list tells its parent (WM_NOTIFY) of what it does.
enum class ListNotice { silent, toParent };

class CListCtrl : public CWindow {
 public:
  static constexpr int kColorSlots = static_cast<int>(ListColor::checkMark) + 1;

  CListCtrl();
  ~CListCtrl() override;

  // Set-up, before Create unless noted.
  void SetColor(COLORREF color, ListColor slot);  // also on a live window (repaints)
  void SetRowColors(const ListRowColors& rows);
  COLORREF GetColor(ListColor slot) const;
  void SetStripWidth(int pixels) { stripWidth = pixels; }
  void SetSelectOnRelease(int flag) { selectOnRelease = flag; }
  void SetFrames(int frames, int radius);
  void SetRowHeight(int pixels);
  void SetFont(int height, int weight, LPCWSTR face);
  void AddColumn(int width, const CWideString& title);
  // `notices` toParent: every user action reaches the parent; silent: none does.
  HWND Create(HWND parent, int x, int y, int width, int height, ControlBorder border, ListNotice notices);
  void SetCheckBoxSize(int pixels) { checkBoxSize = pixels; }
  int GetRowHeight() const { return rowHeight; }

  // Rows.
  // Also cancels a press in progress: its release activates nothing.
  void Clear(Repaint repaint);
  int AddItem(const CListItem& item, Repaint repaint);
  bool GetItem(int index, CListItem& out) const;
  int GetItemData(int index) const;
  int GetCount() const { return static_cast<int>(items.size()); }
  int GetSelection() const { return items.empty() ? -1 : selected; }
  // A row that cannot be selected passes the selection on to its neighbour, which the parent is
  // told of however `notice` says.
  bool Select(int index, ListNotice notice);
  // Selects the nearest selectable row in the direction of `step` (1 or -1), wrapping at either
  // end; without a selection, Down starts at the first row and Up at the last. Notifies the
  // parent; false when no other row can be selected.
  bool SelectWrapped(int step);
  // The arrow keys of a form over the list: Up and Down as SelectWrapped, Left and Right nothing.
  // False for any other key, which stays the caller's.
  bool TakeArrowKey(WPARAM virtualKey);
  void ClearSelection();
  // Moves the first shown row by `rows`, kept within the list.
  void Scroll(int rows);

  int GetFirstVisible() const { return firstVisible; }
  int GetVisibleRows() const { return visibleRows; }

  LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam) override;
  void OnPaint(HDC dc) override;
  LRESULT OnEraseBkgnd(HDC dc) override;
  LRESULT OnButtonDown(int button, int x, int y, WPARAM keys) override;
  void OnMouseMove(int x, int y, WPARAM keys) override;
  LRESULT OnButtonUp(int button, int x, int y, WPARAM keys) override;
  void OnTimer(UINT_PTR id) override;

 private:
  int HitTest(int y) const;
  void Notify(UINT code);
  void Press(int x, int y);
  // A press held on the scroll strip: a row towards the pressed half, and again while held.
  void StepFromStrip();
  void CancelPress();
  bool StripShown() const;
  int RowsShown() const;
  void PaintRow(HDC dc, int row, int strip) const;
  void PaintStrip(HDC dc, int strip) const;

  std::vector<CListItem> items;
  std::vector<int> columnWidths;
  std::vector<CWideString> columnTitles;
  int selected = -1;
  int firstVisible = 0;
  int rowHeight = 16;
  int visibleRows = 0;
  int stripWidth = 18;
  COwnedFont font;
  NMHDR notifyHeader{};
  int checkBoxSize = -1;
  int notifyParent = 1;
  COLORREF colors[kColorSlots];
  int drawBorder = 1;
  int drawFrames = 0;
  int cornerRadius = 0;
  int selectOnRelease = 0;
  int clientWidth = 0;
  int clientHeight = 0;
  POINT pressPoint{-1, -1};
  POINT lastPoint{-1, -1};  // where the drag last scrolled or swiped
  bool dragging = false;    // the press moved too far to be a tap: its release activates nothing
  int pressedIndex = -1;
  bool pressInProgress = false;  // between this list's own press and its release
};
