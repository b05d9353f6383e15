// Shell services on the headless backend: full screen, the input panel as text input, and the
// shell windows and menu bar that do not exist here.

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "platform/wm/Headless.h"

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HeadlessStart(240, 320));
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"SHELLTEST";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, u"SHELLTEST", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { HeadlessStop(); }
  HWND window = nullptr;
};

TEST_F(ShellTest, HidingTheTaskBarMakesTheWindowFullScreen) {
  struct Step {
    DWORD flags;
    bool fullScreen;
  };
  const Step steps[] = {
      {SHFS_HIDESIPBUTTON, false},                    // 8: the input-panel button only
      {SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON, true},  // 10
      {SHFS_HIDESIPBUTTON, true},                     // leaves full screen as it is
      {SHFS_SHOWTASKBAR, false},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(SHFullScreen(window, s.flags));
    EXPECT_EQ(HeadlessFullScreen(), s.fullScreen) << s.flags;
  }
  EXPECT_FALSE(SHFullScreen(nullptr, SHFS_HIDETASKBAR));
}

TEST_F(ShellTest, InputPanelStartsAndStopsTextInput) {
  EXPECT_EQ(HeadlessSipState(), -1);
  struct Step {
    SIPSTATE state;
    int recorded;
    bool textInput;
  };
  const Step steps[] = {
      {SIP_UP, SIP_UP, true}, {SIP_UNCHANGED, SIP_UP, true}, {SIP_FORCEDOWN, SIP_FORCEDOWN, false},
      {SIP_UP, SIP_UP, true}, {SIP_DOWN, SIP_DOWN, false},
  };
  for (const Step& s : steps) {
    SHSipPreference(window, s.state);
    EXPECT_EQ(HeadlessSipState(), s.recorded) << s.state;
    EXPECT_EQ(HeadlessTextInputActive(), s.textInput) << s.state;
  }
  HeadlessReset();
  EXPECT_EQ(HeadlessSipState(), -1);
}

TEST_F(ShellTest, ShellWindowsAndTheMenuBarDoNotExist) {
  EXPECT_EQ(FindWindowW(u"HHTaskBar", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(u"MS_SIPBUTTON", u"MS_SIPBUTTON"), nullptr);
  SHMENUBARINFO bar{};
  bar.cbSize = sizeof bar;
  bar.hwndParent = window;
  bar.dwFlags = SHCMBF_EMPTYBAR;
  bar.hwndMB = window;
  EXPECT_TRUE(SHCreateMenuBar(&bar));
  EXPECT_EQ(bar.hwndMB, nullptr);
  EXPECT_EQ(SHFindMenuBar(window), nullptr);
}

TEST_F(ShellTest, ActivationAndSettingNoticesLeaveTheKeyboardAndScreenAlone) {
  // No shell keeps the input panel's state per window here: the main window's calls on
  // activation and rotation neither lower the on-screen keyboard nor leave full screen.
  SHFullScreen(window, SHFS_HIDETASKBAR);
  SHSipPreference(window, SIP_UP);
  SHACTIVATEINFO info{};
  info.cbSize = 12;
  SHHandleWMActivate(window, MAKEWPARAM(WA_INACTIVE, 0), 0, &info, 0);
  SHHandleWMActivate(window, WA_ACTIVE, 0, &info, 0);
  SHHandleWMSettingChange(window, 0x3002, 0, &info);
  EXPECT_TRUE(HeadlessTextInputActive());
  EXPECT_EQ(HeadlessSipState(), SIP_UP);
  EXPECT_TRUE(HeadlessFullScreen());
}

}  // namespace
