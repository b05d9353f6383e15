/*
 * Each scope keeps the object its selection displaced and selects it back when destroyed; if
 * nothing was selected, previous is null and nothing is restored.
 */
#include "gfx/SelectScope.h"

CSelectScope::CSelectScope(HDC target, HGDIOBJ object)
    : dc(target), previous(object ? SelectObject(target, object) : nullptr) {}

CSelectScope::~CSelectScope() {
  if (previous) SelectObject(dc, previous);
}

CShapeScope::CShapeScope(HDC dc, HPEN shapePen, HBRUSH shapeBrush)
    : pen(dc, shapePen ? static_cast<HGDIOBJ>(shapePen) : GetStockObject(NULL_PEN)),
      brush(dc, shapeBrush ? static_cast<HGDIOBJ>(shapeBrush) : GetStockObject(NULL_BRUSH)) {}
