// Escape, the desktop's way out, leaves the forms and the day view as their Cancel does: the
// result is IDCANCEL and nothing is written. In the text form the key reaches its edit first.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "dayview/DayViewForm.h"
#include "forms/AppointmentForm.h"
#include "forms/DateInputForm.h"
#include "forms/TaskForm.h"
#include "forms/TextInputForm.h"
#include "forms/TimeInputForm.h"
#include "platform/wm/Headless.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

struct EscapeCase {
  const char* name;
  // Builds the form only when called, so that each pass can set up its store and harness first.
  // The form is owned and deleted through CWindow, which therefore needs a virtual destructor.
  std::function<std::unique_ptr<CWindow>()> make;
};

TEST(EscapeKeyTest, LeavesEveryFormAsCancel) {
  const EscapeCase cases[] = {
      {"appointment form",
       [] {
         auto form = std::make_unique<CAppointmentForm>(pelmora::test::HarnessFormContext());
         form->SetDate({2008, 3, 12});
         return std::unique_ptr<CWindow>(std::move(form));
       }},
      {"task form",
       [] {
         auto form = std::make_unique<CTaskForm>(pelmora::test::HarnessFormContext());
         form->SetDate({2008, 3, 12});
         return std::unique_ptr<CWindow>(std::move(form));
       }},
      {"text form",
       [] { return std::unique_ptr<CWindow>(std::make_unique<CTextInputForm>(pelmora::test::HarnessFormContext())); }},
      {"time form",
       [] { return std::unique_ptr<CWindow>(std::make_unique<CTimeInputForm>(pelmora::test::HarnessFormContext())); }},
      {"date form",
       [] { return std::unique_ptr<CWindow>(std::make_unique<CDateInputForm>(pelmora::test::HarnessFormContext())); }},
      {"day view",
       [] {
         auto form = std::make_unique<CDayViewForm>(pelmora::test::HarnessFormContext());
         form->date = {2008, 3, 12};
         return std::unique_ptr<CWindow>(std::move(form));
       }},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each form, so an .ics file left by one case cannot be counted in the next. Locals go
    // in reverse order: the form first, then the harness, then the store.
    calendar_test::TempStore store;
    UiHarness ui;
    std::unique_ptr<CWindow> form = c.make();
    // The first step does nothing, so Escape comes one step after the form opens, not during its
    // first.
    const INT_PTR result = ui.RunModal(*form, {[] {}, [] { HeadlessKeyPress(VK_ESCAPE); }, [] {}});
    EXPECT_EQ(result, IDCANCEL);
    // Asked while the form object still lives, so its destructor cannot be what put the keyboard
    // away.
    EXPECT_FALSE(HeadlessTextInputActive()) << "the on-screen keyboard stays up";
    // With an error code, a root that cannot be opened gives an empty walk instead of an
    // exception, and the count stays 0.
    std::error_code error;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store.root, error))
      files += entry.path().extension() == ".ics";
    EXPECT_EQ(files, 0);
  }
}

}  // namespace
