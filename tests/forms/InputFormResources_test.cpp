// The text form gives back what it made: the edit's font and brush are deleted with the form,
// and the input-panel button is hidden when it goes.

#include <gtest/gtest.h>

#include "forms/TextInputForm.h"
#include "platform/wm/Headless.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;

TEST(InputFormResourcesTest, TheTextFormDeletesTheEditsFontAndBrushWithItself) {
  UiHarness ui;
  HGDIOBJ font = nullptr;
  HGDIOBJ brush = nullptr;
  {
    CTextInputForm form{pelmora::test::HarnessFormContext()};
    form.SetText(u"Zahnarzt");
    ui.RunModal(
        form, {[] {},
               [&] {
                 HWND edit = form.GetEdit();
                 font = reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0));
                 HDC dc = GetDC(edit);
                 brush = reinterpret_cast<HGDIOBJ>(SendMessageW(
                     form.GetHandle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit)));
                 ReleaseDC(edit, dc);
                 EndDialog(form.GetHandle(), IDOK);
               }});
    // The fixture: the font is a live object while the form exists, even after its dialog ended.
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, 18);
    EXPECT_EQ(lf.lfWeight, FW_SEMIBOLD);
    ASSERT_NE(brush, nullptr);
  }
  LOGFONTW lf{};
  EXPECT_EQ(GetObjectW(font, sizeof lf, &lf), 0);
  // A brush the form had not deleted would go now, and that would be the fault.
  EXPECT_FALSE(DeleteObject(brush));
}

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

TEST(InputFormResourcesTest, TheTextFormHidesTheInputPanelButtonWhenItGoes) {
  UiHarness ui;
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"MS_SIPBUTTON";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND sipButton = CreateWindowExW(0, u"MS_SIPBUTTON", u"MS_SIPBUTTON", WS_POPUP | WS_VISIBLE, 200, 290, 40, 30,
                                   nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(IsWindowVisible(sipButton));
  {
    CTextInputForm form{pelmora::test::HarnessFormContext()};
    ui.RunModal(form, {[] {}, [&] { EndDialog(form.GetHandle(), IDOK); }});
    EXPECT_TRUE(IsWindowVisible(sipButton));
  }
  EXPECT_FALSE(IsWindowVisible(sipButton));
  DestroyWindow(sipButton);
}

}  // namespace
