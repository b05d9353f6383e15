#pragma once
// Tells whoever listens that this process has just written the store (a new item, a changed
// completion, a removal), so that a sync can carry the change to other devices. Changes made
// by other programs are not reported here; the store's change feed sees those.

#include <functional>

// Replaces the listener; an empty function removes it. It runs on the thread that wrote.
void SetOwnWriteListener(std::function<void()> listener);

// Calls the listener, if any. Called after a write of the store succeeded.
void NotifyOwnWrite();
