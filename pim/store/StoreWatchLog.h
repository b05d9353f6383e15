#pragma once
// What a watch of the store saw change, for readers that want to trust their index instead of
// stating every file: a session (new whenever the watch may have missed an event), a sequence
// number per change, and the last few thousand changed entries.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct WatchToken {
  uint64_t session = 0;  // 0: none; a reader that has none is told "unknown"
  uint64_t sequence = 0;
  bool operator==(const WatchToken&) const = default;
};

// One changed entry: an item file's content (or its being there), or, with names set, the
// folder's list of item files too.
struct WatchedChange {
  std::string folder;  // canonical
  std::string name;
  bool names = false;
  bool operator==(const WatchedChange&) const = default;
};

struct WatchAnswer {
  enum class Kind { unknown, changes };
  Kind kind = Kind::unknown;
  WatchToken now;                       // what a reader that saw every change up to now holds
  std::vector<WatchedChange> changes;   // since the token asked about; distinct
};

class CWatchLog {
 public:
  static constexpr size_t kMostKept = 4096;

  // Forgets every change and starts a session no reader has a token of.
  void NewSession();
  void Add(const std::string& folder, const std::string& name, bool names);
  WatchToken Token() const { return {session, sequence}; }
  // The changes since a token of this session; "unknown" for another session, a token from the
  // future, or one older than the oldest change kept.
  WatchAnswer Since(const WatchToken& token) const;

 private:
  uint64_t session = 0;
  uint64_t sequence = 0;
  uint64_t trimmedThrough = 0;  // changes up to this sequence number are no longer kept
  std::deque<WatchedChange> kept;  // the changes trimmedThrough + 1 .. sequence
};
