/*
 * Defines the shared settings and colours, and doubles sizes for high-resolution screens.
 */
#include "base/AppSettings.h"

AppSettingsRecord AppSettings;
SkinColors skinColors;
std::atomic<bool> keyPollRunning{true};
std::atomic<HWND> foregroundForm{nullptr};

int ScaleForScreen(int n) { return AppSettings.hiRes ? 2 * n : n; }
