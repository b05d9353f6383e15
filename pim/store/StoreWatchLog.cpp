/*
 * Keeps a bounded list of changes under a session number and tells a reader what was added after
 * its token. An added entry moves the sequence on and may push out the oldest, while a new session
 * restarts the numbers at zero, so tokens carry the session to keep old ones from matching.
 */
#include "pim/store/StoreWatchLog.h"

#include <sys/random.h>
#include <time.h>

#include <unordered_map>

namespace {

uint64_t NewSessionId() {
  uint64_t id = 0;
  if (getrandom(&id, sizeof id, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof id)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    id = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
  }
  // Zero stands for no session in a token, so it is not given out.
  return id == 0 ? 1 : id;
}

}  // namespace

void CWatchLog::NewSession() {
  const uint64_t previous = session;
  do {
    session = NewSessionId();
  } while (session == previous);
  sequence = 0;
  trimmedThrough = 0;
  kept.clear();
}

void CWatchLog::Add(const std::string& folder, const std::string& name, bool names) {
  // A file written in several calls arrives as many events: one entry is enough.
  if (!kept.empty() && kept.back().folder == folder && kept.back().name == name && (kept.back().names || !names)) {
    return;
  }
  kept.push_back({folder, name, names});
  ++sequence;
  while (kept.size() > kMostKept) {
    kept.pop_front();
    ++trimmedThrough;
  }
}

WatchAnswer CWatchLog::Since(const WatchToken& token) const {
  WatchAnswer answer;
  answer.now = Token();
  if (session == 0 || token.session != session || token.sequence > sequence || token.sequence < trimmedThrough) {
    return answer;
  }
  answer.kind = WatchAnswer::Kind::changes;
  std::unordered_map<std::string, size_t> at;  // folder, NUL, name -> position in the answer
  // With 5000 entries added, 904 are trimmed, so token 1000 starts at index 96, which is change
  // 1001.
  for (auto it = kept.begin() + static_cast<std::ptrdiff_t>(token.sequence - trimmedThrough); it != kept.end(); ++it) {
    const auto [slot, fresh] = at.try_emplace(it->folder + '\0' + it->name, answer.changes.size());
    if (fresh) {
      answer.changes.push_back(*it);
    } else {
      // One event that touched the folder's names is enough to mark the merged entry.
      answer.changes[slot->second].names |= it->names;
    }
  }
  return answer;
}
