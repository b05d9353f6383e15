// The system's single-line "edit" class on the headless backend: text, selection, typing and
// deleting (surrogate pairs as one character), caret keys inside a dialog, the limit, the
// clipboard, change notices, painting with the parent's colours, scrolling and the pointer,
// Escape handed to the parent.

#include <string>
#include <vector>

#include "Probe.h"
#include "platform/backend/Backend.h"

using namespace probe;

namespace {

constexpr WORD kEditId = 7;
constexpr int kEditX = 10, kEditY = 10, kEditW = 120, kEditH = 32;
// The edit's client area on the screen: inside its 1-pixel border.
constexpr int kClientX = kEditX + 1, kClientY = kEditY + 1, kClientW = kEditW - 2, kClientH = kEditH - 2;

constexpr COLORREF kFieldColor = RGB(10, 200, 30);
constexpr COLORREF kTextColor = RGB(200, 0, 0);

// The parent: counts EN_CHANGE of the edit and, when `answer` is set, gives it colours.
int changes = 0;
bool answer = false;
std::vector<std::pair<WPARAM, LPARAM>> colorRequests;
HBRUSH fieldBrush = nullptr;

LRESULT HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND && HIWORD(wp) == EN_CHANGE && LOWORD(wp) == kEditId) ++changes;
  if (m == WM_CTLCOLOREDIT) {
    colorRequests.push_back({wp, lp});
    if (!answer) return 0;
    SetTextColor(reinterpret_cast<HDC>(wp), kTextColor);
    SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
    return reinterpret_cast<LRESULT>(fieldBrush);
  }
  return ProbeProc(w, m, wp, lp);
}

struct Step {
  enum Kind { Type, Key, ShiftKey, CtrlKey } kind;
  std::u16string text;
  int key = 0;
};
Step T(std::u16string text) { return {Step::Type, std::move(text), 0}; }
Step K(int key) { return {Step::Key, {}, key}; }
Step SK(int key) { return {Step::ShiftKey, {}, key}; }
Step CK(int key) { return {Step::CtrlKey, {}, key}; }

void Drive(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    switch (s.kind) {
      case Step::Type:
        HeadlessType(s.text.c_str());
        break;
      case Step::Key:
        HeadlessKeyPress(s.key);
        break;
      case Step::ShiftKey:
      case Step::CtrlKey: {
        int modifier = s.kind == Step::ShiftKey ? VK_SHIFT : VK_CONTROL;
        HeadlessKeyDown(modifier);
        HeadlessKeyPress(s.key);
        HeadlessKeyUp(modifier);
        break;
      }
    }
  }
  HeadlessPump();
}

std::u16string TextOf(HWND edit) {
  std::u16string out(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, u'\0');
  out.resize(static_cast<size_t>(GetWindowTextW(edit, out.data(), static_cast<int>(out.size()))));
  return out;
}

std::pair<DWORD, DWORD> Selection(HWND edit) {
  DWORD start = 99, end = 99;
  LRESULT packed = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(LOWORD(static_cast<DWORD>(packed)), start);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(packed)), end);
  return {start, end};
}

int PosX(HWND edit, int index) {
  return static_cast<SHORT>(LOWORD(static_cast<DWORD>(SendMessageW(edit, EM_POSFROMCHAR, index, 0))));
}

class EditTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = u"EDITHOST";
    ASSERT_NE(RegisterClassW(&wc), 0);
    changes = 0;
    answer = false;
    colorRequests.clear();
    fieldBrush = CreateSolidBrush(kFieldColor);
    host = CreateWindowExW(0, u"EDITHOST", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    colors[host] = RGB(128, 128, 128);
    ASSERT_TRUE(host);
  }
  void TearDown() override {
    Fixture::TearDown();
    DeleteObject(fieldBrush);
  }

  // The edit as the text form makes it (class name in another case, no id there; here an id so
  // the notices can be told apart).
  HWND MakeEdit(HWND parent, const char16_t* text, int width = kEditW) {
    HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, kEditX, kEditY, width, kEditH,
                                parent, reinterpret_cast<HMENU>(uintptr_t{kEditId}), nullptr, nullptr);
    EXPECT_TRUE(edit);
    SetWindowTextW(edit, text);
    SetFocus(edit);
    HeadlessPump();
    return edit;
  }

  HWND host = nullptr;
};

