/*
 * Draws the status strip in one offscreen pass and reads the operator name and signal level
 * through the telephony line API. QueryCellularLine opens the line application, finds its device
 * with FindLineDevice, reads both values and closes everything again, with the shared lineState
 * carrying handles and versions between the steps. PaintStatusBar takes its values from the
 * StatusStrip and never queries the line itself. MakeStatusFonts must have run before painting,
 * and needs the strip's scale set first. The meter helpers draw in whatever pen and brush the
 * caller selected, which lets PaintStatusBar use them twice, for the shadow and for the shape.
 */
#include "app/StatusBar.h"

#include <vector>

#include "forms/DateTimeText.h"
#include "gfx/DrawHelpers.h"
#include "platform/locale/locale_control.h"
#include "gfx/Surface.h"

namespace {

// The high word is the major version and the low word the minor one, so devices are negotiated
// between 1.3 and 2.0.
constexpr DWORD kRequestedApiVersion = 0x00020000;
constexpr DWORD kLowestApiVersion = 0x00010003;
constexpr DWORD kExtVersion = 0x00010000;

// Telephony state shared by every query, as the line calls hand it out.
struct LineState {
  HLINEAPP app = nullptr;
  DWORD deviceCount = 0;
  DWORD apiVersion = kRequestedApiVersion;
  DWORD extVersion = 0;
  int cellularDevice = -1;
  HLINE line = nullptr;
};
// Nothing locks this state, so two queries must not overlap.
LineState lineState;

// Zeroing the device count is what leaves FindLineDevice's loop with nothing to visit once the
// application handle is gone.
void ShutdownLine() {
  lineShutdown(lineState.app);
  lineState.app = nullptr;
  lineState.deviceCount = 0;
}

// Exact, case-sensitive comparison. The loop stops at the first difference or at the end of a, so
// the final test is true only when both strings ended together.
bool SameText(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

}  // namespace

int FindLineDevice(const WCHAR* name) {
  int found = -1;
  for (DWORD device = 0; device < lineState.deviceCount; ++device) {
    DWORD version = 0;
    LINEEXTENSIONID extension{};
    if (lineNegotiateAPIVersion(lineState.app, device, kLowestApiVersion, kRequestedApiVersion, &version, &extension) !=
        0)
      continue;
    // The first call has room for the fixed part only; it serves to learn dwNeededSize for the
    // second.
    LINEDEVCAPS probe{};
    probe.dwTotalSize = sizeof(probe);
    if (lineGetDevCaps(lineState.app, device, version, 0, &probe) != 0) continue;
    DWORD size = probe.dwNeededSize < sizeof(LINEDEVCAPS) ? DWORD(sizeof(LINEDEVCAPS)) : probe.dwNeededSize;
    // DWORD elements keep the structure aligned, and the size is rounded up: 241 bytes need 61
    // elements, which is 244 bytes.
    std::vector<DWORD> buffer((size + 3) / 4);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
    caps->dwTotalSize = size;
    if (lineGetDevCaps(lineState.app, device, version, 0, caps) != 0) continue;
    // The name must lie inside what was written and end with its terminator.
    DWORD offset = caps->dwLineNameOffset;
    // The offset is compared with dwUsedSize before it is subtracted from it, as the unsigned
    // difference would wrap for a larger offset.
    DWORD bytes = caps->dwLineNameSize;
    if (bytes < sizeof(WCHAR) || offset % sizeof(WCHAR) != 0 || offset < sizeof(LINEDEVCAPS) ||
        offset > caps->dwUsedSize || bytes > caps->dwUsedSize - offset || caps->dwUsedSize > size)
      continue;
    const auto* lineName = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(caps) + offset);
    // With a terminator in the last unit, SameText cannot read beyond the name.
    if (lineName[bytes / sizeof(WCHAR) - 1] != 0) continue;
    // The loop goes on after a match, so a later device of the same name replaces index and
    // version together.
    if (SameText(lineName, name)) {
      found = static_cast<int>(device);
      // The version negotiated for this device, not whichever device came last.
      lineState.apiVersion = version;
    }
  }
  return found;
}

