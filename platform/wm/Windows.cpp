// Window classes, windows and their properties, geometry, z-order and lookup.
//
// Sections:
//   the window table, trees and z-order (internal)
//   classes                      RegisterClassW
//   creation and destruction     CreateWindowRecord, CreateWindowExW, DestroyWindow
//   window words                 SetWindowLongW, GetWindowLongW
//   text                         SetWindowTextW, GetWindowTextW, DefaultText
//   visibility, geometry, state  ShowWindow, PlaceWindow, EnableWindow,
//                                FindWindowW, GetSystemMetrics

#include <algorithm>
#include <array>
#include <utility>

#include "platform/kernel/kernel.h"
#include "platform/wm/WmInternal.h"

// ---- the window table, trees and z-order ----

namespace wm {
namespace {

constexpr uint32_t kMaxWindows = 16384;
// Each dialog's DWL_USER word by the slot of its handle, readable from other threads (the key
// poller).
std::array<std::atomic<LONG_PTR>, kMaxWindows> dialogUserWord{};
// Generation of the newest handle that stands for another instance's window. IsRemote accepts only
// this one, so a new find makes earlier remote handles stale. It is atomic because IsWindow
// compares it on any thread.
std::atomic<uint32_t> remoteGeneration{0};
uint32_t remoteUsed = 0;  // generation whose raise request went out

uint32_t SlotOf(HWND h) { return WindowTable().SlotOf(h); }

std::u16string Lower(std::u16string s) {
  for (auto& c : s) c = towlower16(c);
  return s;
}

// Turns a class argument into a key of State::classes. An atom is looked up among the registered
// classes, a string is lower-cased; null and an unknown atom both give an empty key.
std::u16string ClassKey(LPCWSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, cls] : S().classes)
      if (cls.atom == atom) return key;
    return {};
  }
  return Lower(name);
}

void RemoveFromList(std::vector<HWND>& list, HWND h) { std::erase(list, h); }

bool IsTopmost(HWND h) {
  WindowRec* w = Find(h);
  return w && (w->exStyle & WS_EX_TOPMOST);
}

// Inserts at the top of `list`, keeping topmost windows above the rest.
void InsertTop(std::vector<HWND>& list, HWND h, bool topLevel) {
  // Removing first lets the same call move a window that is already listed, without leaving it in
  // the list twice.
  RemoveFromList(list, h);
  // Lists run from bottom to top. With T topmost, adding c to [a, b, T] gives [a, b, c, T], while
  // a topmost window or a child goes to the very end.
  if (topLevel && !IsTopmost(h)) {
    auto it = std::find_if(list.begin(), list.end(), [](HWND o) { return IsTopmost(o); });
    list.insert(it, h);
  } else {
    list.push_back(h);
  }
}

void SendSizeAndMove(HWND h, bool sized = true, bool moved = true) {
  WindowRec* w = Find(h);
  if (!w) return;
  RECT c = ClientRectOf(*w);
  if (sized)
    SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
  // The WM_SIZE handler may destroy the window, so the record is looked up again and the pointer
  // from before the call is not used.
  w = Find(h);
  if (!w || !moved) return;
  // A child reports its client origin in its parent's client coordinates, a top-level window on
  // the screen. Each coordinate is cut to 16 bits, so -1 travels as 0xFFFF and the receiver has to
  // sign-extend it.
  POINT o = w->parent ? POINT{w->rect.left + BorderWidth(*w), w->rect.top + BorderWidth(*w)} : ClientOriginOnScreen(*w);
  SendMessageW(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
}

// Sends WM_DESTROY to a window before its children and frees nothing. Handlers can therefore still
// reach the whole tree; FreeTree removes the records afterwards.
void DestroyTree(HWND h) {
  WindowRec* w = Find(h);
  if (!w) return;
  SendMessageW(h, WM_DESTROY, 0, 0);
  w = Find(h);
  if (!w) return;
  // The list is copied because a handler may destroy or add children while the loop runs.
  std::vector<HWND> children = w->children;
  for (HWND c : children) DestroyTree(c);
}

// Removes the records from the leaves up, and with each one the references to it held in the
// state, its parent's list and other records, so that no handle of a freed window stays behind
// there.
void FreeTree(HWND h) {
  WindowRec* w = Find(h);
  if (!w) return;
  std::vector<HWND> children = w->children;
  for (HWND c : children) FreeTree(c);
  w = Find(h);
  if (!w) return;
  State& s = S();
  KillTimersOf(h);
  if (s.capture == h) s.capture = nullptr;
  if (s.focus == h) s.focus = nullptr;
  if (s.active == h) {
    s.active = nullptr;
    PublishActive(nullptr);
  }
  if (s.lastClick.window == h) s.lastClick.window = nullptr;
  if (w->announced) WithdrawInstance();
  if (w->parent) {
    if (WindowRec* p = Find(w->parent)) RemoveFromList(p->children, h);
  } else {
    RemoveFromList(s.topLevels, h);
  }
  WindowTable().ForEach([&](WindowRec& top) {
    if (top.lastFocus == h) top.lastFocus = nullptr;
  });
  // The word is cleared before the slot is given up, so a later window in that slot does not show
  // this dialog's value to other threads.
  dialogUserWord[SlotOf(h)] = 0;
  WindowTable().Remove(h);
}

}  // namespace

