#include "forms/SlideLaw.h"

namespace {

// Far beyond any screen; keeps a huge speed factor from overflowing the conversion to int.
constexpr double kLongestStep = 1 << 20;

}  // namespace

int SlideStep(int top, int target, int screenHeight, double speed) {
  if (top <= target) return 0;
  const long long remaining = static_cast<long long>(top) - target;
  const long long travel = static_cast<long long>(screenHeight) - target;
  // No travel at all (a task bar as tall as the screen) would divide by zero: one whole step.
  const long long percent = travel > 0 ? remaining * 100 / travel : 100;
  double step = static_cast<double>(percent) * speed;
  if (!(step >= 1.0)) step = 1.0;  // also catches a speed that is not a number
  if (step > kLongestStep) step = kLongestStep;
  return static_cast<int>(step);
}

std::vector<int> SlidePositions(int top, int target, int screenHeight, double speed) {
  std::vector<int> tops;
  for (int step = SlideStep(top, target, screenHeight, speed); step > 0;
       step = SlideStep(top, target, screenHeight, speed)) {
    top -= step;
    tops.push_back(top);
  }
  return tops;
}