int QueryCellularLine(WCHAR* operatorName, int* signalPercent) {
  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof(params);
  params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
  // An earlier query may have left a device's negotiated version here; FindLineDevice sets it
  // again on a match.
  lineState.apiVersion = kRequestedApiVersion;
  DWORD version = kRequestedApiVersion;
  if (lineInitializeEx(&lineState.app, GetModuleHandleW(nullptr), nullptr, nullptr, &lineState.deviceCount, &version,
                       &params) != 0)
    return 0;
  lineState.cellularDevice = FindLineDevice(u"Cellular Line");
  if (lineState.cellularDevice < 0) {
    ShutdownLine();
    return 0;
  }
  DWORD device = static_cast<DWORD>(lineState.cellularDevice);
  // From here on each failure must undo the steps before it: the line is closed first, then the
  // application.
  if (lineOpen(lineState.app, device, &lineState.line, lineState.apiVersion, 0, 0, LINECALLPRIVILEGE_OWNER,
               LINEMEDIAMODE_DATAMODEM, nullptr) != 0) {
    ShutdownLine();
    return 0;
  }
  if (lineNegotiateExtVersion(lineState.app, device, lineState.apiVersion, kExtVersion, kExtVersion,
                              &lineState.extVersion) != 0) {
    lineClose(lineState.line);
    ShutdownLine();
    return 0;
  }
  LINEOPERATOR op{};
  if (lineGetCurrentOperator(lineState.line, &op) == 0) {
    // The terminator is forced before the copy, which reads up to it. The copy itself is cut to
    // the strip's 64 units and a terminator.
    op.lpszLongName[MAX_LENGTH_OPERATOR_LONG_NAME - 1] = 0;
    lstrcpynW(operatorName, op.lpszLongName, StatusStrip::kOperatorNameLength + 1);
  }
  LINEDEVSTATUS status{};
  status.dwTotalSize = sizeof(status);
  // The level runs from 0 to 65535, so dividing by 655 gives percent: 65535 becomes 100 and 32768
  // becomes 50.
  if (lineGetLineDevStatus(lineState.line, &status) == 0)
    *signalPercent = static_cast<int>(status.dwSignalLevel / 655);
  else
    *signalPercent = -1;
  lineClose(lineState.line);
  ShutdownLine();
  return 1;
}

// A rectangle 28 wide and 14 high gives a step of 2 and bars 4 wide with a gap of 1, each 2 higher
// than the one before. At 50 percent the bars for 20 and 40 are filled and three stay outlines; at
// -1 all five are outlines.
void DrawSignalBars(CSurface& surface, const RECT& rect, int percent) {
  int h = rect.bottom - rect.top;
  int w = rect.right - rect.left;
  int step = static_cast<int>((h / 1.1) / 5);
  int barWidth = w / 5 - 1;
  int left = rect.left;
  int top = rect.top + 5 * step;
  for (int i = 0; i < 5; ++i) {
    surface.DrawRect(left, top, left + barWidth, rect.bottom,
                     percent >= (i + 1) * 20 ? RectFill::filled : RectFill::outline);
    top -= step;
    left += barWidth + 1;
  }
}

namespace {

// Pen and brush get the same colour so that outlines and filled parts of one meter match.
void UseColor(CSurface& surface, COLORREF color) {
  surface.SetPenColor(color);
  surface.SetBrushColor(color);
  surface.SetPenStyle(0);
  surface.SetPenWidth(1);
}

RECT Offset(RECT r, int d) { return RECT{r.left + d, r.top + d, r.right + d, r.bottom + d}; }

// The battery at `r`: a filled tip on the right, the outline, and the fill for `percent`.
void DrawBattery(CSurface& surface, const LayoutScale& scale, RECT r, int percent) {
  // The tip covers the middle third of the height: 3 rows are left out above and below when the
  // battery is 10 high.
  int third = (r.bottom - r.top) / 3;
  surface.DrawRect(r.right - 1, r.top + third, r.right + scale.ScaleForScreen(2), r.bottom - third, RectFill::filled);
  surface.DrawRect(r, RectFill::outline);
  const int inset = scale.ScaleForScreen(2);
  r.left += inset;
  r.top += inset;
  r.right -= inset;
  r.bottom -= inset;
  // The fill is a share of the width inside the inset, rounded down: a battery 23 wide leaves 19,
  // and 50 percent fills 9.
  r.right = r.left + (r.right - r.left) * percent / 100;
  surface.DrawRect(r, RectFill::filled);
}

// A COLORREF keeps red in its lowest byte, so this is pure red.
constexpr COLORREF kSyncFailedColor = 0x0000FF;
// The mark is 13 wide, so it ends 31 from the edge and leaves 4 before the battery.
constexpr int kSyncMarkLeft = 44;  // from the right edge; the battery's outline starts at 27

}  // namespace

