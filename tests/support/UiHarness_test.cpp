// The UI harness holds what it claims: the pinned settings, keys forwarded to the foreground
// form, notifications recorded in order, and a script that runs out failing instead of hanging.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/locale/locale_control.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::HarnessFormContext;
using pelmora::test::UiHarness;

// A dialog that notes its keys and sends its parent one notification per key.
class KeyForm : public CWindow {
 public:
  void OnKeyDown(WPARAM key, LPARAM) override {
    keys.push_back(static_cast<int>(key));
    // The header is a member, so it still exists after the send. Its code is 0x9000 plus the key:
    // VK_UP (0x26) gives 0x9026 and VK_RETURN (0x0D) gives 0x900D, so the recorded codes tell
    // which key came when.
    header = NMHDR{GetHandle(), 0, static_cast<UINT>(0x9000 + key)};
    SendMessageW(GetParent(GetHandle()), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  std::vector<int> keys;
  NMHDR header{};
};

TEST(UiHarnessTest, PinsScreenLocaleZoneTodayAndTheSettingsAFormReads) {
  {
    // The SYSTEMTIME fields run year, month, weekday, day: Thursday, 29 February 2024, one minute
    // before midnight. The inner block ends the harness's life ahead of the two checks at the
    // bottom.
    UiHarness ui({.width = 480,
                  .height = 640,
                  .locale = "de_DE.UTF-8",
                  .zone = "Europe/Berlin",
                  .today = SYSTEMTIME{2024, 2, 4, 29, 23, 59, 0, 0},
                  .taskBarHeight = 52,
                  .ownStatusBar = true,
                  .formSlideSpeed = 0.5});
    EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 480);
    EXPECT_EQ(GetDeviceCaps(nullptr, VERTRES), 640);
    // The codeset suffix is dropped: "de_DE.UTF-8" goes in, "de_DE" comes out.
    EXPECT_EQ(UserLocaleName(), "de_DE");
    EXPECT_STREQ(std::getenv("TZ"), "Europe/Berlin");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_TRUE(HarnessFormContext().scale.hiRes);
    EXPECT_EQ(HarnessFormContext().taskBarHeight, 52);
    EXPECT_TRUE(HarnessFormContext().ownStatusBar);
    EXPECT_EQ(HarnessFormContext().formSlideSpeed, 0.5);
    EXPECT_EQ(HarnessFormContext().mainWindow, ui.ParentHandle());
    EXPECT_TRUE(IsWindowVisible(ui.ParentHandle()));
  }
  // Put back for the next test in the process.
  EXPECT_EQ(HarnessFormContext().taskBarHeight, 0);
  EXPECT_EQ(HarnessFormContext().mainWindow, nullptr);
}

TEST(UiHarnessTest, ForwardedKeysReachTheForegroundFormAndItsReportsAreRecorded) {
  UiHarness ui;
  KeyForm form;
  // Both keys go in the first step, so the form has them before the second step closes it. The 7
  // given to EndDialog comes back as the result of RunModal.
  const INT_PTR result = ui.RunModal(form, {
                                               [&] {
                                                 ui.ForwardKey(VK_UP);
                                                 ui.ForwardKey(VK_RETURN);
                                               },
                                               [&] { EndDialog(form.GetHandle(), 7); },
                                           });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(form.keys, (std::vector<int>{VK_UP, VK_RETURN}));
  EXPECT_EQ(ui.Parent().NotificationCodes(), (std::vector<UINT>{0x9000 + VK_UP, 0x9000 + VK_RETURN}));
}

TEST(UiHarnessTest, AScriptThatRunsOutFailsAndEndsTheDialog) {
  UiHarness ui;
  KeyForm form;
  INT_PTR result = 0;
  // The one step does nothing, so the dialog is still open when the script is used up. The macro
  // passes only if exactly one non-fatal failure with this text is raised, and it keeps that
  // failure from failing this test.
  EXPECT_NONFATAL_FAILURE(result = ui.RunModal(form, {[] {}}), "the dialog still runs after its 1 steps");
  EXPECT_EQ(result, UiHarness::kScriptRanOut);
  EXPECT_FALSE(IsWindow(form.GetHandle()));
}

}  // namespace