TEST_F(EditTest, TextRoundTripsWithoutNoticesAndPutsTheCaretAtTheStart) {
  const std::u16string cases[] = {u"", u"Zahnarzt", u"Stra\u00DFe \U0001F600 \U00020000!", std::u16string(500, u'x')};
  HWND edit = MakeEdit(host, u"old");
  for (const auto& text : cases) {
    SCOPED_TRACE(std::string(text.begin(), text.begin() + std::min<size_t>(text.size(), 10)));
    SendMessageW(edit, EM_SETSEL, 1, 2);
    ASSERT_TRUE(SetWindowTextW(edit, text.c_str()));
    EXPECT_EQ(GetWindowTextLengthW(edit), static_cast<int>(text.size()));
    EXPECT_EQ(TextOf(edit), text);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD{0}, DWORD{0}));
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(EditTest, TypingAndDeletingEditAroundTheSelection) {
  struct Case {
    const char* name;
    const char16_t* text;
    int selStart, selEnd;
    std::vector<Step> steps;
    const char16_t* expected;
    DWORD caret;
    int notices;
  };
  const Case cases[] = {
      {"typing replaces the selection", u"hello", 1, 3, {T(u"X")}, u"hXlo", 2, 1},
      {"select all then type", u"hello", 0, -1, {T(u"a"), T(u"b")}, u"ab", 2, 2},
      {"one commit is one change", u"hello", 0, -1, {T(u"Z\u00FCrich")}, u"Z\u00FCrich", 6, 1},
      {"backspace at the start", u"hello", 0, 0, {K(VK_BACK)}, u"hello", 0, 0},
      {"backspace at the end", u"hello", 5, 5, {K(VK_BACK)}, u"hell", 4, 1},
      {"delete at the end", u"hello", 5, 5, {K(VK_DELETE)}, u"hello", 5, 0},
      {"delete at the start", u"hello", 0, 0, {K(VK_DELETE)}, u"ello", 0, 1},
      {"backspace over a pair", u"a\U0001F600b", 3, 3, {K(VK_BACK)}, u"ab", 1, 1},
      {"delete over a pair", u"a\U0001F600b", 1, 1, {K(VK_DELETE)}, u"ab", 1, 1},
      {"delete removes the selection", u"hello", 1, 4, {K(VK_DELETE)}, u"ho", 1, 1},
      {"right steps over a pair", u"a\U0001F600b", 1, 1, {K(VK_RIGHT), T(u"x")}, u"a\U0001F600xb", 4, 1},
      {"left steps over a pair", u"a\U0001F600b", 3, 3, {K(VK_LEFT), T(u"x")}, u"ax\U0001F600b", 2, 1},
      {"a selection inside a pair snaps to its start", u"a\U0001F600b", 2, 2, {T(u"x")}, u"ax\U0001F600b", 2, 1},
      {"left collapses a selection to its start", u"hello", 1, 4, {K(VK_LEFT), T(u"x")}, u"hxello", 2, 1},
      {"right collapses a selection to its end", u"hello", 1, 4, {K(VK_RIGHT), T(u"x")}, u"hellxo", 5, 1},
      {"home and end", u"abc", 1, 1, {K(VK_HOME), T(u"<"), K(VK_END), T(u">")}, u"<abc>", 5, 2},
      {"shift extends", u"abcd", 1, 1, {SK(VK_RIGHT), SK(VK_RIGHT), T(u"x")}, u"axd", 2, 1},
      {"shift+home selects to the start", u"abcd", 3, 3, {SK(VK_HOME), K(VK_DELETE)}, u"d", 0, 1},
      {"a typed pair is one character", u"ab", 2, 2, {T(u"\U0001F600"), K(VK_BACK), T(u"c")}, u"abc", 3, 3},
      {"control characters are not inserted", u"", 0, 0, {T(u"a\tb\x7F\r\nc\x01")}, u"abc", 3, 1},
      {"a lone low surrogate is dropped", u"", 0, 0, {T(u"a\xDC00z")}, u"az", 2, 1},
      {"ctrl+a then typing replaces all", u"hello", 2, 2, {CK('A'), T(u"z")}, u"z", 1, 1},
  };
  HWND edit = MakeEdit(host, u"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(edit, c.text);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.selStart), static_cast<LPARAM>(c.selEnd));
    changes = 0;
    Drive(c.steps);
    EXPECT_EQ(TextOf(edit), std::u16string(c.expected));
    EXPECT_EQ(Selection(edit), std::make_pair(c.caret, c.caret));
    EXPECT_EQ(changes, c.notices);
  }
}

TEST_F(EditTest, SetSelectionClampsAndMinusOneMeansTheEnd) {
  struct Case {
    int start, end;
    DWORD wantStart, wantEnd;
  } const cases[] = {{0, -1, 0, 5}, {2, 99, 2, 5}, {4, 1, 1, 4}, {3, 3, 3, 3}, {-1, 0, 3, 3}};
  HWND edit = MakeEdit(host, u"hello");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start * 100 + c.end);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.start), static_cast<LPARAM>(c.end));
    EXPECT_EQ(Selection(edit), std::make_pair(c.wantStart, c.wantEnd));
  }
  // EM_GETSEL also works without out-parameters.
  SendMessageW(edit, EM_SETSEL, 1, 4);
  EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), static_cast<LRESULT>(MAKELONG(1, 4)));
}

