#pragma once
// The one law by which every form rises from the bottom edge of the screen: each step moves the
// form by a share of the distance still to go, so it starts fast and slows towards its line.

#include <vector>

// The pixels a form whose top edge is at `top` moves up in its next step towards the line
// `target`, on a screen `screenHeight` pixels tall, at `speed` (the formSlideSpeed setting):
// the remaining distance as a whole percentage of the travel (screenHeight - target), times
// speed, at least one pixel, truncated. 0 when the form is at or above the line.
int SlideStep(int top, int target, int screenHeight, double speed);

// Every top edge a form passes through by SlideStep from `top` to the line `target`, the line
// last; empty when the form is at or above it.
std::vector<int> SlidePositions(int top, int target, int screenHeight, double speed);
