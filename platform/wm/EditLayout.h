#pragma once
// Internal to the window system: the geometry of an "edit" window's text. Positions step over
// surrogate pairs and CR LF line breaks whole; text is measured in the field's font, broken into
// rows when the field has several lines, and scrolled to keep the caret in view; caret positions
// and points of the client area map onto each other. Nothing outside platform/wm includes this.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/types.h"
#include "platform/wm/EditState.h"

namespace wm::edit {

constexpr int kMargin = 3;      // pixels between the client edge and the text
constexpr int kCaretWidth = 2;  // wide enough to find on a phone screen

bool IsHigh(char16_t c);
bool IsLow(char16_t c);

// The position at or before `p` that splits neither a surrogate pair nor a line break.
size_t Snap(const std::u16string& text, size_t p);
size_t Previous(const std::u16string& text, size_t p);
size_t Next(const std::u16string& text, size_t p);

// x of every position 0..size of the text, from the start of the text.
std::vector<int> Positions(Edit& e, const std::u16string& text);
TEXTMETRICW Metrics(Edit& e);

// The room for text on a row, the caret at its end included.
int RowWidth(HWND h);

// [start, end) of the text on one row of a multi-line field; the line break belongs to no row.
struct RowSpan {
  size_t start = 0;
  size_t end = 0;
};

// A row per line, a line too wide broken after the last space that fits (a space at the break
// stays at the row's end), else between characters.
std::vector<RowSpan> Rows(Edit& e, const std::u16string& text, int width);
// The row a position is shown on: at a break between rows, the later one.
size_t RowOf(const std::vector<RowSpan>& rows, size_t p);
// The position of `row` nearest to x pixels from the row's start.
size_t NearestInRow(Edit& e, const std::u16string& text, const RowSpan& row, int target);
int RowX(Edit& e, const std::u16string& text, const RowSpan& row, size_t p);

// What the field shows: the text with a composition in place of the selection, and where the
// caret, the selection and the composition lie in it.
struct View {
  std::u16string shown;
  size_t caret = 0;
  size_t selStart = 0, selEnd = 0;
  size_t compStart = 0, compEnd = 0;
};

View ViewOf(const Edit& e, const std::u16string& text);

// Moves the scroll so the caret is inside the field and no space is wasted right of (or, with
// rows, below) the text.
void KeepCaretVisible(HWND h, Edit& e, const std::u16string& text);
// The caret position nearest to the point (clientX, clientY).
size_t PositionAt(HWND h, Edit& e, const std::u16string& text, int clientX, int clientY);
// The character under clientX (the last one right of the text).
size_t CharacterAt(Edit& e, const std::u16string& text, int clientX);

}  // namespace wm::edit
