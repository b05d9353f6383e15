// Modal dialogs: nested loops, the disabled owner, activation as dialogs come and go, WM_QUIT
// inside dialogs, and the dialog manager's keys.

#include <functional>
#include <thread>

#include "Probe.h"

using namespace probe;

namespace {

using DialogTest = Fixture;

// The tests post these from idle hooks, so the handlers run inside a dialog's own message loop and
// not inside the hook.
constexpr UINT kOpenInner = WM_APP + 1;
constexpr UINT kEndInner = WM_APP + 2;
constexpr UINT kOpenInnerOnOwner = WM_APP + 3;  // the inner dialog owned by the outer one's owner

// Nothing clears these handles when a dialog closes, so a test can still pass them to IsWindow or
// search the log for them after the dialog call has returned.
HWND outer = nullptr;
HWND inner = nullptr;
INT_PTR innerResult = 0;
HWND activeAfterInner = nullptr;
// Runs during the outer dialog's WM_INITDIALOG. Some tests store lambdas here that capture locals
// by reference, so they set it back to nullptr once the dialog call has returned.
std::function<void(HWND)> onInit;

// A popup with no controls at 0, 0. The size is in dialog units, not pixels.
DLGTEMPLATE Template(short cx = 100, short cy = 60) { return DLGTEMPLATE{WS_POPUP, 0, 0, 0, 0, cx, cy}; }

// The probe's log gets each message before it is handled. Returning FALSE for anything but
// WM_INITDIALOG leaves the default handling to the dialog manager.
INT_PTR InnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  log.push_back({w, m, wp, lp});
  if (m == WM_INITDIALOG) inner = w;
  if (m == kEndInner) EndDialog(w, 22);
  return m == WM_INITDIALOG;
}

INT_PTR OuterProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  log.push_back({w, m, wp, lp});
  if (m == WM_INITDIALOG) {
    outer = w;
    // `outer` is already set here, so a dialog that ends itself during init can still be named by
    // the test afterwards.
    if (onInit) onInit(w);
  }
  if (m == kOpenInner) {
    DLGTEMPLATE t = Template(50, 30);
    // Blocks in a nested loop until the inner dialog is gone. The outer dialog therefore ends
    // itself with 11 only after the inner result is stored, however the inner one ended.
    innerResult = DialogBoxIndirectParamW(nullptr, &t, w, InnerProc, 0);
    EndDialog(w, 11);
  }
  if (m == kOpenInnerOnOwner) {
    DLGTEMPLATE t = Template(50, 30);
    // For a popup GetParent gives the owner, so the inner dialog becomes a sibling of this one and
    // not its child in the owner chain.
    innerResult = DialogBoxIndirectParamW(nullptr, &t, GetParent(w), InnerProc, 0);
    // Must be read before EndDialog, which passes the activation on again.
    activeAfterInner = GetActiveWindow();
    EndDialog(w, 11);
  }
  return m == WM_INITDIALOG;
}

// Reduces the log to who gained or lost activation, in order. The high word of wParam is the
// minimized flag and is dropped.
std::vector<std::pair<HWND, WORD>> Activations() {
  std::vector<std::pair<HWND, WORD>> out;
  for (auto& r : log)
    if (r.message == WM_ACTIVATE) out.push_back({r.window, LOWORD(r.wParam)});
  return out;
}

TEST_F(DialogTest, NestedDialogsDisableTheirOwnersAndUnwindInOrder) {
  HWND main = Top(0, 0, 240, 320, RGB(255, 0, 0));
  HeadlessPump();
  // Drops the activation that main received when it was created, which would otherwise lead the
  // expected list.
  log.clear();
  outer = inner = nullptr;
  int step = 0;
  // Step 0 runs when the outer loop goes idle, step 1 when the inner one does. Later calls only
  // count.
  HeadlessSetIdleHook([&] {
    if (step == 0) {
      EXPECT_FALSE(IsWindowEnabled(main));
      EXPECT_EQ(GetActiveWindow(), outer);
      EXPECT_EQ(GetParent(outer), main);
      PostMessageW(outer, kOpenInner, 0, 0);
    } else if (step == 1) {
      EXPECT_FALSE(IsWindowEnabled(main));
      EXPECT_FALSE(IsWindowEnabled(outer));
      EXPECT_EQ(GetForegroundWindow(), inner);
      // A tap on the disabled main window goes nowhere.
      HeadlessTap(200, 300);
      PostMessageW(inner, kEndInner, 0, 0);
    }
    ++step;
  });
  DLGTEMPLATE t = Template();
  INT_PTR result = DialogBoxIndirectParamW(nullptr, &t, main, OuterProc, 0);
  EXPECT_EQ(result, 11);
  EXPECT_EQ(innerResult, 22);
  EXPECT_FALSE(IsWindow(outer));
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_TRUE(Of(main, WM_LBUTTONDOWN).empty());
  // Four handovers, main to outer, outer to inner and back the same way. In each the loser is told
  // before the winner.
  std::vector<std::pair<HWND, WORD>> expected = {{main, WA_INACTIVE},  {outer, WA_ACTIVE},   {outer, WA_INACTIVE},
                                                 {inner, WA_ACTIVE},   {inner, WA_INACTIVE}, {outer, WA_ACTIVE},
                                                 {outer, WA_INACTIVE}, {main, WA_ACTIVE}};
  EXPECT_EQ(Activations(), expected);
}

