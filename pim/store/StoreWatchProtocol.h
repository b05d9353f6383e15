#pragma once
// The little protocol by which a reader asks the store's watch what changed since its token:
// one request and one answer per connection on a UNIX socket in the user's own runtime folder.
// Both are text with every length given before its bytes, so names may hold any byte but NUL
// and '/'; a message that is not exactly well formed, or longer than its bound, is refused.
//
//   request: "pelmora-watch 1\nroot <n>\n" <n bytes: the canonical root> "\ntoken <session> <sequence>\n"
//   answer:  "pelmora-watch 1\nunknown <session> <sequence>\n"
//        or  "pelmora-watch 1\nchanges <session> <sequence> <count>\n" and <count> times
//            "<f|n> <folder bytes> <name bytes>\n" <folder><name> "\n"   (n: the folder's names changed)

#include <string>
#include <string_view>

#include "pim/store/StoreWatchLog.h"

inline constexpr size_t kMostWatchRequestBytes = 4200;
inline constexpr size_t kMostWatchAnswerBytes = 1 << 20;
inline constexpr size_t kMostWatchPathBytes = 4096;

// $XDG_RUNTIME_DIR/pelmora/store-watch; empty without a usable runtime folder. The folder is
// made owner-only with WatchFolder::make (the service's end).
enum class WatchFolder { use, make };
std::string WatchSocketPath(WatchFolder folder);

std::string EncodeWatchRequest(const std::string& root, const WatchToken& since);
bool ParseWatchRequest(std::string_view text, std::string& root, WatchToken& since);
// A list too long for the bound is answered "unknown".
std::string EncodeWatchAnswer(const WatchAnswer& answer);
bool ParseWatchAnswer(std::string_view text, WatchAnswer& answer);