TEST_F(EditTest, LimitStopsTypingPastingAndReplacingButNotSettingText) {
  struct Case {
    const char* name;
    int limit;
    const char16_t* text;
    std::vector<Step> steps;
    const char16_t* expected;
    int notices;
  };
  const Case cases[] = {
      {"typing stops at the limit", 5, u"abc", {T(u"d"), T(u"e"), T(u"f"), T(u"g")}, u"abcde", 2},
      {"a commit is cut at the limit", 5, u"abc", {T(u"defg")}, u"abcde", 1},
      {"a pair that does not fit is refused", 4, u"abc", {T(u"\U0001F600")}, u"abc", 0},
      {"typing over a selection may use its room", 3, u"abc", {SK(VK_HOME), T(u"xyz!")}, u"xyz", 1},
      {"deleting works above the limit", 2, u"abcd", {K(VK_BACK)}, u"abc", 1},
  };
  HWND edit = MakeEdit(host, u"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), c.limit);
    SetWindowTextW(edit, c.text);  // not limited
    EXPECT_EQ(TextOf(edit), std::u16string(c.text));
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // caret at the end, nothing selected
    changes = 0;
    Drive(c.steps);
    EXPECT_EQ(TextOf(edit), std::u16string(c.expected));
    EXPECT_EQ(changes, c.notices);
  }
  SendMessageW(edit, EM_LIMITTEXT, 4, 0);
  SetWindowTextW(edit, u"ab");
  SendMessageW(edit, EM_SETSEL, 2, 2);
  changes = 0;
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"cdef"));
  EXPECT_EQ(TextOf(edit), u"abcd");
  EXPECT_EQ(changes, 1);
  SendMessageW(edit, EM_LIMITTEXT, 0, 0);
  EXPECT_GE(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
}

TEST_F(EditTest, ClipboardKeysCopyCutAndPasteOneLine) {
  const BackendOps* backend = CurrentBackend();
  ASSERT_TRUE(backend);
  HWND edit = MakeEdit(host, u"Zahn \U0001F600 arzt");
  SendMessageW(edit, EM_SETSEL, 0, 7);
  Drive({CK('C')});
  EXPECT_EQ(backend->getClipboard(), "Zahn \xF0\x9F\x98\x80");
  EXPECT_EQ(changes, 0);
  Drive({K(VK_END), CK('V')});
  EXPECT_EQ(TextOf(edit), u"Zahn \U0001F600 arztZahn \U0001F600");
  EXPECT_EQ(changes, 1);
  SendMessageW(edit, EM_SETSEL, 0, 5);
  Drive({CK('X')});
  EXPECT_EQ(backend->getClipboard(), "Zahn ");
  EXPECT_EQ(TextOf(edit), u"\U0001F600 arztZahn \U0001F600");
  EXPECT_EQ(changes, 2);
  // A single-line field takes the first line of what is pasted, without control characters.
  backend->setClipboard("one\ttwo\nthree");
  Drive({CK('A'), CK('V')});
  EXPECT_EQ(TextOf(edit), u"onetwo");
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{6}, DWORD{6}));
  // Nothing selected: copying leaves the clipboard alone.
  Drive({CK('C')});
  EXPECT_EQ(backend->getClipboard(), "one\ttwo\nthree");
}

// The dialog manager takes Up, Down and Return for itself and leaves the caret keys to the edit.
HWND dialogEdit = nullptr;
WNDPROC editProc = nullptr;
std::vector<int> keysAtEdit;

LRESULT RecordingEditProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_KEYDOWN) keysAtEdit.push_back(static_cast<int>(wp));
  return CallWindowProcW(editProc, w, m, wp, lp);
}

INT_PTR EditDialogProc(HWND w, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    dialogEdit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 2, 5, 150, 32, w, nullptr, nullptr,
                                 nullptr);
    editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongW(dialogEdit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(RecordingEditProc)));
    return TRUE;
  }
  return FALSE;
}

TEST_F(EditTest, CaretKeysInAModalDialogReachTheEditButUpDownAndReturnDoNot) {
  struct Case {
    int key;
    bool reaches;
    DWORD caret;  // from caret 2 in "abcd"
  } const cases[] = {{VK_LEFT, true, 1}, {VK_RIGHT, true, 3}, {VK_HOME, true, 0},   {VK_END, true, 4},
                     {VK_UP, false, 2},  {VK_DOWN, false, 2}, {VK_RETURN, false, 2}};
  dialogEdit = nullptr;
  keysAtEdit.clear();
  bool ran = false;
  HeadlessSetIdleHook([&] {
    HWND dialog = GetParent(dialogEdit);
    if (ran) return;
    ran = true;
    SetFocus(dialogEdit);
    SetWindowTextW(dialogEdit, u"abcd");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      SendMessageW(dialogEdit, EM_SETSEL, 2, 2);
      keysAtEdit.clear();
      HeadlessKeyPress(c.key);
      HeadlessPump();
      EXPECT_EQ(keysAtEdit, c.reaches ? std::vector<int>{c.key} : std::vector<int>{});
      EXPECT_EQ(Selection(dialogEdit), std::make_pair(c.caret, c.caret));
      EXPECT_EQ(TextOf(dialogEdit), u"abcd");
    }
    EndDialog(dialog, IDOK);
  });
  DLGTEMPLATE t{WS_POPUP, 0, 0, 0, 0, 120, 100};
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, host, EditDialogProc, 0), IDOK);
  EXPECT_TRUE(ran);
}