// An inner dialog owned by the main window that the outer dialog keeps disabled hands the
// activation back to the running outer dialog, not to the disabled main window.
TEST_F(DialogTest, InnerDialogOfADisabledOwnerGivesActivationToTheRunningDialog) {
  HWND main = Top(0, 0, 240, 320, RGB(255, 0, 0));
  HeadlessPump();
  outer = inner = activeAfterInner = nullptr;
  int step = 0;
  HeadlessSetIdleHook([&] {
    if (step == 0) PostMessageW(outer, kOpenInnerOnOwner, 0, 0);
    if (step == 1) PostMessageW(inner, kEndInner, 0, 0);
    ++step;
  });
  DLGTEMPLATE t = Template();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, main, OuterProc, 0), 11);
  EXPECT_EQ(innerResult, 22);
  EXPECT_EQ(activeAfterInner, outer);
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(DialogTest, QuitEndsEveryDialogAndStaysPending) {
  HWND main = Top(0, 0, 240, 320, RGB(255, 0, 0));
  int step = 0;
  // The first idle opens the inner dialog; the next one comes from the inner loop, so the quit
  // arrives with two loops running.
  HeadlessSetIdleHook([&] {
    if (step++ == 0)
      PostMessageW(outer, kOpenInner, 0, 0);
    else
      PostQuitMessage(4);
  });
  DLGTEMPLATE t = Template();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, main, OuterProc, 0), 11);  // ended after the inner one
  // InnerProc never called EndDialog here, so this result comes from the quit itself.
  EXPECT_EQ(innerResult, IDCANCEL);
  int code = 0;
  EXPECT_TRUE(HeadlessQuitPending(&code));
  EXPECT_EQ(code, 4);
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT, so a loop outside the dialogs would still see the quit.
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
}

TEST_F(DialogTest, EndDialogDuringInitReturnsWithoutShowing) {
  onInit = [](HWND w) { EndDialog(w, 7); };
  DLGTEMPLATE t = Template();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, nullptr, OuterProc, 0), 7);
  onInit = nullptr;
  EXPECT_TRUE(Of(outer, WM_SHOWWINDOW).empty());
  EXPECT_FALSE(IsWindow(outer));
}

TEST_F(DialogTest, EmptyFormTemplateIsResource101) {
  RECT rect{};
  DWORD style = 0;
  // Position and style have to be taken during init, because the window no longer exists when the
  // call returns.
  onInit = [&](HWND w) {
    GetWindowRect(w, &rect);
    style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
    EndDialog(w, IDOK);
  };
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(101), nullptr, OuterProc, 0), IDOK);
  onInit = nullptr;
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 372);   // 186 dialog units at 8 / 4
  EXPECT_EQ(rect.bottom, 190);  // 95 dialog units at 16 / 8
  EXPECT_EQ(style & (WS_POPUP | WS_CLIPCHILDREN), WS_POPUP | WS_CLIPCHILDREN);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(102), nullptr, OuterProc, 0), -1);
}

// Claims the arrow keys as an edit control does. The cases below show that this wins Left and
// Right but not Up and Down.
LRESULT WantArrows(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_GETDLGCODE) return DLGC_WANTARROWS;
  return ProbeProc(w, m, wp, lp);
}

// `toEdit` picks the child that has the focus, `delivered` says whether its WM_KEYDOWN arrives.
struct KeyCase {
  int key;
  bool toEdit;
  bool delivered;
};

