#pragma once
// Internal to the window system: the state of each "edit" window and the table that holds it.
// Nothing outside platform/wm includes this.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/types.h"

namespace wm::edit {

// Callers that read the text into fixed buffers of this many units never overrun them.
constexpr size_t kDefaultLimit = 1024;

struct Edit {
  HFONT font = nullptr;  // null: the system font
  HDC measure = nullptr;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end, where the caret is drawn
  int scroll = 0;     // pixels of text hidden left of the margin
  size_t limit = kDefaultLimit;
  bool focused = false;
  bool multiline = false;
  size_t firstRow = 0;  // of a multi-line field: the row shown at the top
  bool dragging = false;
  bool caretOn = true;         // the blink's phase
  uint64_t lastInput = 0;      // when the caret last moved or the text changed
  std::u16string commit;       // units of a commit still arriving, or a high surrogate alone
  std::u16string composition;  // the input method's text not yet committed
  size_t compositionCursor = 0;
};

// Every edit window's state, made at its first message and dropped at WM_DESTROY.
inline std::map<HWND, std::unique_ptr<Edit>>& Edits() {
  static std::map<HWND, std::unique_ptr<Edit>> edits;
  return edits;
}

inline Edit& EditOf(HWND h) {
  auto& slot = Edits()[h];
  if (!slot) slot = std::make_unique<Edit>();
  return *slot;
}

}  // namespace wm::edit
