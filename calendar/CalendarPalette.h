#pragma once
// The calendar control's colours when no skin sets them, in the order of its colour slots
// (0-13): what the control starts with and what the skin reader falls back to.

#include "platform/types.h"

inline constexpr COLORREF kDefaultCalendarColors[] = {
    0x000000, 0x000000, 0xFF6060, 0xFFFFFF, 0xFFFFFF, 0x808080, 0xFFFFFF,
    0x000000, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00, 0xFF0000,
};
