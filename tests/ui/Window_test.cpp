// CWindow: both dispatch tables route each message to its slot with unpacked arguments; the
// base behaviours; modal forms.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/diagnostics.h"
#include "platform/wm/Headless.h"
#include "ui/Window.h"

namespace {

// Gives decimal numbers with commas between them: {10, 20, 1} becomes "10,20,1", and an empty list
// gives "".
std::string Join(std::initializer_list<long long> values) {
  std::string s;
  for (long long v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

// Records each handler call as "Name(args)"; handlers with a result return a value of their own.
class Recorder : public CWindow {
 public:
  std::vector<std::string> calls;
  void Note(const char* name, std::initializer_list<long long> args) {
    calls.push_back(std::string(name) + "(" + Join(args) + ")");
  }

  // The DC handle differs from run to run, so only whether there is one is recorded, as 1 or 0.
  void OnPaint(HDC dc) override { Note("OnPaint", {dc != nullptr}); }
  void OnAfterPaint() override { Note("OnAfterPaint", {}); }
  LRESULT OnDrawItem(WPARAM w, LPARAM l) override {
    Note("OnDrawItem", {(long long)w, l});
    // The results run from 7 to 18 without a repeat, so a dispatch that returns another handler's
    // value is noticed.
    return 11;
  }
  LRESULT OnEraseBkgnd(HDC dc) override {
    Note("OnEraseBkgnd", {(long long)(uintptr_t)dc});
    return 7;
  }
  LRESULT OnCtlColorBtn(WPARAM w, LPARAM l) override {
    Note("OnCtlColorBtn", {(long long)w, l});
    return 12;
  }
  void OnClose() override { Note("OnClose", {}); }
  void OnDestroy() override { Note("OnDestroy", {}); }
  void OnDblClick(int b) override { Note("OnDblClick", {b}); }
  LRESULT OnButtonUp(int b, int px, int py, WPARAM k) override {
    Note("OnButtonUp", {b, px, py, (long long)k});
    return 17;
  }
  LRESULT OnButtonDown(int b, int px, int py, WPARAM k) override {
    Note("OnButtonDown", {b, px, py, (long long)k});
    return 16;
  }
  void OnMouseMove(int px, int py, WPARAM k) override { Note("OnMouseMove", {px, py, (long long)k}); }
  LRESULT OnMouseWheel(WORD k, short d, int px, int py) override {
    Note("OnMouseWheel", {k, d, px, py});
    return 18;
  }
  void OnCaptureChanged(LPARAM l) override { Note("OnCaptureChanged", {l}); }
  void OnKeyUp(WPARAM k, LPARAM l) override { Note("OnKeyUp", {(long long)k, l}); }
  void OnKeyDown(WPARAM k, LPARAM l) override { Note("OnKeyDown", {(long long)k, l}); }
  void OnHotKey(WPARAM w, LPARAM l) override { Note("OnHotKey", {(long long)w, l}); }
  void OnChar(WCHAR c, LPARAM l) override { Note("OnChar", {c, l}); }
  LRESULT OnInitDialog(HWND) override {
    Note("OnInitDialog", {});
    return 15;
  }
  void OnShowWindow(WPARAM w) override { Note("OnShowWindow", {(long long)w}); }
  void OnCommand(WORD id, WORD code, LPARAM l) override { Note("OnCommand", {id, code, l}); }
  void OnSysCommand(WPARAM w, int px, int py) override { Note("OnSysCommand", {(long long)w, px, py}); }
  LRESULT OnNotify(WPARAM w, NMHDR* h) override {
    // A null header is recorded as -1 rather than read.
    Note("OnNotify", {(long long)w, h ? (long long)h->code : -1});
    return 9;
  }
  void OnTimer(UINT_PTR id) override { Note("OnTimer", {(long long)id}); }
  void OnSize(LPARAM l, WPARAM w) override { Note("OnSize", {l, (long long)w}); }
  LRESULT OnWindowPosChanged(LPARAM l) override {
    Note("OnWindowPosChanged", {l});
    return 8;
  }
  LRESULT OnActivate(WORD s, WORD m, LPARAM l) override {
    Note("OnActivate", {s, m, l});
    return 10;
  }
  LRESULT OnSetFocus(WPARAM w) override {
    Note("OnSetFocus", {(long long)w});
    return 13;
  }
  LRESULT OnKillFocus(WPARAM w) override {
    Note("OnKillFocus", {(long long)w});
    return 14;
  }
};

// The WM_NOTIFY row keeps the address of this object, so it has to live as long as the table. Its
// code 0x8193 shows up as 33171 in the expected call.
NMHDR notice{nullptr, 3, 0x8193};

// Names the dispatch that must route a message. The other one must not reach a handler with it.
enum Route { kBoth, kWindowOnly, kDialogOnly };

struct Row {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  Route route;
  const char* call;  // the handler call both tables (or the one named) make
  LRESULT result;    // what the dispatch returns
};

// The expected text shows how the arguments are unpacked. WM_SIZE passes lParam whole: 40 * 65536
// + 30 = 2621470. Mouse positions and the wheel distance are signed 16-bit halves, so -5 stored as
// 65531 must come back as -5. WM_CHAR keeps the low 16 bits, 0x10041 giving 65. The three mouse
// buttons arrive as 0 for left, 1 for right and 2 for middle.
const Row kRows[] = {
    {WM_DESTROY, 0, 0, kBoth, "OnDestroy()", 0},
    {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(30, 40), kBoth, "OnSize(2621470,2)", 0},
    {WM_CLOSE, 0, 0, kBoth, "OnClose()", 0},
    {WM_ERASEBKGND, 0x1234, 0, kBoth, "OnEraseBkgnd(4660)", 7},
    {WM_SHOWWINDOW, 1, 0, kBoth, "OnShowWindow(1)", 0},
    {WM_WINDOWPOSCHANGED, 0, 0x99, kBoth, "OnWindowPosChanged(153)", 8},
    {WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&notice), kBoth, "OnNotify(5,33171)", 9},
    {WM_KEYDOWN, VK_DOWN, 1, kBoth, "OnKeyDown(40,1)", 0},
    {WM_KEYUP, VK_UP, 0xC0000001, kBoth, "OnKeyUp(38,3221225473)", 0},
    {WM_CHAR, 0x10041, 1, kBoth, "OnChar(65,1)", 0},
    {WM_COMMAND, MAKEWPARAM(7, 3), 0x77, kBoth, "OnCommand(7,3,119)", 0},
    {WM_SYSCOMMAND, 0xF020, MAKELPARAM(3, 4), kBoth, "OnSysCommand(61472,3,4)", 0},
    {WM_TIMER, 111, 0, kBoth, "OnTimer(111)", 0},
    {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-5), 7), kBoth, "OnMouseMove(-5,7,1)", 0},  // left of it
    {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, static_cast<WORD>(-2)), kBoth, "OnMouseMove(3,-2,1)", 0},  // above it
    {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20), kBoth, "OnButtonDown(0,10,20,1)", 16},
    {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 20), kBoth, "OnButtonDown(1,10,20,2)", 16},
    {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(1, 2), kBoth, "OnButtonDown(2,1,2,16)", 16},
    {WM_LBUTTONUP, 0, MAKELPARAM(10, 20), kBoth, "OnButtonUp(0,10,20,0)", 17},
    {WM_RBUTTONUP, 0, MAKELPARAM(5, 6), kBoth, "OnButtonUp(1,5,6,0)", 17},
    {WM_MBUTTONUP, 0, MAKELPARAM(5, 6), kBoth, "OnButtonUp(2,5,6,0)", 17},
    {WM_LBUTTONDBLCLK, 0, 0, kBoth, "OnDblClick(0)", 0},
    {WM_RBUTTONDBLCLK, 0, 0, kBoth, "OnDblClick(1)", 0},
    {WM_MBUTTONDBLCLK, 0, 0, kBoth, "OnDblClick(2)", 0},
    {WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-120)), MAKELPARAM(5, 6), kBoth, "OnMouseWheel(4,-120,5,6)",
     18},
    {WM_HOTKEY, 3, 4, kBoth, "OnHotKey(3,4)", 0},
    {WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 1), 0x55, kWindowOnly, "OnActivate(2,1,85)", 10},
    {WM_CAPTURECHANGED, 0, 0x42, kWindowOnly, "OnCaptureChanged(66)", 0},
    {WM_INITDIALOG, 0, 0, kDialogOnly, "OnInitDialog()", 15},
    {WM_SETFOCUS, 9, 0, kDialogOnly, "OnSetFocus(9)", 13},
    {WM_KILLFOCUS, 9, 0, kDialogOnly, "OnKillFocus(9)", 14},
    {WM_DRAWITEM, 1, 2, kDialogOnly, "OnDrawItem(1,2)", 11},
    {WM_CTLCOLORBTN, 3, 4, kDialogOnly, "OnCtlColorBtn(3,4)", 12},
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Armed before the start and disarmed after the stop, so that a hang in either is covered too.
    HeadlessSetWatchdog(60);
    ASSERT_TRUE(HeadlessStart(240, 320));
  }
  void TearDown() override {
    HeadlessStop();
    HeadlessSetWatchdog(0);
  }
};

