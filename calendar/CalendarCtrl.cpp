// CCalendarCtrl: construction, settings, navigation, items, creation and the rendered
// background pictures. Painting is in CalendarCtrlPaint.cpp, touch in CalendarCtrlTouch.cpp.

#include "calendar/CalendarCtrl.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/DateTime.h"
#include "calendar/CalendarPalette.h"
#include "gfx/DrawHelpers.h"
#include "gfx/Image.h"
#include "gfx/MemoryDC.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"
#include "gfx/Surface.h"
#include "platform/locale/locale.h"

namespace {

static_assert(std::size(kDefaultCalendarColors) == CCalendarCtrl::kColorCount);

constexpr UINT kClassStyle = 128;

// The locale's first day of the week, 0 = Monday ... 6 = Sunday; 0 when it cannot be read.
int ReadFirstDayOfWeek() {
  WCHAR text[16] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, text, 16) == 0) return 0;
  int value = 0;
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9'; ++p) value = value * 10 + (*p - u'0');
  return value;
}

// The last day an appointment takes time of. A timed one that ends at midnight ends with the
// day before: 22:00 to 00:00 covers nothing of the next day, as the day view lists it.
Date LastCoveredDay(const AppointmentRecord& a) {
  const Date last = Date::Of(a.end);
  const SYSTEMTIME& e = a.end;
  const bool atMidnight = e.wHour == 0 && e.wMinute == 0 && e.wSecond == 0 && e.wMilliseconds == 0;
  if (!a.allDay && atMidnight && Date::Of(a.start) < last) return last.AddDays(-1);
  return last;
}

// Whether an appointment over several days takes time of the date: its noon, or the date is
// its first or last day. One within a day covers nothing but is marked as starting.
bool SeveralDaysCover(const AppointmentRecord& a, const Date& date) {
  const Date first = Date::Of(a.start);
  const Date last = LastCoveredDay(a);
  if (first == last) return false;
  const CDateTime noon(date.year, date.month, date.day, 12, 0, 0, 0, 0, 0);
  return ((noon >= CDateTime(a.start) || first == date) && noon <= CDateTime(a.end)) || last == date;
}

}  // namespace

CCalendarCtrl::CCalendarCtrl() : CCalendarCtrl(CPimSession()) {}

CCalendarCtrl::CCalendarCtrl(CPimSession&& session) : pimSession(std::move(session)) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  selectedDay = todayDay = now.wDay;
  month = todayMonth = now.wMonth;
  year = todayYear = now.wYear;
  std::copy(std::begin(kDefaultCalendarColors), std::end(kDefaultCalendarColors), colors);
  for (int i = 0; i < 12; ++i) {
    CWideString name;
    GetMonthName(i, name);
    lstrcpynW(monthNames[i], name.GetText(), 32);
  }
  for (int i = 0; i < 7; ++i) dayNames[i] = GetShortDayName(i);
}

CCalendarCtrl::~CCalendarCtrl() {
  delete surface;
  surface = nullptr;
}

bool CCalendarCtrl::Create(HWND parent, int x, int y, int width, int height) {
  return CWindow::Create(parent, u"CALENDARWND", WS_CHILD | WS_VISIBLE, nullptr, x, y, width, height, nullptr,
                         kClassStyle) != nullptr;
}

// ---- settings ----

void CCalendarCtrl::SetColors(const COLORREF source[kColorCount]) { std::copy(source, source + kColorCount, colors); }

void CCalendarCtrl::GetColors(COLORREF target[kColorCount]) const { std::copy(colors, colors + kColorCount, target); }

void CCalendarCtrl::SetColor(int slot, COLORREF color, Repaint repaint) {
  if (slot < 0 || slot >= kColorCount) return;
  colors[slot] = color;
  if (repaint == Repaint::now) RedrawIfCreated();
}

void CCalendarCtrl::SetBackgroundImages(const CWideString& portraitPath, const CWideString& landscapePath,
                                        int opacity) {
  DeletePictures();
  backgroundImagePath = portraitPath;
  backgroundImageLandscapePath = landscapePath;
  backgroundOpacity = opacity;
}

void CCalendarCtrl::RedrawIfCreated() {
  if (GetHandle() && IsWindow(GetHandle())) Redraw();
}

// ---- date and navigation ----

void CCalendarCtrl::SetDate(const Date& date) {
  // A month outside 1-12 would index past the month names: it counts as no date.
  if (date.year != 0 && date.month >= 1 && date.month <= 12 && date.day != 0) {
    year = date.year;
    month = date.month;
    selectedDay = date.day;
  } else {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    year = now.wYear;
    month = now.wMonth;
    selectedDay = now.wDay;
  }
  RedrawIfCreated();
}

