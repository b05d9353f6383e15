#pragma once
// Every platform call the program uses, in one include.

#include "platform/device/power.h"
#include "platform/device/telephony.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/imgdecmp.h"
#include "platform/kernel/kernel.h"
#include "platform/locale/locale.h"
#include "platform/shell/shell.h"
#include "platform/types.h"
#include "platform/wm/wm.h"