// Never destroyed, and kept across stops of the platform, so that a handle from before a stop
// stays stale after the next start.
HandleTable<WindowRec>& WindowTable() {
  static HandleTable<WindowRec>* table = new HandleTable<WindowRec>(kMaxWindows);
  return *table;
}

bool SlotAlive(HWND h) { return WindowTable().IsLive(h); }

WindowRec* Find(HWND h) { return WindowTable().Find(h); }

WindowRec* FindTop(HWND h) {
  // The climb follows parents and not owners, so an owned dialog is its own top. A parent that no
  // longer exists ends it with null.
  WindowRec* w = Find(h);
  while (w && w->parent) w = Find(w->parent);
  return w;
}

bool IsRemote(HWND h) {
  // A remote handle has an empty low half and carries its generation in the other. Generation 0 is
  // ruled out because the counter starts there, which would make a handle match before any remote
  // window was found.
  return h && HandleLowHalf(h) == 0 && HandleGeneration(h) != 0 && HandleGeneration(h) == remoteGeneration.load();
}

HWND RemoteHandle() {
  uint32_t gen = ++remoteGeneration;
  return static_cast<HWND>(PseudoHandle(gen));
}

int BorderWidth(const WindowRec& w) { return (w.style & WS_BORDER) ? 1 : 0; }

RECT ClientRectOf(const WindowRec& w) {
  // The border takes one pixel on each side: 100 x 50 leaves a client area of 98 x 48. A bordered
  // window one pixel wide gets width 0 and not -1.
  int b = BorderWidth(w);
  int width = std::max<LONG>(0, w.rect.right - w.rect.left - 2 * b);
  int height = std::max<LONG>(0, w.rect.bottom - w.rect.top - 2 * b);
  return RECT{0, 0, width, height};
}

