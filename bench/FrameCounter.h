#pragma once
// Frames the SDL backend hands to the display, counted in the benchmark executable that links
// bench/FrameCounter.cpp.

// Every present so far, through a renderer (a GPU) or the window's own surface (none).
int PresentedFrames();
