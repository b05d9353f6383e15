#pragma once
// The own status strip across the top of the main window: signal meter and operator name on
// the left, the clock in the middle, the battery meter on the right; and the telephony query
// that feeds it.

#include "base/AppSettings.h"
#include "gfx/OwnedObject.h"
#include "platform/win32.h"

class CSurface;

// Colours and shadow switches of the strip (skin section styles.statusbar).
struct StatusColors {
  COLORREF meters = 0xFFFFFF;
  COLORREF text = 0xFFFFFF;
  COLORREF background = 0x800000;
  COLORREF gradient = 0x806060;
  COLORREF metersShadow = 0x000000;
  COLORREF textShadow = 0x000000;
  int metersShadowOn = 1;
  int textShadowOn = 1;
};

// The sync mark left of the battery: none, a sync running, the last sync failed.
enum class SyncMark { none, running, failed };

// What the strip shows; the main window owns it.
struct StatusStrip {
  static constexpr int kOperatorNameLength = 64;
  WCHAR operatorName[kOperatorNameLength + 1] = u"...";
  int batteryPercent = 0;
  int signalPercent = 0;  // 0..100, -1 when the line status could not be read
  COwnedFont statusFont;
  COwnedFont clockFont;
  StatusColors colors;
  SyncMark syncMark = SyncMark::none;
  LayoutScale scale;  // the screen's: the strip's places are the small screen's, scaled
};

// Composes the strip on `surface` (bound to the main window, `width` wide) in the top
// `taskBarHeight` rows and copies it to the window. A battery reading of 0 becomes 1 in `strip`.
// Makes the strip's two fonts: height 12 for the operator name, 13 at weight 600 for the clock.
void MakeStatusFonts(StatusStrip& strip);

void PaintStatusBar(CSurface& surface, StatusStrip& strip, int width, int taskBarHeight);

// The sync mark in the 13 x 14 pixels (scaled) from (x, y): two arrows, up and down, while a sync
// runs (in the surface's current pen and brush); a red exclamation mark after one failed.
void DrawSyncMark(CSurface& surface, const LayoutScale& scale, int x, int y, SyncMark mark);

// Five bars of 20 percent each in `rect`, filled up to `percent`, the rest as outlines, in the
// surface's current pen and brush.
void DrawSignalBars(CSurface& surface, const RECT& rect, int percent);

// Opens the line device "Cellular Line" and reads the operator name (when known) into
// `operatorName` (room for StatusStrip::kOperatorNameLength units and a terminator) and the
// signal into `*signalPercent` (-1 when the line status is unreadable). Returns 1 when the line
// was opened and queried; 0 leaves both untouched. Nothing stays open afterwards.
int QueryCellularLine(WCHAR* operatorName, int* signalPercent);

// Index of the last line device named `name`, or -1. Needs the line application that
// QueryCellularLine opened; outside it there are no devices.
int FindLineDevice(const WCHAR* name);
