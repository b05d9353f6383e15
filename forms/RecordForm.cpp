/*
 * Lays out and drives a form whose rows edit one record, while derived classes supply the record,
 * its rows and the way it is stored. OnInitDialog builds the controls and, for a new record, fills
 * it and picks its calendar; SlideIn raises the form and then adds the rows. A chosen row goes
 * from OnRowChosen through Edit to EditRow or to the calendar step. Save writes through
 * editSession when there is one, otherwise through a fresh session, so a successful OpenStored
 * before the run is what turns the form into an editor.
 */
#include "forms/RecordForm.h"

#include "base/DateTime.h"
#include "forms/DateTimeText.h"
#include "forms/TextInputForm.h"
#include "forms/WriteFailureText.h"
#include "pim/PimSession.h"

namespace {

constexpr UINT kRowTextFormat = DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS;

// Before scaling.
constexpr int kHeaderHeight = 28;
constexpr int kHeaderFontHeight = 16;
constexpr int kListBottomSpace = 76;  // header, gap and buttons
constexpr int kStripWidth = 9;
constexpr int kRowHeight = 34;
constexpr int kListFontHeight = 18;
constexpr int kButtonInset = 2;
constexpr int kButtonBottom = 46;
constexpr int kButtonHeight = 44;
constexpr int kButtonFontHeight = 16;
constexpr int kIconX = 3;
constexpr int kIconY = 6;
// Scaled on both forms: the icons are drawn at twice their size on a high-resolution screen.
constexpr int kIconColumnWidth = 26;
constexpr int kSwatchSize = 16;

bool IsDefaultFor(const CalendarRecord& c, CalendarUse use) {
  return use == CalendarUse::appointments ? c.isDefaultCalendar : c.isDefaultTaskList;
}

// Only calendars that already hold the kind, or a synced calendar that holds nothing yet: an
// empty folder of no server may be anything (a task list of one that takes no appointments, a
// folder of another program's); the store's default for the use, which may still be empty, is
// always offered.
bool Takes(const CalendarRecord& c, CalendarUse use) {
  const bool empty = !c.holdsAppointments && !c.holdsTasks;
  return IsDefaultFor(c, use) || (use == CalendarUse::appointments ? c.holdsAppointments : c.holdsTasks) ||
         (use == CalendarUse::appointments && c.synced && empty);
}

void CreateButton(const FormContext& context, CButtonCtrl& button, HWND form, const char* caption, int x, int y,
                  int width, int height, int fontHeight, UINT commandId) {
  const AddModifyFormColors& colors = context.skin.addModifyForm;
  button.SetFontHeight(fontHeight);
  button.SetBackColor(colors.colorButtonBg);
  button.SetForeColor(colors.colorButtonText);
  button.Create(form, context.Translate(caption), x, y, width, height, commandId);
}

}  // namespace

std::vector<CalendarRecord> CalendarsFor(const std::vector<CalendarRecord>& all, CalendarUse use) {
  std::vector<CalendarRecord> offered;
  for (const CalendarRecord& c : all)
    if (c.writable && !c.hidden && Takes(c, use)) offered.push_back(c);
  return offered;
}

std::string StartCalendar(const std::vector<CalendarRecord>& offered, CalendarUse use) {
  for (const CalendarRecord& c : offered)
    if (IsDefaultFor(c, use)) return c.id;
  // A single calendar that is not the default is not named here: the empty id leaves the choice to
  // the store.
  return offered.size() > 1 ? offered.front().id : std::string();
}

std::string NextCalendar(const std::vector<CalendarRecord>& offered, const std::string& current) {
  if (offered.empty()) return current;
  // The remainder wraps the step: with three calendars and the current one at index 2, (2 + 1) % 3
  // leads back to index 0.
  for (size_t i = 0; i < offered.size(); ++i)
    if (offered[i].id == current) return offered[(i + 1) % offered.size()].id;
  return offered.front().id;
}

