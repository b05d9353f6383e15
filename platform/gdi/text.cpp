// Text calls: font creation, measuring, ExtTextOutW and DrawTextW's line layout (line breaks,
// word wrap at spaces, tabs, alignment, clipping, DT_CALCRECT).

#include <string>
#include <vector>

#include "platform/gdi/font.h"

using namespace gdi;

namespace {

constexpr char16_t kEllipsis = 0x2026;

// Gives null when the DC has no font selected, and the callers test for that before they use the
// result.
FontImpl* FontOf(Dc* d) { return d->state.font ? ImplOf(d->state.font) : nullptr; }

int Length(LPCWSTR text) {
  int n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

// One line of DrawTextW: a stretch of the text, drawn in segments split at tabs when tabs
// expand (a tab moves to the next multiple of `tabWidth`); otherwise tabs take no room.
struct LineLayout {
  // The font must be non-null, because Shape dereferences it without a test.
  FontImpl* font;
  int tabWidth;  // 0: tabs do not expand

  int Measure(const char16_t* text, int count) const {
    int x = 0;
    // Each call overwrites x, so the last segment decides the extent. A trailing tab still counts:
    // the empty segment after it is reported at the tab stop, so with tabWidth 48 a short "a\t"
    // measures 48.
    ForEachSegment(text, count, [&](const TextRun& run, int at) { x = at + run.width; });
    return x;
  }

  // Calls f(run, x) for each stretch between tabs, x being the stretch's offset from the line
  // start. Measuring and drawing both go through here, so they agree on the positions. The run is
  // reused between calls and is valid only during f.
  template <typename F>
  void ForEachSegment(const char16_t* text, int count, F&& f) const {
    TextRun run;
    int x = 0, start = 0;
    // The pass with i == count closes the last segment, so f is called at least once, even for an
    // empty line.
    for (int i = 0; i <= count; ++i) {
      if (i < count && !(tabWidth > 0 && text[i] == u'\t')) continue;
      Shape(font, text + start, i - start, &run);
      f(run, x);
      x += run.width;
      // i < count here means a tab was found, which the test above allows only when tabWidth > 0,
      // so the division cannot be by zero. A pen already on a stop moves a whole stop on: with
      // tabWidth 48, both 48 and 50 go to 96.
      if (i < count) x = (x / tabWidth + 1) * tabWidth;
      start = i + 1;
    }
  }
};

// A range of the caller's text, counted in units from its beginning. Nothing is copied, so the
// text must outlive the lines.
struct Line {
  int start;
  int count;
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Greedy wrap of one paragraph at spaces; a word wider than `width` keeps a line of its own.
void Wrap(const LineLayout& layout, const char16_t* text, int start, int count, int width, std::vector<Line>* lines) {
  int s = start;
  const int end = start + count;
  // With "aa bb cc" and room for "aa bb" only, the first pass stores {0, 5}, skips the space and
  // starts again at 6, and the second stores {6, 2}. An empty paragraph still stores one line of
  // no units, so blank lines keep their height.
  while (true) {
    int e = s;
    while (e < end && !IsSpace(text[e])) ++e;  // the first word always stays on the line
    while (e < end) {
      int next = e;
      while (next < end && IsSpace(text[next])) ++next;
      // Only spaces are left: they stay out of the line's count and start no line of their own.
      if (next == end) break;
      int wordEnd = next;
      while (wordEnd < end && !IsSpace(text[wordEnd])) ++wordEnd;
      // Measured again from the line start rather than by adding word widths, since tab stops
      // depend on where the text before them ends.
      if (layout.Measure(text + s, wordEnd - s) > width) break;
      e = wordEnd;
    }
    lines->push_back({s, e - s});
    while (e < end && IsSpace(text[e])) ++e;
    if (e >= end) return;
    // e lies past at least one space here, so each pass moves forward and the loop ends.
    s = e;
  }
}

}  // namespace

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return nullptr;
  auto f = std::make_unique<Font>();
  f->log = *font;
  // A caller may fill the whole face name array; this terminates it, so that it can be read as a
  // string.
  f->log.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Insert(std::move(f)));
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  Dc* d = LookupDc(dc);
  FontImpl* f = d ? FontOf(d) : nullptr;
  if (!f || !metrics) return FALSE;
  const FontMetrics& m = MetricsOf(f);
  *metrics = TEXTMETRICW{};
  metrics->tmHeight = m.height;
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  metrics->tmInternalLeading = m.internalLeading;
  metrics->tmAveCharWidth = m.averageWidth;
  metrics->tmMaxCharWidth = m.maxWidth;
  // A weight of 0 means "don't care" and is reported as normal. The font pointer is non-null here
  // because FontOf returned an implementation.
  metrics->tmWeight = d->state.font->log.lfWeight ? d->state.font->log.lfWeight : FW_NORMAL;
  metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = 96;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFFFC;
  metrics->tmDefaultChar = 0x20;
  metrics->tmBreakChar = 0x20;
  metrics->tmItalic = d->state.font->log.lfItalic;
  metrics->tmUnderlined = d->state.font->log.lfUnderline;
  metrics->tmCharSet = DEFAULT_CHARSET;
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  Dc* d = LookupDc(dc);
  FontImpl* f = d ? FontOf(d) : nullptr;
  if (!f || count < 0 || (count > 0 && !text)) return FALSE;
  TextRun run;
  Shape(f, text, count, &run);
  if (size) *size = {run.width, MetricsOf(f).height};
  // dx[i] is the extent up to and including unit i, hence the shift by one into carets. The
  // caller's array must hold count entries.
  if (dx)
    for (int i = 0; i < count; ++i) dx[i] = run.carets[i + 1];
  // Counts the leading units whose extent stays within maxExtent: carets {0, 7, 14, 21} and a
  // limit of 15 give 2.
  if (fit) {
    int n = 0;
    while (n < count && run.carets[n + 1] <= maxExtent) ++n;
    *fit = n;
  }
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  // The limit of 0 has no effect, since it is read only when a fit pointer is given.
  return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

DWORD GetCharacterPlacementW(HDC dc, LPCWSTR text, int count, int, GCP_RESULTSW* results, DWORD flags) {
  Dc* d = LookupDc(dc);
  FontImpl* f = d ? FontOf(d) : nullptr;
  if (!f || count < 0 || (count > 0 && !text)) return 0;
  // lpOrder must have room for count entries.
  if ((flags & GCP_REORDER) && results && results->lpOrder) {
    std::vector<int> map;
    VisualOrder(text, count, &map);
    for (int i = 0; i < count; ++i) results->lpOrder[i] = static_cast<UINT>(map[i]);
  }
  TextRun run;
  Shape(f, text, count, &run);
  // Width in the low word, height in the high one: 300 by 16 gives 0x0010012C. Each is cut to 16
  // bits.
  return static_cast<DWORD>(run.width & 0xFFFF) | (static_cast<DWORD>(MetricsOf(f).height & 0xFFFF) << 16);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int*) {
  Dc* d = LookupDc(dc);
  // The upper bound also keeps the later cast of count to int in range.
  if (!d || (count > 0 && !text) || count > (1u << 20)) return FALSE;
  Target t = Resolve(d);
  // Filled before the font and count are looked at, so a call with no text still paints the
  // rectangle.
  if (rect && (options & ETO_OPAQUE))
    FillBox(t.canvas, t.clip, {rect->left + t.ox, rect->top + t.oy, rect->right + t.ox, rect->bottom + t.oy},
            ToRgb(d->state.bkColor));
  FontImpl* f = FontOf(d);
  if (!f || count == 0) return TRUE;
  IRect clip = t.clip;
  if (rect && (options & ETO_CLIPPED))
    clip = clip.Intersect({rect->left + t.ox, rect->top + t.oy, rect->right + t.ox, rect->bottom + t.oy});
  TextRun run;
  Shape(f, text, static_cast<int>(count), &run);
  // Separate from ETO_OPAQUE: this fills only the cell behind the text, and has to come before the
  // glyphs.
  if (d->state.bkMode == OPAQUE)
    FillBox(t.canvas, clip, {x + t.ox, y + t.oy, x + t.ox + run.width, y + t.oy + MetricsOf(f).height},
            ToRgb(d->state.bkColor));
  Paint(t.canvas, clip, f, run, x + t.ox, y + t.oy, ToRgb(d->state.textColor));
  return TRUE;
}

// Vertical centring and bottom alignment apply to the whole block of lines, also without
// DT_SINGLELINE (the program's labels rely on it). '&' is drawn as itself.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  Dc* d = LookupDc(dc);
  if (!d || !rect || !text) return 0;
  if (count < 0) count = Length(text);
  // With DT_TABSTOP the second byte is the tab size in characters, not flags.
  int tabCharacters = 8;
  // The second byte must be cleared once read, because its bits are flags too: a tab size of 4 is
  // 0x400, the value of DT_CALCRECT.
  if (format & DT_TABSTOP) {
    tabCharacters = static_cast<int>((format >> 8) & 0xFF);
    if (tabCharacters == 0) tabCharacters = 8;
    format &= ~0xFF00u;
  }
  FontImpl* f = FontOf(d);
  if (!f || count == 0) {
    if (format & DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  const FontMetrics& m = MetricsOf(f);
  const int lineHeight = m.height;
  const LineLayout layout{f, (format & DT_EXPANDTABS) ? tabCharacters * m.averageWidth : 0};
  const int width = rect->right - rect->left;

  std::vector<Line> lines;
  // Line breaks stay inside the single line, where Shape gives them no room.
  if (format & DT_SINGLELINE) {
    lines.push_back({0, count});
  } else {
    int s = 0;
    // Runs to i == count so that the text after the last break becomes a line too.
    for (int i = 0; i <= count; ++i) {
      if (i < count && text[i] != u'\n' && text[i] != u'\r') continue;
      if (format & DT_WORDBREAK)
        Wrap(layout, text, s, i - s, width, &lines);
      else
        lines.push_back({s, i - s});
      // A CR LF pair is one break: "a\r\nb" gives {0, 1} and {3, 1}, without an empty line between
      // them.
      if (i + 1 < count && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
      s = i + 1;
    }
  }

  // DT_END_ELLIPSIS shortens single lines that do not fit.
  std::vector<std::u16string> shortened(lines.size());
  std::vector<int> widths(lines.size());
  int widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    widths[i] = layout.Measure(text + lines[i].start, lines[i].count);
    if ((format & DT_END_ELLIPSIS) && widths[i] > width) {
      // Drops one unit at a time from the end until the text and its ellipsis fit. If nothing
      // fits, n reaches 0 and the ellipsis stands alone, even when it is wider than the rectangle.
      // The new width replaces the old, so alignment and DT_CALCRECT see the shortened line.
      for (int n = lines[i].count; n >= 0; --n) {
        shortened[i] = std::u16string(text + lines[i].start, n) + kEllipsis;
        widths[i] = layout.Measure(shortened[i].data(), static_cast<int>(shortened[i].size()));
        if (widths[i] <= width) break;
      }
    }
    widest = std::max(widest, widths[i]);
  }
  const int total = static_cast<int>(lines.size()) * lineHeight;

  // Returns before anything is drawn. The right edge comes from the widest line, so it can move
  // either way from the caller's value.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }

  int y = rect->top;
  // Two lines of 16 in a height of 40 start 4 below the top. A block taller than the rectangle
  // gets a negative offset and starts above it.
  if (format & DT_VCENTER)
    y = rect->top + (rect->bottom - rect->top - total) / 2;
  else if (format & DT_BOTTOM)
    y = rect->bottom - total;

  Target t = Resolve(d);
  IRect clip = t.clip;
  if (!(format & DT_NOCLIP))
    clip = clip.Intersect({rect->left + t.ox, rect->top + t.oy, rect->right + t.ox, rect->bottom + t.oy});
  const uint32_t rgb = ToRgb(d->state.textColor);
  for (size_t i = 0; i < lines.size(); ++i, y += lineHeight) {
    int x = rect->left;
    if (format & DT_CENTER)
      x = rect->left + (width - widths[i]) / 2;
    else if (format & DT_RIGHT)
      x = rect->right - widths[i];
    // An empty entry means the line was not shortened, as a shortened one holds at least the
    // ellipsis.
    const char16_t* s = shortened[i].empty() ? text + lines[i].start : shortened[i].data();
    const int n = shortened[i].empty() ? lines[i].count : static_cast<int>(shortened[i].size());
    // Fills the whole measured width at once, so the gaps left by tabs get the background as well.
    if (d->state.bkMode == OPAQUE)
      FillBox(t.canvas, clip, {x + t.ox, y + t.oy, x + t.ox + widths[i], y + t.oy + lineHeight},
              ToRgb(d->state.bkColor));
    layout.ForEachSegment(
        s, n, [&](const TextRun& run, int at) { Paint(t.canvas, clip, f, run, x + at + t.ox, y + t.oy, rgb); });
  }
  // y has moved past the last line by now, so the difference is the starting offset plus the
  // block's height: 4 + 32 = 36 in a centred case.
  const bool offset = format & (DT_VCENTER | DT_BOTTOM);
  return offset ? y - rect->top : total;
}
