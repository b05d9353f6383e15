#pragma once
// The system's "edit" window class, single-line or (ES_MULTILINE) of several lines.

namespace wm {

// Registers the class; called once as the window system starts.
void RegisterEditClass();

}  // namespace wm
