#pragma once
// CWindow: the base of every window and form. It owns one window handle, registers its window
// class, creates ordinary windows or runs modal dialogs, and turns messages into calls of the
// virtual handlers below (slots 1..31 in this order) with unpacked arguments. A derived class
// overrides only what it needs; derived classes add their own virtual functions after slot 31.

#include "platform/win32.h"

// Whether a child control has the window system's one-pixel border around it.
enum class ControlBorder { none, line };
// Whether a change is painted at once, or left for the caller's next paint.
enum class Repaint { deferred, now };
// The DIALOG resource every form of the program runs on: the empty template.
constexpr UINT kFormDialog = 101;

class CWindow {
 public:
  CWindow();
  // Destroys the window when it still exists.
  virtual ~CWindow();

  // ---- handlers, in slot order ----
  virtual void OnPaint(HDC dc);                                             // 1
  virtual void OnAfterPaint();                                              // 2
  virtual LRESULT OnDrawItem(WPARAM wParam, LPARAM lParam);                 // 3
  virtual LRESULT OnEraseBkgnd(HDC dc);                                     // 4
  virtual LRESULT OnCtlColorBtn(WPARAM wParam, LPARAM lParam);              // 5
  virtual void OnClose();                                                   // 6 (the window stays)
  virtual void OnDestroy();                                                 // 7
  virtual void OnDblClick(int button);                                      // 8: 0 left, 1 right, 2 middle
  virtual LRESULT OnButtonUp(int button, int x, int y, WPARAM keyFlags);    // 9
  virtual LRESULT OnButtonDown(int button, int x, int y, WPARAM keyFlags);  // 10
  virtual void OnMouseMove(int x, int y, WPARAM keyFlags);                  // 11
  virtual LRESULT OnMouseWheel(WORD keyFlags, short delta, int x, int y);   // 12
  virtual void OnCaptureChanged(LPARAM lParam);                             // 13
  virtual void OnKeyUp(WPARAM virtualKey, LPARAM lParam);                   // 14
  virtual void OnKeyDown(WPARAM virtualKey, LPARAM lParam);                 // 15
  virtual void OnHotKey(WPARAM wParam, LPARAM lParam);                      // 16
  virtual void OnChar(WCHAR character, LPARAM lParam);                      // 17
  virtual LRESULT OnInitDialog(HWND window);                                // 18
  virtual LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam);      // 19
  virtual void OnShowWindow(WPARAM wParam);                                 // 20
  virtual void OnCommand(WORD id, WORD code, LPARAM lParam);                // 21
  virtual void OnSysCommand(WPARAM wParam, int x, int y);                   // 22
  virtual LRESULT OnNotify(WPARAM wParam, NMHDR* header);                   // 23
  virtual void OnTimer(UINT_PTR id);                                        // 24
  virtual void OnSize(LPARAM size, WPARAM kind);                            // 25
  virtual LRESULT OnWindowPosChanged(LPARAM lParam);                        // 26
  virtual LRESULT OnActivate(WORD state, WORD minimized, LPARAM lParam);    // 27
  virtual LRESULT OnSetFocus(WPARAM wParam);                                // 28
  virtual LRESULT OnKillFocus(WPARAM wParam);                               // 29
  // The dispatch of an ordinary window (30) and of a dialog (31).
  virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- operations ----
  // Registers the class (with classStyle) and creates the window with this object as the
  // creation parameter; returns the new handle.
  HWND Create(HWND parent, LPCWSTR className, DWORD style, LPCWSTR title, int x, int y, int width, int height,
              HMENU menu, UINT classStyle);
  // Registers className with the static window procedure; a repeated registration fails harmlessly.
  ATOM RegisterWindowClass(LPCWSTR className);
  // Runs this object as a modal dialog: DIALOG resource dialogId (kFormDialog for every form),
  // or the in-memory template (WS_POPUP | DS_CENTER, no controls) when dialogId is 0. Returns
  // the dialog's result.
  INT_PTR RunModal(UINT dialogId, HWND parent);
  void EndModal(INT_PTR result);
  HWND GetHandle() const { return window; }
  // Invalidates the whole window, without erasing its background, and paints it now (when the
  // window exists).
  void Redraw();
  void Update();
  void Show(int command);
  void MoveTo(int x, int y, int width, int height);
  int GetWidth();
  int GetHeight();
  void SetFocusTo();

  static LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR StaticDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  HWND window;
  BOOL modal;
  UINT classStyle;
  int x;
  int y;
  int width;
  int height;
  DLGTEMPLATE dialogTemplate;
};