void CCalendarCtrl::SetDay(int day, Repaint repaint) {
  selectedDay = day;
  if (repaint == Repaint::now) RedrawIfCreated();
}

void CCalendarCtrl::NextMonth(Repaint repaint) {
  if (++month > 12) {
    month = 1;
    ++year;
  }
  if (repaint == Repaint::now) RedrawIfCreated();
}

void CCalendarCtrl::PreviousMonth(Repaint repaint) {
  if (--month < 1) {
    month = 12;
    --year;
  }
  if (repaint == Repaint::now) RedrawIfCreated();
}

namespace {
constexpr int kWheelNotch = 120;
}  // namespace

void CCalendarCtrl::MoveMonths(int months) {
  const long long index = static_cast<long long>(year) * 12 + (month - 1) + months;
  const int newYear = static_cast<int>(index / 12);
  const int newMonth = static_cast<int>(index % 12) + 1;
  SetDate({newYear, newMonth, std::min(selectedDay, DaysInMonth(newMonth, newYear))});
}

LRESULT CCalendarCtrl::OnMouseWheel(WORD keyFlags, short delta, int, int) {
  // WHEEL_DELTA is one notch; a touchpad may send parts of one, which count once summed.
  wheelRest += delta;
  const int notches = wheelRest / kWheelNotch;
  wheelRest -= notches * kWheelNotch;
  if (notches != 0) MoveMonths(-notches * ((keyFlags & MK_SHIFT) ? 12 : 1));
  return 0;
}

void CCalendarCtrl::NextDay(Repaint repaint) {
  int day = selectedDay + 1;
  if (day > DaysInMonth(month, year)) {
    day = 1;
    NextMonth(Repaint::deferred);
  }
  SetDay(day, repaint);
}

void CCalendarCtrl::PreviousDay(Repaint repaint) {
  int day = selectedDay - 1;
  if (day < 1) {
    PreviousMonth(Repaint::deferred);
    day = DaysInMonth(month, year);
  }
  SetDay(day, repaint);
}

void CCalendarCtrl::NextWeek() {
  for (int i = 0; i < 7; ++i) NextDay(Repaint::deferred);
  RedrawIfCreated();
}

void CCalendarCtrl::PreviousWeek() {
  for (int i = 0; i < 7; ++i) PreviousDay(Repaint::deferred);
  RedrawIfCreated();
}

// ---- items ----

void CCalendarCtrl::UseSession(CPimSession&& session) {
  pimSession = std::move(session);
  ReloadItems();
}

void CCalendarCtrl::ReloadItems() {
  if (!itemIndicators) return;
  ReadMonthItems(pimSession, year, month, appointments, tasks,
                 subjectFont ? RecordText::withSubjects : RecordText::datesOnly);
  itemsYear = year;
  itemsMonth = month;
}

void CCalendarCtrl::ReadMonthItems(CPimSession& session, int year, int month, AppointmentList& appointments,
                                   TaskList& tasks, RecordText text) {
  const int last = DaysInMonth(month, year);
  session.QueryAppointments({year, month, 1}, {year, month, last}, appointments, text);
  session.QueryTasks({year, month, 1}, {year, month, last}, tasks, text);
}

void CCalendarCtrl::AdoptMonthItems(int y, int m, AppointmentList&& adoptedAppointments, TaskList&& adoptedTasks) {
  if (!itemIndicators) return;
  appointments = std::move(adoptedAppointments);
  tasks = std::move(adoptedTasks);
  itemsYear = y;
  itemsMonth = m;
}

bool CCalendarCtrl::HasAppointmentStarting(const Date& date) const {
  for (int i = 0; i < appointments.GetCount(); ++i) {
    if (Date::Of(appointments[i].start) == date) return true;
  }
  return false;
}

bool CCalendarCtrl::HasAppointmentOn(const Date& date) {
  AppointmentList onDay;
  return pimSession.QueryAppointmentsCovering(date, date, onDay, RecordText::datesOnly) > 0;
}

bool CCalendarCtrl::HasTask(const Date& date) const {
  for (int i = 0; i < tasks.GetCount(); ++i) {
    if (Date::Of(tasks[i].start) == date) return true;
  }
  return false;
}

bool CCalendarCtrl::CoversDay(const AppointmentRecord& a, int day) const {
  const Date shown{year, month, day};
  return Date::Of(a.start) == shown || SeveralDaysCover(a, shown);
}

