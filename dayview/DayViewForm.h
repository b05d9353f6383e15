#pragma once
// CDayViewForm: the slide-in form that lists one day's appointments and tasks under a strip with
// the long date. A tap on an entry or below the entries opens a menu of actions; a stroke to
// the left closes the form. It owns a store session for its whole life. With more than one
// calendar in the store, each entry shows its calendar's colour as a bar at its left edge.

#include <cstdint>
#include <string>
#include <vector>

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
  CDayViewForm();
  ~CDayViewForm() override;

  void OnPaint(HDC dc) override;
  void OnKeyDown(WPARAM virtualKey, LPARAM lParam) override;
  LRESULT OnInitDialog(HWND window) override;
  LRESULT OnNotify(WPARAM wParam, NMHDR* header) override;
  void SlideIn() override;

  // Rebuilds the list from the store: a header row and one entry per appointment, then a
  // header row and one entry with a check box per task.
  void Refill();
  // The entry menu for `row`, then its store operation and a refill.
  void ShowItemActions(int row);
  // The new-item menu for a tap below the entries.
  void ShowNewItemMenu();

  const CColorMarkList& GetList() const { return list; }
  const CTextBox& GetHeader() const { return header; }
  int32_t GetActionRow() const { return actionRow; }

  // The date shown; set by the opener before RunModal.
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;

 private:
  // Runs the menu form over the day view; the chosen value.
  int32_t RunMenu(const CItemList& choices);
  void FollowUp(DayViewFollowUp next);
  // Runs a new appointment or task form for the day shown, over the day view; its result.
  INT_PTR RunRecordForm(CRecordForm& form);

  // Notes that `row` holds an item of the collection `id` and, when the store has several
  // calendars, gives it the bar of that calendar's colour.
  void MarkCalendar(int row, const std::string& id);

  CColorMarkList list;
  std::vector<CalendarRecord> calendars;   // as at the last refill
  std::vector<std::string> rowCollections;  // each row's collection id; empty for headers
  CTextBox header;
  CSurface backBuffer;
  CPimSession session;
  uint32_t lastActionTime = 0;
  int32_t actionRow = -1;
};