TEST_F(WindowTest, WindowDispatchRoutesEachMessageToItsSlot) {
  Recorder w;
  ASSERT_NE(w.Create(nullptr, u"RECORDWND", 0, u"", 0, 0, 50, 50, nullptr, 0), nullptr);
  for (const Row& row : kRows) {
    // Creating the window and the row before have left calls of their own, which must not count
    // for this row.
    w.calls.clear();
    LRESULT result = SendMessageW(w.GetHandle(), row.message, row.wParam, row.lParam);
    if (row.route == kDialogOnly) {
      EXPECT_TRUE(w.calls.empty()) << row.call << " must not be routed for a window";
      // The result is not compared here, whereas the dialog test expects 0 for a message it does
      // not route.
      continue;
    }
    // Stops the test when the count is wrong, because the next line reads the first element.
    ASSERT_EQ(w.calls.size(), 1u) << row.call;
    EXPECT_EQ(w.calls[0], row.call);
    EXPECT_EQ(result, row.result) << row.call;
  }
  w.calls.clear();
  InvalidateRect(w.GetHandle(), nullptr, FALSE);
  // WM_PAINT is kept out of the table because it makes two calls, whose order matters. The window
  // is invalidated first so that there is something to paint.
  SendMessageW(w.GetHandle(), WM_PAINT, 0, 0);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"OnPaint(1)", "OnAfterPaint()"}));
}

