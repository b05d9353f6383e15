#pragma once
// COwnedObject: a pen, brush, font or bitmap that is deleted when its owner goes. Declare it
// before any CSelectScope that selects it, so that it is selected back out before it is deleted.
//
//   COwnedBrush mark = MakeBrush(0xFF0000);
//   CShapeScope tools(dc, nullptr, mark);
//   RoundRect(dc, ...);

#include <utility>

#include "platform/win32.h"

template <class Handle>
class COwnedObject {
 public:
  COwnedObject() = default;
  explicit COwnedObject(Handle adopted) : handle(adopted) {}
  ~COwnedObject() { Reset(); }
  COwnedObject(const COwnedObject&) = delete;
  COwnedObject& operator=(const COwnedObject&) = delete;
  COwnedObject(COwnedObject&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
  COwnedObject& operator=(COwnedObject&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle, nullptr));
    return *this;
  }

  Handle Get() const { return handle; }
  // Passes as the handle to the drawing calls.
  operator Handle() const { return handle; }  // NOLINT: implicit on purpose
  explicit operator bool() const { return handle != nullptr; }
  // Deletes the object held and holds `adopted` instead.
  void Reset(Handle adopted = nullptr) {
    if (handle) DeleteObject(handle);
    handle = adopted;
  }
  // Gives the object up without deleting it.
  Handle Release() { return std::exchange(handle, nullptr); }

 private:
  Handle handle = nullptr;
};

using COwnedPen = COwnedObject<HPEN>;
using COwnedBrush = COwnedObject<HBRUSH>;
using COwnedFont = COwnedObject<HFONT>;
using COwnedBitmap = COwnedObject<HBITMAP>;

inline COwnedPen MakePen(int style, int width, COLORREF color) { return COwnedPen(CreatePen(style, width, color)); }
inline COwnedBrush MakeBrush(COLORREF color) { return COwnedBrush(CreateSolidBrush(color)); }