// Works up the parents by turns with ClientOriginOnScreen. A child at (10, 20) in a bordered
// top-level window at (100, 50) adds the parent's client origin (101, 51) and lies at (111, 71).
POINT WindowOriginOnScreen(const WindowRec& w) {
  POINT p{w.rect.left, w.rect.top};
  if (w.parent) {
    if (WindowRec* parent = Find(w.parent)) {
      POINT o = ClientOriginOnScreen(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

POINT ClientOriginOnScreen(const WindowRec& w) {
  POINT p = WindowOriginOnScreen(w);
  p.x += BorderWidth(w);
  p.y += BorderWidth(w);
  return p;
}

bool IsShownOnScreen(const WindowRec& w) {
  const WindowRec* cur = &w;
  while (cur) {
    if (!(cur->style & WS_VISIBLE)) return false;
    if (!cur->parent) return true;
    // A missing ancestor ends the loop, and the window then counts as not shown.
    cur = Find(cur->parent);
  }
  return false;
}

bool IsDescendant(HWND ancestor, HWND h) {
  WindowRec* w = Find(h);
  while (w) {
    if (w->handle == ancestor) return true;
    w = w->parent ? Find(w->parent) : nullptr;
  }
  return false;
}

namespace {
// The right and bottom edges lie outside, so two windows side by side do not share a point and an
// empty rectangle contains none.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The deepest visible, enabled child of `w` under `p` (client coordinates of w), or w itself.
HWND DeepestAt(WindowRec& w, POINT p) {
  RECT client = ClientRectOf(w);
  // A point on the window's own border is outside the client area and belongs to the window
  // itself, not to a child reaching under the border.
  if (!Contains(client, p)) return w.handle;
  // Children are stored bottom to top, so the reverse walk meets the one in front first. Hidden
  // and disabled children let the point through to a sibling below or to the parent.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    WindowRec* c = Find(*it);
    if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
    if (!Contains(c->rect, p)) continue;
    int b = BorderWidth(*c);
    // Moves the point into the child's client coordinates: (50, 40) over a bordered child at (30,
    // 30) becomes (19, 9).
    return DeepestAt(*c, POINT{p.x - c->rect.left - b, p.y - c->rect.top - b});
  }
  return w.handle;
}
}  // namespace

HWND HitTest(POINT p) {
  State& s = S();
  for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it) {
    WindowRec* w = Find(*it);
    // WS_DISABLED is not tested here, unlike for children. A disabled top-level window still takes
    // the hit, so the point does not fall through to the window behind it.
    if (!w || !(w->style & WS_VISIBLE) || !Contains(w->rect, p)) continue;
    int b = BorderWidth(*w);
    return DeepestAt(*w, POINT{p.x - w->rect.left - b, p.y - w->rect.top - b});
  }
  return nullptr;
}

void RaiseInZOrder(HWND h) {
  WindowRec* w = Find(h);
  if (!w) return;
  State& s = S();
  if (w->parent) {
    if (WindowRec* p = Find(w->parent)) InsertTop(p->children, h, false);
    MarkScreenDirty();
    return;
  }
  // The window goes to the top with the windows it owns (recursively) above it.
  InsertTop(s.topLevels, h, true);
  // The owned windows are collected first because each RaiseInZOrder reorders topLevels. They are
  // raised in their present order from the bottom up, which keeps their order among themselves
  // within each topmost group.
  std::vector<HWND> owned;
  for (HWND o : s.topLevels) {
    WindowRec* ow = Find(o);
    if (ow && ow->owner == h) owned.push_back(o);
  }
  for (HWND o : owned) RaiseInZOrder(o);
  MarkScreenDirty();
}

void DestroyAllWindows() {
  State& s = S();
  while (!s.topLevels.empty()) {
    HWND h = s.topLevels.back();
    // DestroyWindow returns FALSE for a handle without a record. Dropping that handle by hand lets
    // the loop reach the end of the list.
    if (!DestroyWindow(h)) RemoveFromList(s.topLevels, h);
  }
  // Records no tree reached (a window whose destruction failed half-way).
  std::vector<HWND> left;
  // Handles are gathered first so that the table is not changed while ForEach walks it.
  WindowTable().ForEach([&](WindowRec& w) { left.push_back(w.handle); });
  for (HWND h : left) {
    dialogUserWord[SlotOf(h)] = 0;
    WindowTable().Remove(h);
  }
}

}  // namespace wm

using namespace wm;

// ---- classes ----

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = S();
  // Names differing only in case are the same class, so "Panel" and "PANEL" collide. The spelling
  // given at registration is kept in cls.name.
  std::u16string key = Lower(wc->lpszClassName);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ClassRec cls;
  cls.name = wc->lpszClassName;
  cls.style = wc->style;
  cls.proc = wc->lpfnWndProc;
  cls.instance = wc->hInstance;
  cls.background = wc->hbrBackground;
  cls.cursor = wc->hCursor;
  // Atoms count up from 0xC000 and fit in 16 bits, which is how ClassKey can tell one from a
  // string pointer.
  cls.atom = s.nextAtom++;
  s.classes[key] = cls;
  return cls.atom;
}

// ---- creation and destruction ----