TEST_F(WindowTest, DialogDispatchRoutesEachMessageToItsSlot) {
  Recorder form;
  // RunModal returns only after EndModal, so the checks run from the idle hook, inside the modal
  // loop, while the form has a window.
  HeadlessSetIdleHook([&] {
    HWND h = form.GetHandle();
    for (const Row& row : kRows) {
      form.calls.clear();
      // Called directly instead of through SendMessageW, so the value compared is the one the
      // procedure itself returns.
      LRESULT result = form.DialogProc(h, row.message, row.wParam, row.lParam);
      if (row.route == kWindowOnly) {
        EXPECT_TRUE(form.calls.empty()) << row.call << " must not be routed for a dialog";
        EXPECT_EQ(result, 0) << row.call;
        continue;
      }
      ASSERT_EQ(form.calls.size(), 1u) << row.call;
      EXPECT_EQ(form.calls[0], row.call);
      EXPECT_EQ(result, row.result) << row.call;
    }
    form.calls.clear();
    EXPECT_EQ(form.DialogProc(h, WM_CREATE, 0, 0), 0);  // not in the dialog table
    EXPECT_TRUE(form.calls.empty());
    // Lets RunModal return; the 5 comes out as its result.
    form.EndModal(5);
  });
  EXPECT_EQ(form.RunModal(0, nullptr), 5);
}

