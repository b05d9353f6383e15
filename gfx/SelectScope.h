#pragma once
// Select-and-restore for device contexts: CSelectScope holds one object selected for its life;
// CShapeScope holds a pen and a brush for the shapes drawn inside it.

#include "platform/win32.h"

class CSelectScope {
 public:
  // Selects `object` into `dc`; a null object selects nothing (an optional font, say).
  CSelectScope(HDC dc, HGDIOBJ object);
  // Selects back what the object replaced.
  ~CSelectScope();
  CSelectScope(const CSelectScope&) = delete;
  CSelectScope& operator=(const CSelectScope&) = delete;

 private:
  HDC dc;
  HGDIOBJ previous;
};

class CShapeScope {
 public:
  // A null pen draws no outline and a null brush no fill (the stock null pen and brush).
  CShapeScope(HDC dc, HPEN pen, HBRUSH brush);

 private:
  CSelectScope pen;
  CSelectScope brush;
};
