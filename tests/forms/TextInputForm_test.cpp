// The text input form on the headless backend: its layout at both screen widths, the edit as
// the slide leaves it (font, preset text selected, focus, keyboard raised), its colours, and
// the four ways out (Ok, Return, Cancel, Escape).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "forms/TextInputForm.h"
#include "platform/shell/shell.h"
#include "platform/wm/Headless.h"
#include "tests/support/UiHarness.h"

namespace {

using pelmora::test::UiHarness;
using pelmora::test::UiOptions;

using pelmora::test::RectOf;

// Reads a window's text whole. The buffer has one unit more than the length because GetWindowTextW
// also writes a terminating null; its return value leaves that null out, so the second resize cuts
// it off. "Zahnarzt" takes a buffer of 9 and comes back as 8 units; an empty edit takes a buffer
// of 1 and comes back empty.
std::u16string TextOf(HWND edit) {
  std::u16string out(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
  out.resize(static_cast<size_t>(GetWindowTextW(edit, out.data(), static_cast<int>(out.size()))));
  return out;
}

// Gives the form's own text the same type as the edit's, so both compare directly with u""
// literals.
std::u16string TextOf(const CWideString& s) { return s.GetText(); }

constexpr auto Tap = pelmora::test::TapCentre;

// One screen size with the places expected on it. Each RECT is left, top, right, bottom in screen
// coordinates, so the strip height in taskBar is already part of every top and bottom.
struct LayoutCase {
  int width, height, taskBar;
  RECT form, edit, ok, cancel;  // screen rectangles after the slide
};

TEST(TextInputFormTest, LayoutAtBothWidthsAndTheEditAsTheSlideLeavesIt) {
  // Heights scale with the screen but the 2-pixel side margin and the 4-pixel gap between the
  // buttons do not. Measured from the form's top at 26, the small edit runs from 5 to 37 and the
  // buttons from 44 to 88; on the large screen the edit is 64 high instead of 32 and the buttons
  // start at 88 instead of 44.
  const LayoutCase cases[] = {
      {240, 320, 26, {0, 26, 240, 320}, {2, 31, 238, 63}, {2, 70, 118, 114}, {122, 70, 238, 114}},
      // The edit doubles in height (5 to 69), the buttons' band below it too (88 to 176).
      {480, 800, 0, {0, 0, 480, 800}, {2, 5, 478, 69}, {2, 88, 238, 176}, {242, 88, 478, 176}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    UiHarness ui({.width = c.width, .height = c.height, .taskBarHeight = c.taskBar});
    CTextInputForm form{pelmora::test::HarnessFormContext()};
    form.SetText(u"Zahnarzt");
    // The layout checks live in a step. Were that step never reached, none of them could fail, so
    // the flag is tested after the run.
    bool checked = false;
    const INT_PTR result =
        ui.RunModal(form, {[&] {
                             // Before the slide: below the screen, edit empty, keyboard down.
                             EXPECT_EQ(RectOf(form.GetHandle()).top, c.height);
                             // SetText ran before the form opened, so the empty edit shows that
                             // the preset is put in later, with the slide.
                             EXPECT_EQ(TextOf(form.GetEdit()), u"");
                             EXPECT_FALSE(HeadlessTextInputActive());
                           },
                           [&] {
                             // RECT has no comparison operator, so the four edges are compared one
                             // by one.
                             auto same = [](RECT a, RECT b) {
                               return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
                             };
                             EXPECT_TRUE(same(RectOf(form.GetHandle()), c.form));
                             EXPECT_TRUE(same(RectOf(form.GetEdit()), c.edit));
                             EXPECT_TRUE(same(RectOf(form.GetOkButton()), c.ok));
                             EXPECT_TRUE(same(RectOf(form.GetCancelButton()), c.cancel));
                             HWND edit = form.GetEdit();
                             EXPECT_EQ(GetFocus(), edit);
                             EXPECT_EQ(TextOf(edit), u"Zahnarzt");
                             // EM_GETSEL returns the start of the selection in the low word and
                             // its end in the high word. 0 to 8 is the whole of "Zahnarzt", which
                             // is why typing in the next test replaces the preset instead of
                             // adding to it.
                             EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), MAKELONG(0, 8));
                             // WM_GETFONT answers 0 while a control still uses the system font, so
                             // any other value means a font was set.
                             EXPECT_NE(SendMessageW(edit, WM_GETFONT, 0, 0), 0);
                             EXPECT_EQ(HeadlessSipState(), SIP_UP);
                             EXPECT_TRUE(HeadlessTextInputActive());
                             // The keyboard is told where the field is.
                             EXPECT_TRUE(same(HeadlessTextInputArea(), c.edit));
                             checked = true;
                             // Ends the dialog directly, without the Cancel button; the buttons
                             // and keys have their own test below.
                             EndDialog(form.GetHandle(), IDCANCEL);
                           }});
    EXPECT_TRUE(checked);
    EXPECT_EQ(result, IDCANCEL);
  }
}

TEST(TextInputFormTest, OkReturnCancelAndEscapeEndTheForm) {
  enum class Way { OkButton, Return, CancelButton, Escape };
  // One way through the form: the preset, what is typed over it, how the form is ended, and what
  // it then reports. With IDOK the text is what the edit showed, including a word still being
  // composed; with IDCANCEL it is the preset, whatever was typed.
  struct Case {
    const char* name;
    const char16_t* preset;
    std::function<void()> typing;
    Way way;
    INT_PTR result;
    const char16_t* text;  // GetText afterwards
  } const cases[] = {
      {"Ok with an empty field", u"", [] {}, Way::OkButton, IDOK, u""},
      {"Ok after clearing the preset", u"Zahnarzt", [] { HeadlessKeyPress(VK_DELETE); }, Way::OkButton, IDOK, u""},
      {"typing replaces the selected preset", u"Zahnarzt", [] { HeadlessType(u"Friseur"); }, Way::OkButton, IDOK,
       u"Friseur"},
      {"Return acts as Ok", u"Zahnarzt", [] { HeadlessType(u"Z\u00FCrich"); }, Way::Return, IDOK, u"Z\u00FCrich"},
      {"Return with the preset untouched", u"Zahnarzt", [] {}, Way::Return, IDOK, u"Zahnarzt"},
      {"Cancel after typing keeps the preset", u"Zahnarzt", [] { HeadlessType(u"Friseur"); }, Way::CancelButton,
       IDCANCEL, u"Zahnarzt"},
      // A word the input method still composes (shown underlined) is part of the text.
      {"Ok with a word being composed", u"", [] { HeadlessType(u"Lunch "), HeadlessCompose(u"Anna"); }, Way::OkButton,
       IDOK, u"Lunch Anna"},
      {"Return with a word being composed", u"Zahnarzt", [] { HeadlessType(u"Lunch "), HeadlessCompose(u"Anna"); },
       Way::Return, IDOK, u"Lunch Anna"},
      {"Cancel with a word being composed keeps the preset", u"Zahnarzt", [] { HeadlessCompose(u"Anna"); },
       Way::CancelButton, IDCANCEL, u"Zahnarzt"},
      // The key goes to the edit, which has the focus.
      {"Escape after typing keeps the preset", u"Zahnarzt", [] { HeadlessType(u"Friseur"); }, Way::Escape, IDCANCEL,
       u"Zahnarzt"},
      {"Escape with an empty field", u"", [] {}, Way::Escape, IDCANCEL, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHarness ui;
    CTextInputForm form{pelmora::test::HarnessFormContext()};
    form.SetText(c.preset);
    // The order of the steps matters. The empty first one lets the slide finish, since only then
    // does the edit hold the selected preset that typing replaces. The arrow keys come after the
    // typing, so a caret, text or composition they disturbed would show up in the result.
    const INT_PTR result = ui.RunModal(form, {[] {}, c.typing,
                                              [&] {
                                                // The arrow keys the key poller forwards do nothing.
                                                ui.ForwardKey(VK_UP);
                                                ui.ForwardKey(VK_LEFT);
                                              },
                                              [&] {
                                                switch (c.way) {
                                                  case Way::OkButton:
                                                    Tap(form.GetOkButton());
                                                    break;
                                                  case Way::Return:
                                                    // Return takes the same forwarded path as the arrow
                                                    // keys above, not a key press into the edit.
                                                    ui.ForwardKey(VK_RETURN);
                                                    break;
                                                  case Way::CancelButton:
                                                    Tap(form.GetCancelButton());
                                                    break;
                                                  case Way::Escape:
                                                    // Escape is pressed as a real key and so reaches the
                                                    // window with the focus, the edit, which has to pass
                                                    // the ending on to the form.
                                                    HeadlessKeyPress(VK_ESCAPE);
                                                    break;
                                                }
                                              }});
    EXPECT_EQ(result, c.result);
    // Read after the form has ended, so this is the text the form keeps, not the content of the
    // edit. For "Lunch " followed by the composed "Anna" it must be "Lunch Anna" after Ok, and
    // still "Zahnarzt" after a cancel.
    EXPECT_EQ(TextOf(form.GetText()), std::u16string(c.text));
    // The keyboard goes down however the form ends.
    EXPECT_EQ(HeadlessSipState(), SIP_FORCEDOWN);
    EXPECT_FALSE(HeadlessTextInputActive());
  }
}

// While the input method composes, Escape is its own (it drops the word); the form stays.
TEST(TextInputFormTest, EscapeWhileAWordIsComposedIsTheInputMethods) {
  UiHarness ui;
  CTextInputForm form{pelmora::test::HarnessFormContext()};
  form.SetText(u"Zahnarzt");
  // Set in the step after the first Escape. It stays false if the form ended there and the step
  // was never reached, so the check after the run covers that case too.
  bool stayed = false;
  const INT_PTR result = ui.RunModal(
      form, {[] {}, [] { HeadlessType(u"Lunch "), HeadlessCompose(u"Anna"); }, [] { HeadlessKeyPress(VK_ESCAPE); },
             [&] {
               stayed = IsWindowVisible(form.GetHandle()) && GetFocus() == form.GetEdit();
               // An empty composition stands for the dropped word; the test sends it itself. From
               // here on nothing is being composed, so the next Escape belongs to the form and
               // ends it.
               HeadlessCompose(u"");  // the input method drops its word
             },
             [] { HeadlessKeyPress(VK_ESCAPE); }});
  EXPECT_TRUE(stayed);
  EXPECT_EQ(result, IDCANCEL);
  // "Lunch " had been typed normally before the word was composed, and cancelling discards it as
  // well.
  EXPECT_EQ(TextOf(form.GetText()), u"Zahnarzt");
  EXPECT_EQ(HeadlessSipState(), SIP_FORCEDOWN);
  EXPECT_FALSE(HeadlessTextInputActive());
}

TEST(TextInputFormTest, TheEditTakesTheInputFormColours) {
  UiHarness ui;
  // The colours are set before the form is made. They differ clearly from each other and from
  // black, so a single pixel tells which of them was painted.
  pelmora::test::HarnessFormContext().skin.inputForms.colorBg = RGB(0, 0, 128);
  pelmora::test::HarnessFormContext().skin.inputForms.colorItemBg = RGB(250, 240, 200);
  pelmora::test::HarnessFormContext().skin.inputForms.colorItemText = RGB(200, 0, 0);
  CTextInputForm form{pelmora::test::HarnessFormContext()};
  // Four wide letters give enough text pixels for the count below.
  form.SetText(u"WWWW");
  ui.RunModal(form, {[] {},
                     [&] {
                       HWND edit = form.GetEdit();
                       // The slide leaves the whole preset selected, and selected text is painted
                       // in other colours. Start and end both at 4 put the caret behind the last
                       // letter.
                       SendMessageW(edit, EM_SETSEL, 4, 4);  // nothing selected: the field's own colours
                       // Lets the edit repaint without the selection before any pixel is read.
                       HeadlessPump();
                       RECT r = RectOf(edit);
                       // The field's background, inside its border, away from the text.
                       EXPECT_EQ(HeadlessScreenPixel(r.right - 4, r.top + 3), RGB(250, 240, 200));
                       // The form around it.
                       EXPECT_EQ(HeadlessScreenPixel(r.right + 1, r.bottom + 2), RGB(0, 0, 128));
                       // Text pixels in the item text colour (red), none black.
                       int red = 0, black = 0;
                       // Scans a 54-pixel wide strip at the start of the text, one pixel inside
                       // the top and bottom edges so that the border is not counted.
                       for (int y = r.top + 1; y < r.bottom - 1; ++y)
                         for (int x = r.left + 6; x < r.left + 60; ++x) {
                           COLORREF p = HeadlessScreenPixel(x, y);
                           // Each comparison adds 0 or 1. The limits leave room for smoothed
                           // letter edges: the pure text colour (200, 0, 0) counts, while the
                           // field's (250, 240, 200) fails on green, and a half-way blend of the
                           // two counts as neither red nor black.
                           red += GetRValue(p) > 150 && GetGValue(p) < 60 && GetBValue(p) < 60;
                           black += GetRValue(p) < 40 && GetGValue(p) < 40 && GetBValue(p) < 40;
                         }
                       // More than 40 matches means that letters were drawn in the item colour,
                       // not just a few stray pixels. No black pixel means that no part of the
                       // text fell back to black.
                       EXPECT_GT(red, 40);
                       EXPECT_EQ(black, 0);
                       EndDialog(form.GetHandle(), IDCANCEL);
                     }});
}

}  // namespace