CRecordForm::CRecordForm(const FormContext& formContext, FormScaling formScaling, CalendarUse calendarUse)
    : CListForm(formContext), scaling(formScaling), use(calendarUse) {}

CRecordForm::~CRecordForm() = default;

int32_t CRecordForm::OpenStored(int32_t oid, EditScope scope) {
  auto session = std::make_unique<CPimSession>();
  // The item is read through a local session that becomes editSession only on success, so after a
  // failed read IsEditing is still false.
  if (!ReadStored(*session, oid, scope)) return 0;
  editSession = std::move(session);
  editOid = oid;
  editScope = scope;
  return 1;
}

int CRecordForm::Scaled(int n) const { return scaling == FormScaling::allLengths ? context.ScaleForScreen(n) : n; }

LRESULT CRecordForm::OnInitDialog(HWND dialog) {
  // The form takes its full size here, before the width and height that the whole layout is
  // computed from are read.
  PlaceBelowScreen();
  const int width = GetWidth();
  const int height = GetHeight();
  const AddModifyFormColors& colors = context.skin.addModifyForm;

  list.SetRowColors({colors.colorBg, colors.colorBg, colors.colorText, colors.colorTextSel, colors.colorBgSel});
  list.SetStripWidth(Scaled(kStripWidth));
  list.SetRowHeight(context.ScaleForScreen(kRowHeight));
  list.SetFont(Scaled(kListFontHeight), FW_SEMIBOLD, u"Tahoma");
  list.AddColumn(context.ScaleForScreen(kIconColumnWidth), u"");
  list.AddColumn(width - context.ScaleForScreen(kIconColumnWidth), u"");
  list.SetSelectOnRelease(1);
  list.Create(dialog, 0, Scaled(kHeaderHeight), width, height - Scaled(kListBottomSpace), ControlBorder::line,
              ListNotice::toParent);
  list.SetCheckBoxSize(list.GetRowHeight() / 2);

  // A stored item was already read by OpenStored; filling the record here would overwrite it.
  if (!editSession) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SYSTEMTIME start{};
    MakeSystemTime(start, date.year, date.month, date.day, now.wHour, now.wMinute, 0);
    FillRecord(start);
  }
  {
    // This session serves only to read the calendars and is gone at the end of the block, in both
    // modes.
    CPimSession session;
    calendars = CalendarsFor(session.QueryCalendars(), use);
  }
  // Needs the calendars queried just above. An edited item keeps the collection it was read with.
  if (!editSession) Collection() = StartCalendar(calendars, use);

  header.SetBackColor(colors.colorHeaderBg);
  header.SetForeColor(colors.colorHeaderText);
  header.SetAlignFlags(kCentredSingleLine);
  header.SetFontHeight(Scaled(kHeaderFontHeight));
  header.Create(dialog, 0, 0, width, Scaled(kHeaderHeight), ControlBorder::none);
  header.SetText(editSession ? context.Translate(EditHeaderKey()) : LongDateText(date));

  const int buttonTop = height - Scaled(kButtonBottom);
  const int buttonWidth = width / 2 - Scaled(2 * kButtonInset);
  CreateButton(context, okButton, dialog, "Ok", Scaled(kButtonInset), buttonTop, buttonWidth, Scaled(kButtonHeight),
               Scaled(kButtonFontHeight), kOkCommand);
  CreateButton(context, cancelButton, dialog, "Cancel", width / 2 + Scaled(kButtonInset), buttonTop, buttonWidth,
               Scaled(kButtonHeight), Scaled(kButtonFontHeight), kCancelCommand);

  backBuffer.BindToWindow(dialog, 0xFFFFFF);
  // Called last because it starts the timer that leads to SlideIn, which needs the finished list.
  return CListForm::OnInitDialog(dialog);
}

void CRecordForm::SlideIn() {
  // Slide returns only when the form has reached its line, so the rows are built after the
  // movement and do not slow it.
  Slide();
  Refresh();
}

