#pragma once
// A DrawTextW-shaped renderer for a small subset of HTML: <b>/<strong>, <i>/<em>, <u>, <sub>,
// <sup>, <font color=...>, <br> and <p>, with word wrapping. No entities are decoded.

#include "platform/win32.h"

// Draws `count` characters of `text` (-1: up to the terminating zero) into `rect`, or, when
// `rect` is null, from the DC's current position to the screen's right edge. The DC's current
// font is the base font. Returns the vertical offset of the last line from the top (0 for one
// line). With DT_CALCRECT nothing is drawn and `rect` receives the size of the text.
//
// Keeps one process-wide colour stack: not for use from two threads at once.
int DrawMarkup(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);

// The colour of a color= attribute value of `length` characters: an optional quote, an optional
// '#', then six hexadecimal digits rrggbb (either case); a missing or other character counts as
// 0, and what follows the six digits is ignored.
COLORREF MarkupColorValue(const WCHAR* value, int length);