// Pixels of the edit's client area matching `pred` in rows [top, bottom).
template <typename Pred>
int CountPixels(int left, int top, int right, int bottom, Pred pred) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += pred(HeadlessScreenPixel(x, y)) ? 1 : 0;
  return n;
}

bool Reddish(COLORREF c) { return GetRValue(c) > 120 && GetGValue(c) < 80 && GetBValue(c) < 80; }
bool Dark(COLORREF c) { return GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80; }

TEST_F(EditTest, PaintingAsksTheParentForColoursAndUsesThem) {
  answer = true;
  HWND edit = MakeEdit(host, u"Zahnarzt");
  ASSERT_FALSE(colorRequests.empty());
  EXPECT_EQ(colorRequests.back().second, reinterpret_cast<LPARAM>(edit));
  EXPECT_NE(colorRequests.back().first, WPARAM{0});
  // The field is filled with the parent's brush; the text is drawn in the parent's colour.
  EXPECT_EQ(HeadlessScreenPixel(kClientX + kClientW - 2, kClientY + 1), kFieldColor);
  EXPECT_EQ(HeadlessScreenPixel(kClientX + 1, kClientY + kClientH - 2), kFieldColor);
  int right = kClientX + kClientW;
  EXPECT_GT(CountPixels(kClientX, kClientY, right, kClientY + kClientH, Reddish), 20);
  EXPECT_EQ(CountPixels(kClientX, kClientY, right, kClientY + kClientH, Dark), 0);
  // The window system's 1-pixel border stays around it.
  EXPECT_EQ(HeadlessScreenPixel(kEditX, kEditY + 5), RGB(0, 0, 0));

  // Selected text is drawn on a highlight, so little of the field's colour is left behind it.
  int textRight = kClientX + PosX(edit, 7) + 2;
  auto field = [](COLORREF c) { return c == kFieldColor; };
  int plain = CountPixels(kClientX + 3, kClientY + 8, textRight, kClientY + kClientH - 8, field);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  HeadlessPump();
  int selected = CountPixels(kClientX + 3, kClientY + 8, textRight, kClientY + kClientH - 8, field);
  EXPECT_GT(plain, 100);
  EXPECT_LT(selected, plain / 5);

  // The focused field draws a caret in the text colour; without focus there is none.
  SetWindowTextW(edit, u"");
  HeadlessPump();
  auto caretColumn = [&] { return CountPixels(kClientX, kClientY, kClientX + 8, kClientY + kClientH, Reddish); };
  EXPECT_GT(caretColumn(), 10);
  SetFocus(host);
  HeadlessPump();
  EXPECT_EQ(caretColumn(), 0);
  SetFocus(edit);
  SetWindowTextW(edit, u"Zahnarzt");

  // Without an answer the field is white with black text.
  answer = false;
  InvalidateRect(edit, nullptr, TRUE);
  SendMessageW(edit, EM_SETSEL, 0, 0);
  HeadlessPump();
  EXPECT_EQ(HeadlessScreenPixel(kClientX + kClientW - 2, kClientY + 1), RGB(255, 255, 255));
  EXPECT_GT(CountPixels(kClientX, kClientY, right, kClientY + kClientH, Dark), 20);
}

TEST_F(EditTest, TheCaretStaysInViewOfANarrowField) {
  constexpr int kNarrow = 60;
  HWND edit = MakeEdit(host, u"");
  MoveWindow(edit, kEditX, kEditY, kNarrow, kEditH, TRUE);
  const std::u16string typed = u"Zahnarzttermin am Montag";
  HeadlessType(typed.c_str());
  HeadlessPump();
  int last = static_cast<int>(typed.size()) - 1;
  int client = kNarrow - 2;
  // The start has scrolled out on the left; the last character is inside.
  EXPECT_LT(PosX(edit, 0), 0);
  EXPECT_GT(PosX(edit, last), client / 2);
  EXPECT_LT(PosX(edit, last), client);
  // Glyph pixels reach the right part of the field.
  EXPECT_GT(CountPixels(kClientX + client / 2, kClientY, kClientX + client, kClientY + kClientH - 1, Dark), 5);
  Drive({K(VK_HOME)});
  EXPECT_GE(PosX(edit, 0), 0);
  EXPECT_LT(PosX(edit, 0), 8);
  EXPECT_GT(PosX(edit, last), client);
  Drive({K(VK_END)});
  EXPECT_LT(PosX(edit, last), client);
  // Deleting from the end brings the text back rather than leaving the field empty on the right.
  for (int i = 0; i < last; ++i) HeadlessKeyPress(VK_BACK);
  HeadlessPump();
  EXPECT_EQ(TextOf(edit), u"Z");
  EXPECT_GE(PosX(edit, 0), 0);
}

