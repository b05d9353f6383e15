#pragma once
// What the headless backend offers the window system's test driver (platform/wm/Headless.h)
// beyond the operations table: scripted input, the virtual clock and the recorded requests.

#include <cstdint>

#include "platform/backend/Backend.h"

// Queues an input event for poll (any thread) and wakes a wait.
void HeadlessQueueEvent(const BackendEvent& event);
void HeadlessSetClock(uint64_t ms);
// Moves the clock to `ms` (never backwards) and lets every other thread whose Sleep deadline is
// reached run until it sleeps again (bounded in real time).
void HeadlessMoveClock(uint64_t ms);
// Threads waiting in Sleep.
int HeadlessSleepers();
// The earliest Sleep deadline of another thread, or UINT64_MAX.
uint64_t HeadlessNextSleeper();
// Pixels per window point of the screens opened from now on (HeadlessSetWindowScale).
void HeadlessBackendSetWindowScale(int factor);
// Called by wait when the UI thread's loop has nothing to do.
void HeadlessBackendSetIdleHook(void (*hook)());
// Recorded state and the last presented screen.
int HeadlessBackendPresents();
bool HeadlessBackendFullScreen();
bool HeadlessBackendTextInput();
// The area last given to setTextInputArea; empty if none was.
RECT HeadlessBackendTextInputArea();
int HeadlessBackendRaises();
void HeadlessBackendResetRecords();