// For SyncMark::none nothing is drawn. The failed mark selects its own colour and leaves it
// selected, so a caller that draws on must choose its colour again.
void DrawSyncMark(CSurface& surface, const LayoutScale& scale, int x, int y, SyncMark mark) {
  // Drawn for the small screen, scaled with the screen.
  const auto X = [&scale, x](int n) { return x + scale.ScaleForScreen(n); };
  const auto Y = [&scale, y](int n) { return y + scale.ScaleForScreen(n); };
  if (mark == SyncMark::running) {
    const POINT up[] = {{X(0), Y(6)}, {X(3), Y(1)}, {X(6), Y(6)}};
    surface.DrawPolygon(up, 3);
    surface.DrawRect(X(2), Y(6), X(4), Y(13), RectFill::filled);
    surface.DrawRect(X(8), Y(1), X(10), Y(8), RectFill::filled);
    const POINT down[] = {{X(6), Y(8)}, {X(12), Y(8)}, {X(9), Y(13)}};
    surface.DrawPolygon(down, 3);
  } else if (mark == SyncMark::failed) {
    UseColor(surface, kSyncFailedColor);
    surface.DrawRect(X(5), Y(0), X(8), Y(9), RectFill::filled);
    surface.DrawRect(X(5), Y(11), X(8), Y(14), RectFill::filled);
  }
}

void MakeStatusFonts(StatusStrip& strip) {
  LOGFONTW font{};
  font.lfHeight = strip.scale.ScaleForScreen(12);
  strip.statusFont.Reset(CreateFontIndirectW(&font));
  // The structure is reused, so the clock's font differs from the first in height and weight only.
  font.lfHeight = strip.scale.ScaleForScreen(13);
  font.lfWeight = 600;
  strip.clockFont.Reset(CreateFontIndirectW(&font));
}

void PaintStatusBar(CSurface& surface, StatusStrip& strip, int width, int taskBarHeight) {
  const StatusColors& c = strip.colors;
  const int W = width;
  const int T = taskBarHeight;
  // The strip's places are the small screen's, scaled with the screen (the shadows too).
  const auto S = [&strip](int n) { return strip.scale.ScaleForScreen(n); };
  const int shadow = S(1);
  surface.BeginOffscreen(SurfaceStart::cleared);
  surface.Fill(c.background);
  // The rectangle starts above the strip and reaches past both sides, which puts its top and side
  // edges out of view.
  DrawGradientRoundRect(surface.GetMemoryDC(), RECT{-1, -S(16), W + 2, T}, 0, c.background, c.gradient);

  constexpr UINT kNameFormat = DT_SINGLELINE | DT_VCENTER;
  // Shadows come before the shapes they belong to, so the real colour covers them where they
  // overlap.
  if (c.textShadowOn)
    surface.DrawTextAt(S(32) + shadow, shadow, W - S(31), T, strip.operatorName, c.textShadow, TRANSPARENT, 0,
                       kNameFormat, strip.statusFont);
  surface.DrawTextAt(S(32), 0, W - S(31), T, strip.operatorName, c.text, TRANSPARENT, 0, kNameFormat,
                     strip.statusFont);

  const RECT signal{S(3), S(5), S(31), S(19)};
  if (c.metersShadowOn) {
    UseColor(surface, c.metersShadow);
    DrawSignalBars(surface, Offset(signal, shadow), strip.signalPercent);
  }
  UseColor(surface, c.meters);
  DrawSignalBars(surface, signal, strip.signalPercent);

  if (strip.batteryPercent == 0) strip.batteryPercent = 1;
  const RECT battery{W - S(27), S(8), W - S(4), S(18)};
  if (c.metersShadowOn) {
    UseColor(surface, c.metersShadow);
    DrawBattery(surface, strip.scale, Offset(battery, shadow), strip.batteryPercent);
  }
  UseColor(surface, c.meters);
  DrawBattery(surface, strip.scale, battery, strip.batteryPercent);

  // Only the running mark gets a shadow: the failed mark sets its own red, so a shadow pass would
  // come out red too.
  if (strip.syncMark == SyncMark::running && c.metersShadowOn) {
    UseColor(surface, c.metersShadow);
    DrawSyncMark(surface, strip.scale, W - S(kSyncMarkLeft) + shadow, S(6) + shadow, strip.syncMark);
  }
  UseColor(surface, c.meters);
  DrawSyncMark(surface, strip.scale, W - S(kSyncMarkLeft), S(6), strip.syncMark);

  // The time is read at each paint, so the clock shown advances only when the strip is painted
  // again.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The two-digit 24-hour clock unless the settings force the 12-hour one.
  CWideString clock;
  if (GetClockChoice() == ClockChoice::twelveHour)
    clock = TimeText(now);
  else
    clock.Format(u"%02i:%02i", now.wHour, now.wMinute);
  constexpr UINT kClockFormat = DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER;
  if (c.textShadowOn)
    surface.DrawTextAt(shadow, shadow, W, T, clock.GetText(), c.textShadow, TRANSPARENT, 0, kClockFormat, strip.clockFont);
  surface.DrawTextAt(0, 0, W, T, clock.GetText(), c.text, TRANSPARENT, 0, kClockFormat, strip.clockFont);
  // Everything up to here went to the offscreen surface; without this call the window keeps its
  // old strip.
  surface.PresentToWindow();
}