TEST_F(EditTest, APressFocusesAndPlacesTheCaretAndADragSelects) {
  HWND other = Child(host, 10, 100, 50, 50, RGB(0, 0, 255));
  HWND edit = MakeEdit(host, u"Zahnarzt");
  SetFocus(other);
  HeadlessPump();
  EXPECT_FALSE(HeadlessTextInputActive());
  struct Case {
    int index;  // tap just right of this position's x
    DWORD caret;
  } const cases[] = {{0, 0}, {3, 3}, {8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    int x = c.index < 8 ? PosX(edit, c.index) + 1 : PosX(edit, 7) + 30;
    HeadlessTap(kClientX + x, kClientY + kClientH / 2);
    HeadlessPump();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_TRUE(HeadlessTextInputActive());
    EXPECT_EQ(Selection(edit), std::make_pair(c.caret, c.caret));
  }
  int y = kClientY + kClientH / 2;
  HeadlessPointerDown(kClientX + PosX(edit, 1), y);
  HeadlessPointerMove(kClientX + PosX(edit, 3), y);
  HeadlessPointerMove(kClientX + PosX(edit, 5), y);
  HeadlessPointerUp(kClientX + PosX(edit, 5), y);
  HeadlessPump();
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{1}, DWORD{5}));
  EXPECT_EQ(GetCapture(), nullptr);
  SetFocus(other);
  EXPECT_FALSE(HeadlessTextInputActive());
  // A disabled field takes neither presses nor typing.
  EnableWindow(edit, FALSE);
  HeadlessTap(kClientX + PosX(edit, 2), y);
  HeadlessPump();
  EXPECT_EQ(GetFocus(), other);
  SetFocus(edit);
  Drive({T(u"x"), K(VK_BACK)});
  EXPECT_EQ(TextOf(edit), u"Zahnarzt");
}

TEST_F(EditTest, FontIsKeptAndUsedForMeasuring) {
  HWND edit = MakeEdit(host, u"mmmm");
  EXPECT_EQ(SendMessageW(edit, WM_GETFONT, 0, 0), 0);
  int small = PosX(edit, 3);
  LOGFONTW lf{};
  lf.lfHeight = 28;
  lf.lfWeight = 600;
  HFONT font = CreateFontIndirectW(&lf);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(SendMessageW(edit, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
  EXPECT_GT(PosX(edit, 3), small);
  DestroyWindow(edit);
  DeleteObject(font);
}

}  // namespace

namespace {

// The caret column of an empty field (the caret sits at the left margin).
int CaretPixels() { return CountPixels(kClientX, kClientY, kClientX + 8, kClientY + kClientH, Dark); }

TEST_F(EditTest, TheCaretBlinksOnTheBackendClockAndStaysOnWhileTyping) {
  HWND edit = MakeEdit(host, u"");
  ASSERT_GT(CaretPixels(), 10);
  // 530 ms on, 530 ms off.
  struct Phase {
    DWORD advance;
    bool on;
  } const phases[] = {{529, true}, {1, false}, {529, false}, {1, true}, {530, false}, {530, true}};
  for (const Phase& p : phases) {
    HeadlessAdvance(p.advance);
    EXPECT_EQ(CaretPixels() > 10, p.on) << "at " << HeadlessNow();
  }
  // Typing (and moving the caret) shows it at once and starts the phase again.
  HeadlessAdvance(530);
  ASSERT_EQ(CaretPixels(), 0);
  Drive({T(u"a"), K(VK_BACK)});
  EXPECT_GT(CaretPixels(), 10);
  HeadlessAdvance(529);
  EXPECT_GT(CaretPixels(), 10);
  HeadlessAdvance(1);
  EXPECT_EQ(CaretPixels(), 0);
  // After a while without input it stays on, and stops waking the loop.
  HeadlessAdvance(11000);
  EXPECT_GT(CaretPixels(), 10);
  HeadlessAdvance(530);
  EXPECT_GT(CaretPixels(), 10);
  const int presents = HeadlessPresentCount();
  HeadlessAdvance(5000);
  EXPECT_EQ(HeadlessPresentCount(), presents);
  // Without focus there is no caret at any phase.
  SetFocus(host);
  for (int i = 0; i < 3; ++i) {
    HeadlessAdvance(530);
    EXPECT_EQ(CaretPixels(), 0);
  }
  SetFocus(edit);
  HeadlessPump();
  EXPECT_GT(CaretPixels(), 10);
}

// Rows of the field's client area holding dark pixels in columns [left, right).
std::vector<int> DarkRows(int left, int right) {
  std::vector<int> rows;
  for (int y = kClientY; y < kClientY + kClientH; ++y)
    if (CountPixels(left, y, right, y + 1, Dark) > 0) rows.push_back(y);
  return rows;
}

TEST_F(EditTest, ACompositionIsShownUnderlinedThenCommittedAsOneChange) {
  HWND edit = MakeEdit(host, u"ab");
  SendMessageW(edit, EM_SETSEL, 1, 1);
  // A dead key: the accent waits under the caret, nothing is changed yet.
  HeadlessCompose(u"\u00A8");
  HeadlessPump();
  HeadlessCompose(u"Zu\u0308r");
  HeadlessPump();
  EXPECT_EQ(TextOf(edit), u"ab");
  EXPECT_EQ(changes, 0);
  // The composition sits between "a" and "b", with an underline below it that "b" lacks. Columns
  // start right of the caret, which stands at position 1 without the composition.
  int compLeft = kClientX + PosX(edit, 1) + 3;
  int compRight = compLeft + 9;
  HeadlessCompose(u"");
  HeadlessPump();
  std::vector<int> plainRows = DarkRows(compLeft, compLeft + 5);
  HeadlessCompose(u"Zu\u0308r");
  HeadlessPump();
  std::vector<int> composedRows = DarkRows(compLeft, compRight);
  ASSERT_FALSE(plainRows.empty());
  ASSERT_FALSE(composedRows.empty());
  EXPECT_GT(composedRows.back(), plainRows.back()) << "no underline below the composition";
  // Editing keys belong to the input method while it composes.
  Drive({K(VK_BACK), K(VK_HOME)});
  EXPECT_EQ(TextOf(edit), u"ab");
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{1}, DWORD{1}));
  // The commit replaces the composition in one change.
  HeadlessType(u"Z\u00FCrich");
  HeadlessCompose(u"");
  HeadlessPump();
  EXPECT_EQ(TextOf(edit), u"aZ\u00FCrichb");
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{7}, DWORD{7}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(DarkRows(compLeft, compRight).back(), plainRows.back()) << "the underline stayed";
}