TEST_F(DialogTest, DialogManagerConsumesArrowsAndReturnButEditKeepsItsKeys) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WantArrows;
  wc.lpszClassName = u"WANTARROWS";
  ASSERT_NE(RegisterClassW(&wc), 0);
  const KeyCase cases[] = {
      {VK_UP, false, false},    {VK_DOWN, false, false}, {VK_RETURN, false, false}, {VK_LEFT, false, false},
      {VK_RIGHT, false, false}, {VK_HOME, false, true},  {VK_ESCAPE, false, true},  {'A', false, true},
      {VK_LEFT, true, true},    {VK_RIGHT, true, true},  {VK_HOME, true, true},     {VK_END, true, true},
      {VK_UP, true, false},     {VK_DOWN, true, false},  {VK_RETURN, true, false},
  };
  HWND plain = nullptr, edit = nullptr;
  onInit = [&](HWND w) {
    plain = Child(w, 0, 0, 20, 20, RGB(0, 0, 255));
    edit = CreateWindowExW(0, u"WANTARROWS", u"", WS_CHILD | WS_VISIBLE, 30, 0, 20, 20, w, nullptr, nullptr, nullptr);
  };
  // Index of the next key to press. Each idle first checks the key pressed by the one before, so
  // with 15 cases the 16th idle checks cases[14] and ends the dialog.
  size_t next = 0;
  HeadlessSetIdleHook([&] {
    if (next > 0) {
      const KeyCase& c = cases[next - 1];
      HWND target = c.toEdit ? edit : plain;
      EXPECT_EQ(Of(target, WM_KEYDOWN).size(), c.delivered ? 1u : 0u) << "key " << c.key << " edit " << c.toEdit;
      // The low bit means pressed since the last query, so it is still set after the key has gone
      // up.
      EXPECT_EQ(GetAsyncKeyState(c.key) & 1, 1) << "the key state sees every key";
    }
    if (next == std::size(cases)) {
      EndDialog(outer, IDOK);
      return;
    }
    const KeyCase& c = cases[next++];
    SetFocus(c.toEdit ? edit : plain);
    // Cleared after SetFocus and before the press, so that earlier keys do not count towards this
    // case.
    log.clear();
    HeadlessKeyPress(c.key);
  });
  DLGTEMPLATE t = Template();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, nullptr, OuterProc, 0), IDOK);
  onInit = nullptr;
  EXPECT_EQ(next, std::size(cases));
}

}  // namespace

namespace {

TEST_F(DialogTest, MessageBoxReturnsTheButtonTapped) {
  struct Case {
    UINT type;
    int tapX;  // the box is 224 wide at x 8 on a 240-wide screen, buttons along its bottom
    int result;
  };
  // The middle of the box is 8 + 224 / 2 = 120, where the single OK button is hit; 60 and 180 fall
  // on either side of it, on the first and second button.
  const Case cases[] = {{MB_OK, 120, IDOK}, {MB_YESNO, 60, IDYES}, {MB_YESNO, 180, IDNO}, {MB_OKCANCEL, 180, IDCANCEL}};
  HWND main = Top(0, 0, 240, 320, RGB(255, 0, 0));
  for (const Case& c : cases) {
    bool mainDisabled = false;
    HeadlessSetIdleHook([&] {
      mainDisabled = !IsWindowEnabled(main);
      HeadlessTap(c.tapX, 230);
    });
    EXPECT_EQ(MessageBoxW(main, u"The file could not be closed.", u"Pelmora", c.type), c.result) << c.type;
    EXPECT_TRUE(mainDisabled);
  }
  EXPECT_EQ(GetActiveWindow(), main);
}

}  // namespace

namespace {

// The key poller's questions from its own thread: which window is in front, and does it carry a
// form object in its dialog user word.
TEST_F(DialogTest, ForegroundDialogAndItsUserWordAreReadableFromAnotherThread) {
  HWND main = Top(0, 0, 240, 320, RGB(255, 0, 0));
  HWND seenFront = nullptr;
  // Starts at -1 so that a word read as 0 differs from one that was never read.
  LONG_PTR seenWord = -1, mainWord = -1;
  onInit = [](HWND w) { SetWindowLongW(w, DWL_USER, 0x5150); };
  HeadlessSetIdleHook([&] {
    std::thread poller([&] {
      seenFront = GetForegroundWindow();
      seenWord = GetWindowLongW(seenFront, DWL_USER);
      mainWord = GetWindowLongW(main, DWL_USER);
    });
    // The window thread waits here without pumping messages, so the poller's calls must finish
    // without its help or the test hangs.
    poller.join();
    EndDialog(outer, IDOK);
  });
  DLGTEMPLATE t = Template();
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, main, OuterProc, 0), IDOK);
  onInit = nullptr;
  EXPECT_EQ(seenFront, outer);
  EXPECT_EQ(seenWord, 0x5150);
  EXPECT_EQ(mainWord, 0);
  // Asks again from a new thread once the dialog has gone, when main must be in front again.
  std::thread after([&] { seenFront = GetForegroundWindow(); });
  after.join();
  EXPECT_EQ(seenFront, main);
}

}  // namespace
