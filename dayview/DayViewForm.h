#pragma once
// CDayViewForm: the slide-in form that lists one day's appointments and tasks under a strip with
// the long date. A tap on an entry or below the entries opens a menu of actions; a stroke to
// the left closes the form. It owns a store session for its whole life. With more than one
// calendar in the store, each entry shows its calendar's colour as a bar at its left edge.
// After a delete, a row offering its undo stands in the deleted entry's place for 10 seconds.
// Down and Up select an entry, Return opens its menu.

#include <cstdint>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "forms/SlideForm.h"
#include "gfx/Surface.h"
#include "pim/PimSession.h"
#include "ui/ColorMarkList.h"
#include "ui/TextBox.h"

class CItemList;
enum class DayViewFollowUp;

class CRecordForm;

class CDayViewForm : public CSlideForm {
 public:
  explicit CDayViewForm(const FormContext& formContext);
  ~CDayViewForm() override;

  void OnPaint(HDC dc) override;
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  LRESULT OnInitDialog(HWND window) override;
  LRESULT OnNotify(WPARAM wParam, NMHDR* header) override;
  void SlideIn() override;

  // How long the undo of a delete is offered.
  static constexpr UINT kUndoOfferMs = 10000;

  // Rebuilds the list from the store: a header row and one entry per appointment, then a
  // header row and one entry with a check box per task; the undo row where it is offered.
  void Refill();
  // The entry menu for `row`, then its store operation and a refill.
  void ShowItemActions(int row);
  // The new-item menu for a tap below the entries.
  void ShowNewItemMenu();

  const CColorMarkList& GetList() const { return list; }
  const CTextBox& GetHeader() const { return header; }
  int32_t GetActionRow() const { return actionRow; }

  // The date shown; set by the opener before RunModal.
  Date date;

 private:
  // Runs the menu form over the day view; the chosen value.
  int32_t RunMenu(const CItemList& choices);
  void FollowUp(DayViewFollowUp next);
  // Opens the form of the entry's kind on its stored item; a refill when it was saved.
  void EditEntry(const CListItem& entry, EditScope scope);
  // Writes back what the last delete removed, and ends the offer.
  void Undo();
  // Offers the undo in the place of the entry of `row`.
  void OfferUndoOf(int row);
  void EndUndoOffer();
  enum class EntryKind { none, appointment, task };
  // Adds the undo row when the entries of its kind have reached its place, once per refill.
  void AddUndoRowAt(EntryKind kind, int index);
  // Runs a new appointment or task form for the day shown, over the day view; its result.
  INT_PTR RunRecordForm(CRecordForm& form);

  // What a row holds.
  struct RowItem {
    std::string collection;  // empty for headers
    bool recurring = false;
    EntryKind kind = EntryKind::none;
    int index = 0;  // among the entries of its kind
  };
  // Notes what `row` holds and, when the store has several calendars, gives it the bar of its
  // calendar's colour.
  void MarkCalendar(int row, const RowItem& item);

  CColorMarkList list;
  std::vector<CalendarRecord> calendars;   // as at the last refill
  bool calendarBars = false;               // two or more calendars shown: entries get their colour
  std::vector<RowItem> rowItems;  // what each row's item is
  CTextBox header;
  CSurface backBuffer;
  CPimSession session;
  uint32_t lastActionTime = 0;
  int32_t actionRow = -1;
  // Where the undo row stands: among the entries of a kind; index -1 while none is offered.
  EntryKind undoKind = EntryKind::none;
  int undoIndex = -1;
  bool undoPlaced = false;
};
