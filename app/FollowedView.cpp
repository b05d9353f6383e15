#include "app/FollowedView.h"

#include <algorithm>
#include <vector>

namespace {

// The views that exist, in the order they were made; UI thread only.
std::vector<CFollowedView*>& Views() {
  static std::vector<CFollowedView*> views;
  return views;
}

}  // namespace

CFollowedView::CFollowedView(std::function<HWND()> window, std::function<void()> refill)
    : window(std::move(window)), refill(std::move(refill)) {
  Views().push_back(this);
}

CFollowedView::~CFollowedView() {
  Release();
  std::erase(Views(), this);
}

void CFollowedView::StoreChanged() {
  const HWND h = window();
  if (!h || !IsWindow(h)) return;  // not open: it fills itself when it opens
  if (IsWindowEnabled(h)) {
    waiting = false;
    refill();
    return;
  }
  waiting = true;
  if (hooked != h) {
    Release();
    // The window is re-enabled as the form above it ends: its WM_ENABLE is the moment.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongW(h, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    hooked = h;
  }
}

void CFollowedView::Release() {
  if (hooked && IsWindow(hooked) && previous) SetWindowLongW(hooked, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  hooked = nullptr;
  previous = nullptr;
}

LRESULT CFollowedView::Proc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto& views = Views();
  auto it = std::find_if(views.begin(), views.end(), [&](const CFollowedView* v) { return v->hooked == h; });
  if (it == views.end()) return DefWindowProcW(h, message, wParam, lParam);
  CFollowedView* view = *it;
  const WNDPROC next = view->previous;
  if (message == WM_DESTROY) view->Release();
  const LRESULT result = CallWindowProcW(next, h, message, wParam, lParam);
  if (message == WM_ENABLE && wParam && view->waiting && IsWindow(h)) {
    view->waiting = false;
    view->refill();
  }
  return result;
}

void FollowedViewsStoreChanged() {
  // A copy: a refill may make or end views.
  const std::vector<CFollowedView*> views = Views();
  for (CFollowedView* view : views) view->StoreChanged();
}
