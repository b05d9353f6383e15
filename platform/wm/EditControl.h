#pragma once
// The system's single-line "edit" window class.

namespace wm {

// Registers the class; called once as the window system starts.
void RegisterEditClass();

}  // namespace wm