std::vector<CWideString> CCalendarCtrl::SubjectsOfDay(int day) const {
  std::vector<CWideString> subjects;
  for (int i = 0; i < appointments.GetCount(); ++i)
    if (CoversDay(appointments[i], day)) subjects.push_back(appointments[i].subject);
  for (int i = 0; i < tasks.GetCount(); ++i)
    if (Date::Of(tasks[i].start) == Date{year, month, day}) subjects.push_back(tasks[i].subject);
  return subjects;
}

int CCalendarCtrl::GetAppointmentMark(const Date& date, int* endsHere) const {
  bool starts = false;
  bool covers = false;
  bool ends = false;
  for (int i = 0; i < appointments.GetCount() && !(starts && covers); ++i) {
    const AppointmentRecord& a = appointments[i];
    const Date last = LastCoveredDay(a);
    if (Date::Of(a.start) == date) starts = true;
    if (SeveralDaysCover(a, date)) covers = true;
    if (endsHere && last == date && Date::Of(a.start) != last) ends = true;
  }
  if (endsHere) *endsHere = ends ? 1 : 0;
  if (starts && covers) return 3;
  if (covers) return 2;
  return starts ? 1 : 0;
}

// ---- creation and layout ----

LRESULT CCalendarCtrl::OnCreate(HWND window, WPARAM wParam, LPARAM lParam) {
  MakeFonts();
  firstDayOfWeek = ReadFirstDayOfWeek();
  // The grid is Sunday-first for every value but 0, so the names follow it: any locale that
  // does not start on Monday reads Sunday ... Saturday, matching the columns.
  if (firstDayOfWeek > 0) {
    CWideString rotated[7];
    for (int i = 0; i < 7; ++i) rotated[i] = dayNames[(i + 6) % 7];
    for (int i = 0; i < 7; ++i) dayNames[i] = rotated[i];
  }
  RecreateSurface();
  RenderPictures();
  return CWindow::OnCreate(window, wParam, lParam);
}

namespace {

// Room kept free on either side of a text in its column, so that neighbours read apart: a
// tenth of the column, rounded up.
int ColumnTextMargin(int columnWidth) { return (columnWidth + 9) / 10; }
// The year/month bar's texts keep this many pixels from the middle and the edges.
constexpr int kBarTextMargin = 2;
// Below this the digits stop being legible; a text that does not fit even so is left to clip.
constexpr int kSmallestTextHeight = 8;

// Width of the widest of `texts` in `font`, measured on a memory DC (a window DC would present
// the screen when released).
int WidestText(HFONT font, const CWideString* texts, int count) {
  CMemoryDC measure(nullptr, 0, 0);
  if (!measure.Get()) return 0;
  CSelectScope selected(measure, font);
  int widest = 0;
  for (int i = 0; i < count; ++i) {
    SIZE size{};
    if (GetTextExtentPoint32W(measure, texts[i].GetText(), texts[i].GetLength(), &size))
      widest = std::max(widest, static_cast<int>(size.cx));
  }
  return widest;
}

// A font of `description`, lowered from its height until the widest of `texts` fits `room`
// pixels, never below kSmallestTextHeight; `description` is left at the height made. A font
// whose texts fit keeps its height.
HFONT MakeFittingFont(LOGFONTW& description, const CWideString* texts, int count, int room) {
  COwnedFont font(CreateFontIndirectW(&description));
  // The measured width is not quite proportional to the height, so a few rounds may be needed.
  for (int round = 0; round < 8 && font && description.lfHeight > kSmallestTextHeight; ++round) {
    const int widest = WidestText(font, texts, count);
    if (widest <= room) break;
    const int scaled = static_cast<int>(static_cast<long long>(description.lfHeight) * room / widest);
    description.lfHeight = std::max(kSmallestTextHeight, std::min(scaled, description.lfHeight - 1));
    font.Reset(CreateFontIndirectW(&description));
  }
  return font.Release();
}

}  // namespace

