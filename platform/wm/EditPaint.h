#pragma once
// Internal to the window system: how an "edit" window draws itself. Nothing outside platform/wm
// includes this.

#include <string>

#include "platform/types.h"
#include "platform/wm/EditState.h"

namespace wm::edit {

// Answers WM_PAINT: the background the parent chooses through WM_CTLCOLOREDIT, then the rows of
// the text with the selection, the composition and the caret.
void Paint(HWND h, Edit& e, const std::u16string& text);

}  // namespace wm::edit