// Sees every message that reaches the object's dispatch.
class Tracer : public CWindow {
 public:
  // Message numbers in order of arrival, so front() is the first one the object received.
  std::vector<UINT> seen;
  HWND handleInCreate = nullptr;
  LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam) override {
    // Noted inside the handler to prove that the handle is stored before OnCreate runs, not only
    // once Create has returned.
    handleInCreate = GetHandle();
    return CWindow::OnCreate(window, wParam, lParam);
  }
  LRESULT WindowProc(HWND h, UINT m, WPARAM w, LPARAM l) override {
    // Noted before the base class handles it, so messages sent from within that handling are
    // listed after it.
    seen.push_back(m);
    return CWindow::WindowProc(h, m, w, l);
  }
  INT_PTR DialogProc(HWND h, UINT m, WPARAM w, LPARAM l) override {
    seen.push_back(m);
    return CWindow::DialogProc(h, m, w, l);
  }
};

TEST_F(WindowTest, MessagesBeforeCreateGoToTheDefaultProcedure) {
  Tracer w;
  HWND h = w.Create(nullptr, u"TRACEWND", 0, u"", 0, 0, 10, 10, nullptr, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_FALSE(w.seen.empty());
  EXPECT_EQ(w.seen.front(), WM_CREATE);  // WM_NCCREATE came first but had no object yet
  EXPECT_EQ(w.handleInCreate, h);
  // The user slot of the window holds the object's address. The bare window below has 0 there.
  EXPECT_EQ(GetWindowLongW(h, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&w));
  // A window of the class made without an object is served by the default procedure.
  HWND bare = CreateWindowExW(0, u"TRACEWND", u"", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(GetWindowLongW(bare, GWL_USERDATA), 0);
  // Setting and reading back a title of five characters shows that messages still get an answer
  // without an object.
  SetWindowTextW(bare, u"plain");
  EXPECT_EQ(GetWindowTextLengthW(bare), 5);
}

TEST_F(WindowTest, DialogMessagesBeforeInitDialogReturnZero) {
  Tracer form;
  HeadlessSetIdleHook([&] { form.EndModal(IDOK); });
  EXPECT_EQ(form.RunModal(0, nullptr), IDOK);
  ASSERT_FALSE(form.seen.empty());
  EXPECT_EQ(form.seen.front(), WM_INITDIALOG);
  // Without an object in the user slot only WM_INITDIALOG is taken.
  EXPECT_EQ(CWindow::StaticDialogProc(nullptr, WM_COMMAND, 1, 0), 0);
}

TEST_F(WindowTest, WindowsOfAnExistingClassLeaveNoDrawingObjectsBehind) {
  {
    Tracer first;
    ASSERT_NE(first.Create(nullptr, u"ICONWND", 0, u"", 0, 0, 10, 10, nullptr, 0), nullptr);
  }
  // Counted after the first window has registered the class, so that whatever registration creates
  // is already part of the baseline.
  const int live = GdiLiveObjectCount();
  // Three rounds let a leak of one object per window add up; the count must end exactly where it
  // began.
  for (int i = 0; i < 3; ++i) {
    Tracer again;
    ASSERT_NE(again.Create(nullptr, u"ICONWND", 0, u"", 0, 0, 10, 10, nullptr, 0), nullptr);
    DestroyWindow(again.GetHandle());
  }
  EXPECT_EQ(GdiLiveObjectCount(), live);
}

TEST_F(WindowTest, RunningAFormsModalLoopAgainStops) {
  // In this style the death test runs the test program anew for the child process instead of
  // carrying on in a bare fork, which matters when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The hook runs inside the first RunModal, so its own call is the second on the same form. The
  // process has to end with this message.
  EXPECT_DEATH(
      {
        CWindow form;
        HeadlessSetIdleHook([&] { form.RunModal(0, nullptr); });
        form.RunModal(0, nullptr);
      },
      "RunModal was called on a form whose modal loop is running");
}

TEST_F(WindowTest, CloseLeavesTheWindowOpen) {
  CWindow w;
  HWND h = w.Create(nullptr, u"PLAINWND", WS_VISIBLE, u"", 0, 0, 10, 10, nullptr, 0);
  SendMessageW(h, WM_CLOSE, 0, 0);
  // Handles anything WM_CLOSE may have posted, so a delayed destruction would show in the check
  // below.
  HeadlessPump();
  EXPECT_TRUE(IsWindow(h));
}

// One command id and the way a modal form should react to it.
struct CommandCase {
  WORD id;
  INT_PTR result;  // -1: the form stays open and the test ends it with 9
};

TEST_F(WindowTest, CommandsOkAndCancelEndAModalFormOnly) {
  const CommandCase cases[] = {{IDOK, IDOK}, {IDCANCEL, IDCANCEL}, {3, -1}};
  for (const auto& c : cases) {
    CWindow form;
    // Counts idle calls. The first sends the command; a second one comes only if the form is still
    // open, and ends it with 9. IDOK therefore returns IDOK at once, while id 3 leads to 9.
    int step = 0;
    HeadlessSetIdleHook([&] {
      if (step++ == 0)
        SendMessageW(form.GetHandle(), WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
      else
        form.EndModal(9);
    });
    EXPECT_EQ(form.RunModal(0, nullptr), c.result < 0 ? 9 : c.result) << c.id;
  }
  // The same commands sent to a window that is not modal must leave it open.
  CWindow plain;
  HWND h = plain.Create(nullptr, u"PLAINWND", 0, u"", 0, 0, 10, 10, nullptr, 0);
  SendMessageW(h, WM_COMMAND, IDOK, 0);
  SendMessageW(h, WM_COMMAND, IDCANCEL, 0);
  HeadlessPump();
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(WindowTest, RunModalWithResource101SizesTheFormFromTheTemplate) {
  CWindow main;
  main.Create(nullptr, u"PLAINWND", WS_VISIBLE, u"", 0, 0, 240, 320, nullptr, 0);
  CWindow form;
  int width = 0, height = 0;
  BOOL ownerEnabled = TRUE;
  // Size and owner state are read while the form is open, because its window is gone once RunModal
  // has returned.
  HeadlessSetIdleHook([&] {
    width = form.GetWidth();
    height = form.GetHeight();
    ownerEnabled = IsWindowEnabled(main.GetHandle());
    form.EndModal(IDCANCEL);
  });
  EXPECT_EQ(form.RunModal(101, main.GetHandle()), IDCANCEL);
  EXPECT_EQ(width, 372);
  EXPECT_EQ(height, 190);
  // The owner is disabled for as long as the form is open and enabled again afterwards.
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(main.GetHandle()));
  EXPECT_FALSE(IsWindow(form.GetHandle()));
}

// Counts paints and draws nothing.
class Painter : public CWindow {
 public:
  int paints = 0;
  void OnPaint(HDC) override { ++paints; }
};

TEST_F(WindowTest, RedrawPaintsAtOnceAndMoveToStoresTheRectangle) {
  Painter w;
  w.Create(nullptr, u"PAINTWND", WS_VISIBLE, u"", 0, 0, 40, 30, nullptr, 0);
  // Gets the first paint out of the way, so that the count taken next is a steady baseline.
  HeadlessPump();
  int before = w.paints;
  w.Redraw();
  // No pump runs in between, so the paint must have happened inside Redraw itself.
  EXPECT_EQ(w.paints, before + 1);
  w.MoveTo(5, 6, 70, 80);
  // The last two arguments are width and height, not the right and bottom edges: 70 stays 70
  // although x is 5.
  EXPECT_EQ(w.GetWidth(), 70);
  EXPECT_EQ(w.GetHeight(), 80);
  HWND h = w.GetHandle();
  w.Show(SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(h));
  {
    Painter scoped;
    // The handle is kept outside the scope so that it can still be tested after the object has
    // gone.
    h = scoped.Create(nullptr, u"PAINTWND", 0, u"", 0, 0, 1, 1, nullptr, 0);
    EXPECT_TRUE(IsWindow(h));
  }
  EXPECT_FALSE(IsWindow(h));  // the destructor destroyed it
}

}  // namespace