TEST_F(EditTest, ACancelledCompositionLeavesTextAndSelectionAsTheyWere) {
  struct Case {
    const char* name;
    int selStart, selEnd;
  } const cases[] = {{"caret", 3, 3}, {"over a selection", 1, 4}};
  HWND edit = MakeEdit(host, u"Zahnarzt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.selStart), static_cast<LPARAM>(c.selEnd));
    auto before = Selection(edit);
    changes = 0;
    HeadlessCompose(u"\u3042\u3044");
    HeadlessPump();
    HeadlessCompose(u"");
    HeadlessPump();
    EXPECT_EQ(TextOf(edit), u"Zahnarzt");
    EXPECT_EQ(Selection(edit), before);
    EXPECT_EQ(changes, 0);
  }
  // A composition that was cancelled is not inserted by the next typed letter.
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 8, 8);
  HeadlessCompose(u"\u3042");
  HeadlessCompose(u"");
  Drive({T(u"!")});
  EXPECT_EQ(TextOf(edit), u"Zahnarzt!");
}

// The field has no use for Escape: its parent (the form) gets it, unless the input method is
// composing, whose key it then is.
TEST_F(EditTest, EscapeGoesToTheParentUnlessAWordIsComposed) {
  HWND edit = MakeEdit(host, u"ab");
  SendMessageW(edit, EM_SETSEL, 1, 1);
  auto escapesAtHost = [&] {
    int n = 0;
    for (const Received& r : Of(host, WM_KEYDOWN)) n += r.wParam == VK_ESCAPE;
    return n;
  };
  log.clear();
  Drive({K(VK_ESCAPE)});
  EXPECT_EQ(escapesAtHost(), 1);
  EXPECT_EQ(TextOf(edit), u"ab");
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{1}, DWORD{1}));
  EXPECT_EQ(GetFocus(), edit);

  HeadlessCompose(u"x");
  HeadlessPump();
  log.clear();
  Drive({K(VK_ESCAPE)});
  EXPECT_EQ(escapesAtHost(), 0);
  HeadlessCompose(u"");
  HeadlessPump();
  EXPECT_EQ(TextOf(edit), u"ab");
  EXPECT_EQ(changes, 0);
}

// As input methods do, a field that loses the focus keeps the word being composed: it is
// committed in place of the selection, as one change, and not typed again afterwards.
TEST_F(EditTest, LosingTheFocusCommitsTheComposition) {
  struct Case {
    const char* name;
    int selStart, selEnd;
    const char16_t* text;
  } const cases[] = {{"at the caret", 6, 6, u"Lunch Anna"}, {"over a selection", 0, -1, u"Anna"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = MakeEdit(host, u"Lunch ");
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.selStart), static_cast<LPARAM>(c.selEnd));
    changes = 0;
    HeadlessCompose(u"Anna");
    HeadlessPump();
    EXPECT_EQ(TextOf(edit), u"Lunch ");
    SetFocus(host);
    HeadlessPump();
    EXPECT_EQ(TextOf(edit), std::u16string(c.text));
    EXPECT_EQ(changes, 1);
    // Focused again, the field shows no composition of its own, and typing adds only itself.
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    HeadlessPump();
    Drive({T(u"!")});
    EXPECT_EQ(TextOf(edit), std::u16string(c.text) + u"!");
    DestroyWindow(edit);
  }
}

