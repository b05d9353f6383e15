#pragma once
// The record forms' layout on the three screens their tests use: the appointment and the task
// form lay out alike, every length scaled with the screen.

#include <functional>

#include "tests/forms/RecordFormDriver.h"
#include "tests/support/UiHarness.h"

namespace record_forms_test {

struct ScreenLayout {
  int width, height;
  Layout layout;
};

inline constexpr ScreenLayout kRecordFormLayouts[] = {
    {240, 320, {{0, 0, 240, 28}, {0, 28, 240, 272}, {2, 274, 118, 318}, {122, 274, 238, 318}, 34, 16}},
    {480, 800, {{0, 0, 480, 56}, {0, 56, 480, 704}, {4, 708, 236, 796}, {244, 708, 476, 796}, 68, 32}},
    {720, 1440, {{0, 0, 720, 84}, {0, 84, 720, 1296}, {6, 1302, 354, 1434}, {366, 1302, 714, 1434}, 102, 48}},
};

// Runs `form` modally on `ui`'s screen: `first` as the first step, then its layout checked
// against `layout` and its Cancel tapped. The dialog's result.
inline INT_PTR RunToCheckLayout(pelmora::test::UiHarness& ui, CRecordForm& form, const Layout& layout,
                                const std::function<void()>& first) {
  return ui.RunModal(form, {first, [&] {
                              ExpectLayout(form, layout);
                              TapCentre(form.GetCancelButton());
                            }});
}

}  // namespace record_forms_test