void CCalendarCtrl::MakeFonts() {
  const int base = std::min(GetHeight() / 9, GetWidth() / 7);
  LOGFONTW font;
  std::memset(&font, 0, sizeof font);
  const int specifiedHeight = std::max(base - 10, 11);
  font.lfHeight = specifiedHeight;
  font.lfWeight = 600;
  lstrcpynW(font.lfFaceName, u"Tahoma", LF_FACESIZE);
  // The height above is an upper bound: a face wider than the handheld's would let two-digit
  // numbers and the weekday names run into their neighbours, so those fonts shrink to fit.
  const int column = MakeMonthGeometry(GetWidth(), GetHeight(), 0, 31).columnWidth;
  const int room = column - 2 * ColumnTextMargin(column);
  CWideString numbers[22];
  for (int day = 10; day <= 31; ++day) {
    WCHAR text[4];
    wsprintfW(text, u"%i", day);
    numbers[day - 10] = text;
  }
  dayFont.Reset(MakeFittingFont(font, numbers, 22, room));
  // The names start from the numbers' height: the bar should never show larger text.
  dayNameFont.Reset(MakeFittingFont(font, dayNames, 7, room));
  // The year/month bar gives the month's name half the width; the year takes the same font.
  LOGFONTW barFont = font;
  barFont.lfHeight = specifiedHeight;
  CWideString months[12];
  for (int i = 0; i < 12; ++i) months[i] = monthNames[i];
  const int half = RoundHalfEven(static_cast<double>(GetWidth()) / 2.0) - 2 * kBarTextMargin;
  monthBarFont.Reset(MakeFittingFont(barFont, months, 12, half));
  font.lfHeight = layoutScale.ScaleForScreen(10);
  font.lfWeight = 100;
  weekNumberFont.Reset(CreateFontIndirectW(&font));
  MakeSubjectFonts();
}

namespace {
// A subject line's text, from the row's height within these bounds; a column must hold this
// many of its heights (about ten characters) for the cells to show subjects.
constexpr int kSmallestSubjectText = 13;
constexpr int kLargestSubjectText = 20;
constexpr int kSubjectColumnInTextHeights = 10;
}  // namespace

void CCalendarCtrl::MakeSubjectFonts() {
  if (!showSubjects || !itemIndicators) return;
  const MonthGeometry g = MakeMonthGeometry(GetWidth(), GetHeight(), 0, 31);
  const int text = std::clamp(g.rowHeight / 6, kSmallestSubjectText, kLargestSubjectText);
  const int line = text + text / 4;
  const int numberLine = line + text / 2;
  if (g.columnWidth < kSubjectColumnInTextHeights * text || g.rowHeight < numberLine + 2 * line) return;
  LOGFONTW font{};
  lstrcpynW(font.lfFaceName, u"Tahoma", LF_FACESIZE);
  font.lfHeight = text;
  font.lfWeight = FW_NORMAL;
  subjectFont.Reset(CreateFontIndirectW(&font));
  font.lfHeight = numberLine - 2;
  font.lfWeight = 600;
  subjectNumberFont.Reset(CreateFontIndirectW(&font));
  subjectLine = line;
  subjectNumberLine = numberLine;
  itemsMonth = -1;  // items read ahead carry dates only: read them again with their subjects
}

void CCalendarCtrl::DeleteFonts() {
  for (COwnedFont* font : {&dayFont, &dayNameFont, &monthBarFont, &weekNumberFont, &subjectFont, &subjectNumberFont}) {
    font->Reset();
  }
}

void CCalendarCtrl::DeletePictures() {
  portraitBackground.Reset();
  landscapeBackground.Reset();
}

void CCalendarCtrl::RecreateSurface() {
  // A surface made again (a turn of the screen) reads the month's items at its first paint;
  // the first surface keeps what was handed in before the window was made.
  if (surface) itemsMonth = itemsYear = -1;
  delete surface;
  surface = new CSurface();
  surface->BindToWindow(GetHandle(), 0xFFFFFF);
}

void CCalendarCtrl::RebuildLayout() {
  DeleteFonts();
  DeletePictures();
  MakeFonts();
  RenderPictures();
}

void CCalendarCtrl::RenderPictures() {
  if (backgroundImagePath.GetLength() > 0) portraitBackground.Reset(RenderPicture(backgroundImagePath));
  if (backgroundImageLandscapePath.GetLength() > 0) landscapeBackground.Reset(RenderPicture(backgroundImageLandscapePath));
}

// Decodes, scales and blends the picture once onto the grid background at the control's size.
HBITMAP CCalendarCtrl::RenderPicture(const CWideString& path) {
  if (!surface) return nullptr;
  CImage image;
  image.LoadFromFile(surface->GetMemoryDC(), path.GetText());
  if (!image.IsLoaded()) return nullptr;
  const int width = GetWidth();
  const int height = GetHeight();
  if (!surface->BeginOffscreen(SurfaceStart::cleared)) {
    surface->EndOffscreen(SurfaceEnd::keep);
    return nullptr;
  }
  surface->Fill(colors[kColorGridBg]);
  if (backgroundOpacity < 100) {
    image.DrawBlended(surface->GetMemoryDC(), 0, 0, backgroundOpacity, width, height, colors[kColorGridBg]);
  } else {
    image.DrawStretched(surface->GetMemoryDC(), 0, 0, width, height);
  }
  surface->EndOffscreen(SurfaceEnd::keep);
  return CopyBitmap(surface->GetBitmap());
}