TEST_F(EditTest, TheFieldIsReportedAsWhereTextIsEntered) {
  RECT none = HeadlessTextInputArea();
  EXPECT_EQ(none.right - none.left, 0);
  HWND edit = MakeEdit(host, u"");
  RECT r{};
  GetWindowRect(edit, &r);
  RECT area = HeadlessTextInputArea();
  EXPECT_EQ(area.left, r.left);
  EXPECT_EQ(area.top, r.top);
  EXPECT_EQ(area.right, r.right);
  EXPECT_EQ(area.bottom, r.bottom);
  // A focused field that moves reports its new place.
  MoveWindow(edit, 20, 100, 150, 40, TRUE);
  GetWindowRect(edit, &r);
  area = HeadlessTextInputArea();
  EXPECT_EQ(area.left, r.left);
  EXPECT_EQ(area.top, r.top);
  EXPECT_EQ(area.right - area.left, 150);
  EXPECT_EQ(area.bottom - area.top, 40);
}

TEST_F(EditTest, ControlArrowsMoveByWords) {
  // Words: "Dr" 0-2, "Müller" 4-10, "Zürich" 12-18, "2026" 19-23.
  const char16_t* text = u"Dr. M\u00FCller, Z\u00FCrich 2026";
  struct Case {
    int from;
    int key;
    DWORD caret;
  } const cases[] = {
      {0, VK_RIGHT, 2},   {2, VK_RIGHT, 10}, {10, VK_RIGHT, 18}, {18, VK_RIGHT, 23},
      {23, VK_RIGHT, 23}, {23, VK_LEFT, 19}, {15, VK_LEFT, 12},  {12, VK_LEFT, 4},
      {4, VK_LEFT, 0},    {0, VK_LEFT, 0},   {3, VK_RIGHT, 10},  {11, VK_LEFT, 4},
  };
  HWND edit = MakeEdit(host, text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from * 1000 + c.key);
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.from), static_cast<LPARAM>(c.from));
    Drive({CK(c.key)});
    EXPECT_EQ(Selection(edit), std::make_pair(c.caret, c.caret));
  }
  // Shift with Control selects word by word; typing then replaces the words.
  SendMessageW(edit, EM_SETSEL, 4, 4);
  HeadlessKeyDown(VK_SHIFT);
  HeadlessKeyDown(VK_CONTROL);
  HeadlessKeyPress(VK_RIGHT);
  HeadlessKeyPress(VK_RIGHT);
  HeadlessKeyUp(VK_CONTROL);
  HeadlessKeyUp(VK_SHIFT);
  HeadlessPump();
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{4}, DWORD{18}));
  EXPECT_EQ(changes, 0);
  Drive({T(u"Bern")});
  EXPECT_EQ(TextOf(edit), u"Dr. Bern 2026");
  EXPECT_EQ(changes, 1);
}

TEST_F(EditTest, ADoubleTapSelectsTheWordUnderTheFinger) {
  HWND edit = MakeEdit(host, u"Z\u00FCrich am Rhein");
  int y = kClientY + kClientH / 2;
  struct Case {
    const char* name;
    int charIndex;  // tapped in the middle of this character
    DWORD start, end;
  } const cases[] = {{"a word with a non-ASCII letter", 1, 0, 6},
                     {"a short word", 8, 7, 9},
                     {"the space between words", 6, 6, 7},
                     {"the last word", 12, 10, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(edit, EM_SETSEL, 0, 0);
    HeadlessPump();
    int x = kClientX + (PosX(edit, c.charIndex) + PosX(edit, c.charIndex + 1)) / 2;
    HeadlessTap(x, y);
    HeadlessTap(x, y + 2);
    HeadlessPump();
    EXPECT_EQ(Selection(edit), std::make_pair(c.start, c.end));
    EXPECT_EQ(GetCapture(), nullptr);
    HeadlessAdvance(600);  // so the next case's first tap is not a third one
  }
  // Two taps too far apart in time are two presses: the caret is placed, nothing is selected.
  int x = kClientX + PosX(edit, 8) + 1;
  HeadlessTap(x, y);
  HeadlessAdvance(600);
  HeadlessTap(x, y);
  HeadlessPump();
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{8}, DWORD{8}));
  // Typing over the double-tapped word replaces it.
  HeadlessAdvance(600);
  x = kClientX + PosX(edit, 12);
  HeadlessTap(x, y);
  HeadlessTap(x, y);
  Drive({T(u"Limmat")});
  EXPECT_EQ(TextOf(edit), u"Z\u00FCrich am Limmat");
}

