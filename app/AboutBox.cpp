#include "app/AboutBox.h"

#include <ctime>

#include "app/SyncRunner.h"
#include "base/DateTime.h"
#include "gfx/OwnedObject.h"
#include "gfx/SelectScope.h"
#include "gfx/Surface.h"

namespace {

constexpr int kProgramIcon = 104;
constexpr const WCHAR* kVersion = u"" PELMORA_VERSION;
constexpr COLORREF kBackground = 0x404040;
constexpr int kIconTop = 2;
constexpr int kIconHalfWidth = 24;
constexpr int kTextTop = 56;
constexpr int kTextEm = 12;  // the default font's size on the small screen
constexpr COLORREF kSyncTextColor = 0xC0C0C0;  // readable on the dark grey, below the version
constexpr size_t kMaxErrorLength = 200;

// "Last sync: <short date> <time>" (or never), and the error line when the last run failed.
CWideString SyncText(const CLanguage& language, const SyncStatus& status) {
  CWideString text = language.Translate("about.LastSync");
  text += u" ";
  if (status.lastSuccess) {
    struct tm local {};
    const time_t t = status.lastSuccess;
    localtime_r(&t, &local);
    SYSTEMTIME when{};
    MakeSystemTime(when, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, 0);
    WCHAR date[64] = {}, clock[64] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, date, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &when, nullptr, clock, 64);
    text += date;
    text += u" ";
    text += clock;
  } else {
    text += language.Translate("about.NeverSynced");
  }
  if (status.lastRunFailed) {
    text += u"\n";
    text += language.Translate("about.SyncFailed");
    text += u" ";
    std::string line = status.lastError.substr(0, kMaxErrorLength);
    text += CWideString(Utf8ToWide(line).c_str());
  }
  return text;
}

}  // namespace

CAboutBox::CAboutBox(const FormContext& formContext) : CSlideForm(formContext) {}

CAboutBox::~CAboutBox() = default;

LRESULT CAboutBox::OnInitDialog(HWND dialog) {
  PlaceBelowScreen();
  return CSlideForm::OnInitDialog(dialog);
}

void CAboutBox::SlideIn() { Slide(); }

// Reports the background as erased: OnPaint fills the surface itself, and a separate erase would
// flicker.
LRESULT CAboutBox::OnEraseBkgnd(HDC) { return 1; }

void CAboutBox::OnPaint(HDC dc) {
  CSurface surface;
  surface.BindToDC(GetHandle(), dc, 0xFFFFFF);
  surface.BeginDraw(SurfaceStart::onLastPicture);
  surface.Fill(kBackground);
  RECT r = surface.rect;
  const int centreX = (r.left + r.right) / 2;
  // The icon comes at the screen's scale (96 pixels on wide screens), so its place and the
  // text's scale with it.
  if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon))) {
    surface.DrawIcon(centreX - context.ScaleForScreen(kIconHalfWidth), kIconTop, icon);
    DestroyIcon(icon);
  }
  r.top += context.ScaleForScreen(kTextTop);
  const CWideString about = context.TranslateWith("about.Version", {kVersion});
  // The default face at the default size, scaled with the screen.
  LOGFONTW description{};
  description.lfHeight = -context.ScaleForScreen(kTextEm);
  COwnedFont font(CreateFontIndirectW(&description));
  // The menu's text colour: the skin makes it readable on its own dark or light panels.
  surface.DrawText(r, about.GetText(), context.skin.contextMenu.colorText, TRANSPARENT, 0, DT_WORDBREAK | DT_CENTER,
                   font.Get());
  const SyncStatus sync = ProgramSyncStatus();
  if (sync.configured) {
    RECT version = r;
    {
      CSelectScope selected(surface.memoryDC, font.Get());
      DrawTextW(surface.memoryDC, about.GetText(), -1, &version, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    }
    RECT below = r;
    below.top = version.bottom + (version.bottom - version.top);
    below.left += context.ScaleForScreen(4);
    below.right -= context.ScaleForScreen(4);
    surface.DrawText(below, SyncText(*context.language, sync).GetText(), kSyncTextColor, TRANSPARENT, 0,
                     DT_WORDBREAK | DT_CENTER, font.Get());
  }
  surface.Present();
}

LRESULT CAboutBox::OnButtonUp(int, int, int, WPARAM) {
  EndModal(IDOK);
  return 0;
}

void CAboutBox::OnKeyDown(WPARAM virtualKey, LPARAM lParam) {
  switch (virtualKey) {
    case VK_RETURN:
      EndModal(IDOK);
      return;
    // Swallowed here, so the base form's key handling never sees the arrows.
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      return;
    default:
      CSlideForm::OnKeyDown(virtualKey, lParam);
      return;
  }
}
