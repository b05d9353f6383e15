#pragma once
// The reader's end of the store's watch: what changed under a root since a token, from the
// watch service's socket, or from a watch in this very process when one is set.

#include <functional>
#include <string>

#include "pim/store/StoreWatchLog.h"

inline constexpr int kWatchAnswerTimeoutMs = 50;

// False when no watch answered within kWatchAnswerTimeoutMs (or it answered nonsense): then
// nothing vouches for the store and every file is checked.
bool AskStoreWatch(const std::string& root, const WatchToken& since, WatchAnswer& answer);

// A watch in this process answers in place of the socket (the service's own, which cannot
// serve its socket while it reads the store); null restores the socket.
using StoreWatchAnswerer = std::function<bool(const std::string& root, const WatchToken& since, WatchAnswer& answer)>;
void SetStoreWatchAnswerer(StoreWatchAnswerer answerer);