void CRecordForm::Refresh() {
  list.Clear(Repaint::deferred);
  // Marks are set by row number, and the Calendar row may hold another colour or none this time;
  // AddCalendarRow sets its mark anew.
  list.ClearMarks();
  AddRows();
  // lastRow is -1 until a row is edited or SelectFirstRowAtStart sets it to 0.
  list.Select(lastRow, ListNotice::toParent);
  list.Redraw();
}

CListItem CRecordForm::MakeItem(int id, int icon, COLORREF background, const CWideString& text) const {
  CListItem item;
  item.SetTextFormat(kRowTextFormat);
  item.SetData(id);
  item.SetBackColor(background);
  item.SetText(1, text);
  item.SetIcon(icon, context.ScaleForScreen(kIconY), context.ScaleForScreen(kIconX));
  return item;
}

void CRecordForm::AddRow(int id, int icon, COLORREF background, const CWideString& text, HFONT font) {
  CListItem item = MakeItem(id, icon, background, text);
  item.SetFont(font);
  list.AddItem(item, Repaint::deferred);
}

void CRecordForm::AddCheckRow(int id, COLORREF background, const CWideString& text, bool checked) {
  // Icon 0 leaves column 0 free for the check box.
  CListItem item = MakeItem(id, 0, background, text);
  item.SetCheckBox(1);
  item.SetChecked(checked ? 1 : 0);
  list.AddItem(item, Repaint::deferred);
}

COLORREF CRecordForm::NextRowBackground() const {
  const AddModifyFormColors& colors = context.skin.addModifyForm;
  // The count is the index the next row will get, so this must be asked before the row is added.
  // Row 0 gets colorBg, row 1 colorBg2.
  return list.GetCount() % 2 == 0 ? colors.colorBg : colors.colorBg2;
}

void CRecordForm::AddCalendarRow() {
  if (calendars.size() < 2) return;
  const std::string& id = Collection();
  const CalendarRecord* found = FindCalendar(calendars, id);
  // An id that is not among the offered calendars is shown as the first of them; the record itself
  // is not changed here.
  const CalendarRecord* chosen = found ? found : &calendars.front();
  // Taken before AddRow, while the count still equals the index of the row about to be added; the
  // mark below needs that index.
  const int row = list.GetCount();
  CWideString text = context.Translate("addmodify.Calendar");
  text += u": ";
  text += chosen->name;
  AddRow(kCalendarRow, 0, NextRowBackground(), text);
  if (!chosen->hasColor) return;
  // The swatch stands where the other rows have their icon, outlined so that a colour near the
  // row's own still shows.
  const int side = context.ScaleForScreen(kSwatchSize);
  // Unscaled, a swatch of 16 in a column of 26 starts at (26 - 16) / 2 + 1 = 6.
  const int left = (context.ScaleForScreen(kIconColumnWidth) - side) / 2 + 1;
  const int top = (list.GetRowHeight() - side) / 2;
  list.SetMark(row, {RECT{left, top, left + side, top + side}, chosen->color, MarkOutline::drawn,
                     context.skin.addModifyForm.colorText});
}

INT_PTR CRecordForm::RunOver(CWindow& form) { return form.RunModal(kFormDialog, GetHandle()); }

void CRecordForm::EditText(CWideString& text, TextLines lines) {
  CTextInputForm form(context);
  form.SetText(text);
  form.SetLines(lines);
  // The caller's text was copied into the form's field by SetText and is replaced only on IDOK, so
  // cancelling keeps the old text.
  if (RunOver(form) == IDOK) text = form.GetText();
}

void CRecordForm::AddTextRow(int id, const char* labelKey, const CWideString& text) {
  CWideString shown = context.Translate(labelKey);
  if (text.GetLength() > 0) {
    shown += u": ";
    const int lineEnd = text.Find(u"\n");
    if (lineEnd < 0) {
      shown += text;
    } else {
      // Drops the carriage return of a CR LF line end: in "Lunch\r\nMenu" the line feed is at 6
      // and index 5 holds the return, so Left(5) gives "Lunch". The test for lineEnd > 0 keeps a
      // text that begins with a line feed from being read at index -1.
      shown += text.Left(lineEnd > 0 && text.GetText()[lineEnd - 1] == u'\r' ? lineEnd - 1 : lineEnd);
      shown += u" \u2026";
    }
  }
  AddRow(id, 0, NextRowBackground(), shown);
}