TEST_F(EditTest, TextStopsAt1024UnitsAndAPasteIsCutThere) {
  const BackendOps* backend = CurrentBackend();
  ASSERT_TRUE(backend);
  HWND edit = MakeEdit(host, u"");
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 1024);
  struct Case {
    const char* name;
    std::u16string before;
    std::string clipboard;  // UTF-8
    size_t length;          // after the paste, caret at the end
  } const cases[] = {
      {"a long paste into an empty field", u"", std::string(2000, 'x'), 1024},
      {"a paste into a nearly full field", std::u16string(1020, u'a'), "bcdefgh", 1024},
      // 1023 units, then a pair that would need 1025: it is left out whole.
      {"a pair at the cut is left out", std::u16string(1022, u'a'), "b\xF0\x9F\x98\x80", 1023},
      {"a full field takes nothing", std::u16string(1024, u'a'), "b", 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(edit, c.before.c_str());
    SendMessageW(edit, EM_SETSEL, c.before.size(), c.before.size());
    backend->setClipboard(c.clipboard);
    changes = 0;
    Drive({CK('V')});
    std::u16string now = TextOf(edit);
    EXPECT_EQ(now.size(), c.length);
    EXPECT_EQ(now.substr(0, c.before.size()), c.before);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD(c.length), DWORD(c.length)));
    EXPECT_EQ(changes, c.length > c.before.size() ? 1 : 0);
  }
}

// ---- several lines ----

HWND MakeLinesEdit(HWND parent, const char16_t* text, int width, int height) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN, kEditX,
                              kEditY, width, height, parent, reinterpret_cast<HMENU>(uintptr_t{kEditId}), nullptr,
                              nullptr);
  EXPECT_TRUE(edit);
  SetWindowTextW(edit, text);
  SetFocus(edit);
  HeadlessPump();
  return edit;
}

int PosY(HWND edit, int index) {
  return static_cast<SHORT>(HIWORD(static_cast<DWORD>(SendMessageW(edit, EM_POSFROMCHAR, index, 0))));
}

// Return starts a line (CR LF, one character to the caret keys), Up and Down keep the caret's
// column, Home and End stay on the row, a paste keeps its line breaks.
TEST_F(EditTest, AFieldOfSeveralLinesTakesLineBreaksAndMovesBetweenRows) {
  const BackendOps* backend = CurrentBackend();
  ASSERT_TRUE(backend);
  HWND edit = MakeLinesEdit(host, u"", 200, 80);
  Drive({T(u"abc"), K(VK_RETURN), T(u"abcdef")});
  EXPECT_EQ(TextOf(edit), u"abc\r\nabcdef");
  EXPECT_EQ(changes, 3);  // each typed run is one change
  EXPECT_GT(PosY(edit, 5), PosY(edit, 0));
  EXPECT_EQ(PosX(edit, 5), PosX(edit, 0));
  const struct {
    int key;
    DWORD caret;
  } steps[] = {{VK_UP, 3}, {VK_DOWN, 8}, {VK_HOME, 5}, {VK_LEFT, 3}, {VK_RIGHT, 5}, {VK_END, 11}, {VK_UP, 3}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    Drive({K(step.key)});
    EXPECT_EQ(Selection(edit), std::make_pair(step.caret, step.caret));
  }
  Drive({K(VK_DOWN), K(VK_HOME), K(VK_BACK)});
  EXPECT_EQ(TextOf(edit), u"abcabcdef");
  backend->setClipboard("one\ntwo\r\nthree\rfour");
  Drive({CK('A'), CK('V')});
  EXPECT_EQ(TextOf(edit), u"one\r\ntwo\r\nthree\r\nfour");
  // Without ES_WANTRETURN a Return is no line.
  HWND plain = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 100, 200, 80, host, nullptr,
                               nullptr, nullptr);
  SetFocus(plain);
  Drive({T(u"a"), K(VK_RETURN), T(u"b")});
  EXPECT_EQ(TextOf(plain), u"ab");
}

// A line too wide for the field breaks after a space onto the next row; rows below the field
// scroll into view with the caret.
TEST_F(EditTest, LongLinesBreakAtSpacesAndTheRowsScrollWithTheCaret) {
  const std::u16string text = u"alpha beta gamma delta epsilon";
  HWND edit = MakeLinesEdit(host, text.c_str(), 70, 40);
  const int beta = static_cast<int>(text.find(u"beta"));
  EXPECT_EQ(PosX(edit, beta), PosX(edit, 0));  // each word starts a row
  EXPECT_GT(PosY(edit, beta), PosY(edit, 0));
  EXPECT_EQ(PosY(edit, beta - 1), PosY(edit, 0));  // the space stays on the row before
  const int top = PosY(edit, 0);
  SendMessageW(edit, EM_SETSEL, text.size(), text.size());
  HeadlessPump();
  EXPECT_LT(PosY(edit, 0), top);  // the first rows scrolled up out of the field
  EXPECT_GE(PosY(edit, static_cast<int>(text.find(u"epsilon"))), 0);
  EXPECT_LT(PosY(edit, static_cast<int>(text.find(u"epsilon"))), 40);
  // A press on the second row shown puts the caret there.
  const int y = kEditY + 1 + PosY(edit, static_cast<int>(text.find(u"epsilon"))) + 2;
  HeadlessTap(kEditX + 1 + 4, y);
  HeadlessPump();
  EXPECT_EQ(Selection(edit).first, DWORD(text.find(u"epsilon")));
}

}  // namespace