namespace wm {
HWND CreateWindowRecord(WindowRecordParams p) {
  State& s = S();
  if (!s.running) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool child = (p.style & WS_CHILD) != 0;
  WindowRec* parentRec = Find(p.parent);
  // Only a child needs a live parent. Another window with a null or stale parent is created
  // without an owner.
  if (child && !parentRec) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto rec = std::make_unique<WindowRec>();
  rec->className = p.className;
  rec->classStyle = p.classStyle;
  rec->proc = p.proc;
  rec->background = p.background;
  // The window stays hidden while its creation messages run. ShowWindow at the end sets WS_VISIBLE
  // and sends what belongs to showing.
  rec->style = p.style & ~WS_VISIBLE;
  rec->exStyle = p.exStyle;
  rec->text = p.windowName ? p.windowName : u"";
  rec->instance = p.instance;
  rec->isDialog = p.isDialog;
  rec->dialogProc = p.dialogProc;
  if (child) {
    rec->parent = p.parent;
    // For a child the menu argument carries its control id, the value that GWL_ID later reads.
    rec->id = reinterpret_cast<LONG_PTR>(p.menu);
  } else if (parentRec) {
    // An owner has to be a top-level window, so a button passed as parent makes the window
    // containing it the owner.
    rec->owner = FindTop(p.parent)->handle;
  }
  int screenW = s.screen.width, screenH = s.screen.height;
  // A default x discards the given y as well, and a default width discards the given height. The
  // two checks after these cover a default y or height that comes with an explicit x or width.
  if (p.x == CW_USEDEFAULT) p.x = p.y = 0;
  if (p.width == CW_USEDEFAULT) {
    p.width = child ? 0 : screenW;
    p.height = child ? 0 : screenH;
  }
  if (p.y == CW_USEDEFAULT) p.y = 0;
  if (p.height == CW_USEDEFAULT) p.height = child ? 0 : screenH;
  rec->rect = RECT{p.x, p.y, p.x + std::max(0, p.width), p.y + std::max(0, p.height)};
  WindowRec* stored = rec.get();
  HWND h = static_cast<HWND>(WindowTable().Add(std::move(rec)));
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  stored->handle = h;
  if (child)
    parentRec->children.push_back(h);
  else
    InsertTop(s.topLevels, h, true);
  EnsureBacking(*Find(h));
  // The main window claims the single-instance socket before its creation handler runs, so a
  // second start during a slow start-up finds this one instead of starting beside it.
  if (!child && !p.isDialog && IsInstanceWindow(p.className, Find(h)->text)) AnnounceInstance(*Find(h));

  // The handlers see the position and size after defaults are resolved but before negative sizes
  // are clamped: a width of -5 arrives as -5 while rect has width 0. The style still includes
  // WS_VISIBLE. The class name points into p, so it is valid only during this call.
  CREATESTRUCTW cs{};
  cs.lpCreateParams = p.param;
  cs.hInstance = p.instance;
  cs.hMenu = p.menu;
  cs.hwndParent = p.parent;
  cs.cx = p.width;
  cs.cy = p.height;
  cs.x = p.x;
  cs.y = p.y;
  cs.style = static_cast<LONG>(p.style);
  cs.lpszName = p.windowName;
  cs.lpszClass = p.className.c_str();
  cs.dwExStyle = p.exStyle;
  // A zero from WM_NCCREATE or -1 from WM_CREATE refuses the window. After a refused WM_NCCREATE
  // the second message is not sent, though WM_DESTROY still is.
  if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A handler may destroy its own window and still report success, so the handle is checked after
  // each round of messages.
  if (!Find(h)) return nullptr;
  SendSizeAndMove(h);
  WindowRec* w = Find(h);
  if (!w) return nullptr;
  if (p.style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return Find(h) ? h : nullptr;
}
}  // namespace wm

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  State& s = S();
  auto it = s.classes.find(ClassKey(className));
  if (it == s.classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const ClassRec& cls = it->second;
  WindowRecordParams p;
  p.exStyle = exStyle;
  // The class's values are copied into the window, so a later GWL_WNDPROC on one window leaves the
  // others of its class as they are.
  p.className = cls.name;
  p.classStyle = cls.style;
  p.proc = cls.proc;
  p.background = cls.background;
  p.windowName = windowName;
  p.style = style;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
  p.parent = parent;
  p.menu = menu;
  p.instance = instance;
  p.param = param;
  return CreateWindowRecord(std::move(p));
}

// Works in a fixed order: owned windows, capture, focus, activation, then WM_DESTROY through the
// tree, and the records last. The handlers need the records, so freeing cannot come earlier.
BOOL DestroyWindow(HWND h) {
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A handler that calls DestroyWindow again on the same window gets TRUE at once, and WM_DESTROY
  // is not sent a second time.
  if (w->destroying) return TRUE;
  w->destroying = true;
  State& s = S();
  // Owned windows go first.
  if (!w->parent) {
    // Each destruction takes entries out of topLevels, so the owned windows are listed before the
    // first one goes.
    std::vector<HWND> owned;
    for (HWND o : s.topLevels)
      if (WindowRec* ow = Find(o); ow && ow->owner == h) owned.push_back(o);
    for (HWND o : owned) DestroyWindow(o);
  }
  w = Find(h);
  if (!w) return TRUE;
  // Read before WS_VISIBLE is cleared; afterwards the answer would be false and the screen would
  // not be marked for redrawing.
  bool wasShown = IsShownOnScreen(*w);
  w->style &= ~WS_VISIBLE;
  if (s.capture && IsDescendant(h, s.capture)) ReleaseCapture();
  // Focus anywhere inside the tree passes to a living parent. Without one it is cleared, so it
  // does not stay on a window about to be freed.
  if (s.focus && IsDescendant(h, s.focus)) {
    HWND parent = w->parent;
    if (parent && Find(parent))
      SetFocusInternal(parent);
    else
      SetFocusInternal(nullptr);
  }
  if (s.active == h) ActivateNextAfter(h);
  if (wasShown) MarkScreenDirty();
  DestroyTree(h);
  FreeTree(h);
  return TRUE;
}

BOOL IsWindow(HWND h) {
  // The records belong to the UI thread, so another thread asks only whether the slot is live. A
  // current remote handle counts as a window on both paths.
  if (!OnUiThread()) return SlotAlive(h) || IsRemote(h) ? TRUE : FALSE;  // any thread
  return Find(h) || IsRemote(h) ? TRUE : FALSE;
}

HWND GetParent(HWND h) {
  WindowRec* w = Find(h);
  if (!w) return nullptr;
  // A top-level window answers with its owner, so a result other than null does not prove that the
  // window is a child.
  return w->parent ? w->parent : w->owner;
}

// ---- window words ----

LONG_PTR SetWindowLongW(HWND h, int index, LONG_PTR value) {
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // A zero procedure is ignored, so the window keeps a procedure to call. The present one is
      // still returned.
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_USERDATA:
      return std::exchange(w->userData, value);
    case GWL_ID:
      return std::exchange(w->id, value);
    case GWL_STYLE: {
      old = static_cast<LONG_PTR>(w->style);
      // Visibility cannot be changed through the style word: the old bit is kept whatever value
      // says, because ShowWindow has to send the messages and move the activation.
      DWORD keep = w->style & WS_VISIBLE;
      w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | keep;
      // Adding or removing the border shifts the client origin by one pixel and changes the client
      // size by two each way, so frame and content are both redrawn.
      if ((static_cast<DWORD>(old) ^ w->style) & WS_BORDER) {
        DrawFrame(*w);
        Invalidate(*w, nullptr, true);
      }
      MarkScreenDirty();
      return old;
    }
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(std::exchange(w->exStyle, static_cast<DWORD>(value)));
    default:
      break;
  }
  if (w->isDialog) {
    switch (index) {
      case DWL_MSGRESULT:
        return std::exchange(w->msgResult, value);
      case DWL_DLGPROC:
        return std::exchange(w->dialogProc, value);
      case DWL_USER:
        // The word is stored twice: in the array for other threads, which must not touch records,
        // and in the record for the UI thread.
        dialogUserWord[SlotOf(h)] = value;
        return std::exchange(w->dialogUser, value);
      default:
        break;
    }
  }
  // Reached by an unknown index, and by a DWL index on a window that is not a dialog. Zero can
  // also be a valid old value, so only the error code tells them apart.
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR GetWindowLongW(HWND h, int index) {
  if (!OnUiThread()) {
    // Other threads may read a dialog's user word only (the key poller's question).
    if (!SlotAlive(h) || index != DWL_USER) return 0;
    // The slot is checked again after the read. If the dialog was freed in between, the value is
    // dropped and the caller gets 0.
    LONG_PTR value = dialogUserWord[SlotOf(h)].load();
    return SlotAlive(h) ? value : 0;
  }
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_USERDATA:
      return w->userData;
    case GWL_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    default:
      break;
  }
  if (w->isDialog) {
    switch (index) {
      case DWL_MSGRESULT:
        return w->msgResult;
      case DWL_DLGPROC:
        return w->dialogProc;
      case DWL_USER:
        return w->dialogUser;
      default:
        break;
    }
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// ---- text ----

BOOL SetWindowTextW(HWND h, LPCWSTR text) {
  if (!Find(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Text goes through a message and is not written here, so a window procedure can handle it in
  // its own way; DefaultText is the plain storage. Null is sent as an empty string.
  return SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND h, LPWSTR buffer, int maxCount) {
  if (!Find(h) || !buffer || maxCount <= 0) return 0;
  return static_cast<int>(SendMessageW(h, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND h) {
  if (!Find(h)) return 0;
  return static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
}

namespace wm {
LRESULT DefaultText(WindowRec& w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      w.text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      return TRUE;
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<LPWSTR>(lParam);
      int max = static_cast<int>(wParam);
      if (!out || max <= 0) return 0;
      // max includes the terminating null. With max 5 and the text "window", 4 units are copied,
      // the null goes to out[4] and 4 is returned.
      int n = std::min<int>(max - 1, static_cast<int>(w.text.size()));
      std::copy_n(w.text.data(), n, out);
      out[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w.text.size());
    default:
      return 0;
  }
}
}  // namespace wm

// ---- visibility, geometry, state ----

BOOL ShowWindow(HWND h, int command) {
  // The result tells whether the window was visible before, not whether the call worked. For a
  // remote handle it is the outcome of the raise request.
  if (IsRemote(h)) return RaiseRemoteOnce(h);
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  State& s = S();
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessageW(h, WM_SHOWWINDOW, FALSE, 0);
    w = Find(h);
    if (!w) return TRUE;
    w->style &= ~WS_VISIBLE;
    if (s.capture && IsDescendant(h, s.capture)) ReleaseCapture();
    // Focus inside a hidden child moves to its parent. A top-level window has no parent to take
    // it, so this line leaves its focus alone.
    if (s.focus && IsDescendant(h, s.focus) && w->parent) SetFocusInternal(w->parent);
    if (s.active == h) ActivateNextAfter(h);
    MarkScreenDirty();
    return TRUE;
  }
  // Minimizing changes nothing and sends nothing; it only reports the present visibility.
  if (command == SW_MINIMIZE) return wasVisible;
  if (!wasVisible) {
    SendMessageW(h, WM_SHOWWINDOW, TRUE, 0);
    w = Find(h);
    if (!w) return FALSE;
    // Set after WM_SHOWWINDOW, so the handler still finds the window hidden, just as on hiding it
    // still finds it visible.
    w->style |= WS_VISIBLE;
    Invalidate(*w, nullptr, true);
    MarkScreenDirty();
  }
  // Does not depend on wasVisible: showing a top-level window that is already visible activates it
  // again.
  bool activate = !w->parent && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                  !(w->exStyle & WS_EX_NOACTIVATE) && !(w->style & WS_DISABLED);
  if (activate) ActivateWindow(h, WA_ACTIVE);
  return wasVisible;
}

BOOL IsWindowVisible(HWND h) {
  WindowRec* w = Find(h);
  return w && IsShownOnScreen(*w) ? TRUE : FALSE;
}

namespace wm {
BOOL PlaceWindow(HWND h, int x, int y, int width, int height, Repaint repaint) {
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const RECT old = w->rect;
  const RECT r{x, y, x + std::max(0, width), y + std::max(0, height)};
  // Going from (0, 0, 100, 50) to (10, 0, 110, 50) is a move without a new size, so WM_MOVE is
  // sent and WM_SIZE is not.
  bool moved = r.left != old.left || r.top != old.top;
  bool resized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
  w->rect = r;
  // Done before the messages below, so that handlers which draw at the new size find the backing
  // already brought up to date.
  if (resized) EnsureBacking(*w);
  if (resized && repaint == Repaint::yes) Invalidate(*w, nullptr, true);
  if ((moved || resized) && IsShownOnScreen(*w)) MarkScreenDirty();
  // Placing a window where it already is sends nothing. A handler that sets the same rectangle
  // again therefore does not start an endless round of messages.
  if (moved || resized) {
    WINDOWPOS pos{h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, 0};
    SendMessageW(h, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (!Find(h)) return TRUE;
    SendSizeAndMove(h, resized, moved);
  }
  return TRUE;
}
}  // namespace wm

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  return PlaceWindow(h, x, y, width, height, repaint ? Repaint::yes : Repaint::no);
}

BOOL GetWindowRect(HWND h, LPRECT rect) {
  WindowRec* w = Find(h);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // rect is relative to the parent for a child, so the corner is taken from the screen origin and
  // only the size from rect.
  POINT o = WindowOriginOnScreen(*w);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT rect) {
  WindowRec* w = Find(h);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT point) {
  WindowRec* w = Find(h);
  if (!w || !point) return FALSE;
  POINT o = ClientOriginOnScreen(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND h, LPPOINT point) {
  WindowRec* w = Find(h);
  if (!w || !point) return FALSE;
  // The inverse of ClientToScreen. For a bordered top-level window at (100, 50) the origin is
  // (101, 51), so the screen point (111, 71) becomes (10, 20).
  POINT o = ClientOriginOnScreen(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL EnableWindow(HWND h, BOOL enable) {
  WindowRec* w = Find(h);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  State& s = S();
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  // WM_ENABLE is sent only when the state really changes; repeating a call just reports the
  // present state.
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    SendMessageW(h, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    if (s.capture && IsDescendant(h, s.capture)) ReleaseCapture();
    // Focus on a control inside the window is cleared, but focus on the disabled window itself
    // stays where it is.
    if (s.focus && IsDescendant(h, s.focus) && s.focus != h) SetFocusInternal(nullptr);
    SendMessageW(h, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND h) {
  WindowRec* w = Find(h);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  State& s = S();
  std::u16string key = ClassKey(className);
  // A class argument that gives an empty key matches nothing. Without this check the search would
  // go on with a key that names no known class.
  if (className && key.empty()) return nullptr;
  // The walk goes from the bottom up, so of two matching windows the lower one in z-order is
  // returned. A null class or title matches any window.
  for (HWND h : s.topLevels) {
    WindowRec* w = Find(h);
    if (!w) continue;
    if (className && Lower(w->className) != key) continue;
    if (windowName && w->text != windowName) continue;
    return h;
  }
  // Another running instance of the program stands behind its main window's class and title.
  if (className && windowName && IsInstanceWindow(key, windowName) && ProbeInstance()) {
    // Forgets the earlier request, so the new handle can send its own raise.
    remoteUsed = 0;
    return RemoteHandle();
  }
  return nullptr;
}

namespace wm {
// One raise request per handle found: ShowWindow, BringWindowToTop and SetForegroundWindow on
// it ask the other instance once, which restores, raises and activates its window at once.
bool RaiseRemoteOnce(HWND h) {
  uint32_t gen = HandleGeneration(h);
  if (remoteUsed == gen) return true;
  // Noted before sending, so later calls on this handle return true without asking again. Remote
  // generations start at 1, so the reset value 0 does not match the first handle.
  remoteUsed = gen;
  return SendRaiseRequest();
}
}  // namespace wm

int GetSystemMetrics(int index) {
  State& s = S();
  switch (index) {
    case SM_CXSCREEN:
      // The size comes from the screen plane and follows ResizeScreen. Metrics not listed here
      // give 0.
      return s.screen.width;
    case SM_CYSCREEN:
      return s.screen.height;
    default:
      return 0;
  }
}
