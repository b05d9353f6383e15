// CWideString::SetFromWindowText on the headless window system.

#include <gtest/gtest.h>

#include <string>

#include "base/WideString.h"
#include "platform/win32.h"
#include "platform/wm/Headless.h"

namespace {

// Each test starts and stops a headless window system of its own.
class WindowTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HeadlessStart(240, 320));
    HeadlessSetWatchdog(60);
    WNDCLASSW wc{};
    // The default procedure stores and returns the title, so the tests need no window code.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"WINDOWTEXTTEST";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  void TearDown() override {
    HeadlessSetWatchdog(0);
    HeadlessStop();
  }
  HWND Make(LPCWSTR title) {
    HWND window =
        CreateWindowExW(0, u"WINDOWTEXTTEST", title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    return window;
  }
};

TEST_F(WindowTextTest, CopiesTheTitle) {
  CWideString s(u"previous");
  // A second holder of the old text, to show that loading a title into s leaves it unchanged.
  const CWideString shared = s;
  // Six units, a space and six more make 13; the umlaut is one UTF-16 unit.
  EXPECT_EQ(s.SetFromWindowText(Make(u"Termin \u00e4ndern")), 13);
  EXPECT_EQ(std::u16string(s.GetText()), u"Termin \u00e4ndern");
  EXPECT_EQ(s.GetLength(), 13);
  EXPECT_EQ(std::u16string(shared.GetText()), u"previous");  // the old block was only released
}

TEST_F(WindowTextTest, EmptyTitleOrNoWindowGivesTheEmptyString) {
  const CWideString empty;
  CWideString s(u"previous");
  EXPECT_EQ(s.SetFromWindowText(Make(u"")), 0);
  // Compares addresses, not characters: an empty result must use the buffer of a
  // default-constructed string.
  EXPECT_EQ(s.GetText(), empty.GetText());
  HWND gone = Make(u"gone");
  ASSERT_TRUE(DestroyWindow(gone));
  // Refilled so that the empty result can only come from the next call.
  s = u"previous";
  EXPECT_EQ(s.SetFromWindowText(gone), 0);
  EXPECT_EQ(s.GetText(), empty.GetText());
  EXPECT_EQ(s.SetFromWindowText(nullptr), 0);
}

}  // namespace
