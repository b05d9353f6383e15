#pragma once
// CFollowedView: a form that lists items of the store (the day view) kept current while other
// programs change the store. On a change it is refilled at once when no form is open above
// it; while one is (the form's window is disabled by that form's modal loop), the refill
// waits until the form above ends, so that nothing under the person's finger changes while
// they edit. The form itself is never told to save or close.
//
// The opener makes one beside the form for as long as the form runs:
//   CFollowedView follow([&] { return form.GetHandle(); }, [&] { form.Refill(); });
//   form.RunModal(101, parent);

#include <functional>

#include "platform/win32.h"

class CFollowedView {
 public:
  // `window` gives the form's window (null while it has none); `refill` rebuilds the form's
  // list from the store.
  CFollowedView(std::function<HWND()> window, std::function<void()> refill);
  ~CFollowedView();
  CFollowedView(const CFollowedView&) = delete;
  CFollowedView& operator=(const CFollowedView&) = delete;

  // The store changed.
  void StoreChanged();
  bool RefillWaiting() const { return waiting; }

 private:
  static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Release();

  std::function<HWND()> window;
  std::function<void()> refill;
  bool waiting = false;
  HWND hooked = nullptr;  // the window whose procedure passes through Proc
  WNDPROC previous = nullptr;
};

// Every followed view of the program learns that the store changed. UI thread.
void FollowedViewsStoreChanged();
