/*
 * Storage for the cross-thread state, constant-initialised before any code runs.
 */
#include "app/ProcessState.h"

std::atomic<bool> keyPollRunning{true};
std::atomic<HWND> foregroundForm{nullptr};