void CRecordForm::OnPaint(HDC) {
  backBuffer.BeginOffscreen(SurfaceStart::onLastPicture);
  backBuffer.Fill(context.skin.addModifyForm.colorBg);
  backBuffer.PresentToWindow();
}

void CRecordForm::Edit(int row) {
  // Remembered before the edit, so that a Refresh during or after it selects this row again.
  lastRow = row;
  const int id = list.GetItemData(row);
  if (id != kCalendarRow) {
    EditRow(id);
    return;
  }
  // The Calendar row opens no form: the choice moves on by one, and Refresh shows the new name and
  // colour.
  Collection() = NextCalendar(calendars, Collection());
  Refresh();
}

void CRecordForm::OnRowChosen(int row, ChoiceInput input) {
  if (input == ChoiceInput::touch) {
    const uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps to 0. A dropped tap does not
    // restart the wait: of taps at 1000, 1300 and 1501 ms, the first and the third are accepted.
    if (now - lastTapTime <= kTapThrottleMs) return;
    lastTapTime = now;
  }
  Edit(row);
}

void CRecordForm::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  BeforeKey();
  // Control counts if either the key's own lParam carries the flag or the key is down at this
  // moment.
  if (virtualKey == VK_RETURN && ((lParam & kKeyWithControl) || (GetAsyncKeyState(VK_CONTROL) & 0x8000))) {
    Save();  // the keyboard's Ok: Return alone opens the selected row
  } else {
    CListForm::OnKeyDown(virtualKey, lParam);
  }
}

void CRecordForm::OnCommand(WORD, WORD, LPARAM lParam) {
  const auto from = reinterpret_cast<HWND>(lParam);
  // Commands that carry no control handle are ignored, so only the form's two buttons act here.
  if (!from) return;
  if (from == okButton.GetHandle()) Save();
  if (from == cancelButton.GetHandle()) EndModal(IDCANCEL);
}

void CRecordForm::Save() {
  // Checked ahead of both ways of storing, so neither a new nor an edited record is written
  // without a subject.
  if (GetSubject().GetLength() == 0) {
    FlashSubjectRow();
    return;
  }
  if (editSession) {
    if (StoreEdit(*editSession)) {
      EndModal(IDOK);
      return;
    }
    ShowWriteFailure(GetHandle(), *context.language, editSession->LastWriteResult());
    // What the store holds now, which the next Ok is compared against; an item another program
    // removed leaves the form as it was, and its next Ok is refused in turn.
    ReadStored(*editSession, editOid, editScope);
    Refresh();
    return;
  }
  // A new session is made for each attempt. After a refusal the entered record is untouched, and
  // Ok can be pressed again.
  CPimSession session;
  if (Store(session)) {
    EndModal(IDOK);
    return;
  }
  ShowWriteFailure(GetHandle(), *context.language, session.LastWriteResult());
}

// Relies on the derived form adding its subject row first, as row 0.
void CRecordForm::ShowSubjectRow(bool selected) {
  if (selected)
    list.Select(0, ListNotice::silent);
  else
    list.ClearSelection();
  // Paints at once: the flashing sleeps between its steps without handling messages, so a pending
  // repaint would not show in time.
  UpdateWindow(list.GetHandle());
}

// The subject row blinks on, off, on, off, on, 100 ms apart, and stays selected.
void CRecordForm::FlashSubjectRow() {
  ShowSubjectRow(true);
  // Four steps of 100 ms hold up the form's thread for about 400 ms.
  for (bool on : {false, true, false, true}) {
    Sleep(kFlashStepMs);
    ShowSubjectRow(on);
  }
}
