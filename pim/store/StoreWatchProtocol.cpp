/*
 * Finds the socket's place in the user's runtime folder and turns requests and answers into text
 * and back. The encoders put byte counts before paths and names, and the parsers read through one
 * cursor whose failure sticks, so a run of reads can be checked once at its end. Client and server
 * share these functions, so a change of format must be made in both directions together.
 */
#include "pim/store/StoreWatchProtocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr std::string_view kMagic = "pelmora-watch 1\n";

// Reads a message front to back; the first mismatch leaves it failed.
class Strict {
 public:
  explicit Strict(std::string_view text) : text(text) {}
  bool ok = true;

  void Literal(std::string_view s) {
    if (ok && text.substr(pos, s.size()) == s) {
      pos += s.size();
    } else {
      ok = false;
    }
  }
  // Decimal digits without a leading zero (but "0"), not above 2^64 - 1.
  uint64_t Number() {
    uint64_t v = 0;
    const size_t start = pos;
    while (ok && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      const auto digit = static_cast<uint64_t>(text[pos] - '0');
      // Tested before multiplying, so the largest value still fits: after 1844674407370955161 a
      // final 5 is accepted, and a final 6 is refused because (UINT64_MAX - 6) / 10 is one less.
      if (v > (UINT64_MAX - digit) / 10) {
        ok = false;
      }
      v = v * 10 + digit;
      ++pos;
    }
    // The empty case comes first, so text[start] is read only when at least one digit was there.
    if (pos == start || pos - start > 20 || (text[start] == '0' && pos - start > 1)) {
      ok = false;
    }
    return ok ? v : 0;
  }
  std::string_view Bytes(uint64_t n) {
    // The count is compared with what is left rather than added to pos, because a huge count from
    // the message could wrap the sum. pos never passes the end, so the subtraction cannot wrap.
    if (!ok || n > text.size() - pos) {
      ok = false;
      return {};
    }
    const std::string_view bytes = text.substr(pos, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
    return bytes;
  }
  bool AtEnd() const { return ok && pos == text.size(); }

 private:
  std::string_view text;
  size_t pos = 0;
};

bool IsFolderPath(std::string_view path) {
  return !path.empty() && path.size() <= kMostWatchPathBytes && path[0] == '/' &&
         path.find('\0') == std::string_view::npos;
}

// A name with a slash would point to somewhere other than directly in its folder.
bool IsName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string TokenText(const WatchToken& t) { return std::to_string(t.session) + " " + std::to_string(t.sequence); }

WatchToken ReadToken(Strict& in) {
  WatchToken t;
  t.session = in.Number();
  in.Literal(" ");
  t.sequence = in.Number();
  return t;
}

}  // namespace

std::string WatchSocketPath(WatchFolder folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') {
    return "";
  }
  const std::string dir = std::string(runtime) + "/pelmora";
  if (folder == WatchFolder::make && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return "";
  }
  // Only a real folder of ours that no one else may enter holds the socket.
  struct stat st {};
  // lstat does not follow a link, so a link in the folder's place is refused even if it leads to a
  // good folder. The mode test also covers a folder that existed before mkdir: 0750 & 077 leaves
  // 050, so it is refused.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    return "";
  }
  return dir + "/store-watch";
}

std::string EncodeWatchRequest(const std::string& root, const WatchToken& since) {
  return std::string(kMagic) + "root " + std::to_string(root.size()) + "\n" + root + "\ntoken " + TokenText(since) +
         "\n";
}

bool ParseWatchRequest(std::string_view text, std::string& root, WatchToken& since) {
  if (text.size() > kMostWatchRequestBytes) {
    return false;
  }
  Strict in(text);
  in.Literal(kMagic);
  in.Literal("root ");
  const uint64_t n = in.Number();
  // After an earlier mismatch n is 0 and passes here; the failed state is caught by AtEnd below.
  if (n > kMostWatchPathBytes) {
    return false;
  }
  in.Literal("\n");
  const std::string_view path = in.Bytes(n);
  in.Literal("\ntoken ");
  since = ReadToken(in);
  in.Literal("\n");
  // root is set only on success, but since has been overwritten by now, so a caller must not use
  // it after false.
  if (!in.AtEnd() || !IsFolderPath(path)) {
    return false;
  }
  root = path;
  return true;
}

std::string EncodeWatchAnswer(const WatchAnswer& answer) {
  const std::string unknown = std::string(kMagic) + "unknown " + TokenText(answer.now) + "\n";
  if (answer.kind == WatchAnswer::Kind::unknown) {
    return unknown;
  }
  std::string out = std::string(kMagic) + "changes " + TokenText(answer.now) + " " +
                    std::to_string(answer.changes.size()) + "\n";
  for (const WatchedChange& c : answer.changes) {
    out += c.names ? "n " : "f ";
    out += std::to_string(c.folder.size()) + " " + std::to_string(c.name.size()) + "\n";
    out += c.folder;
    out += c.name;
    out += "\n";
    // Checked after each entry, so the text outgrows the bound by one entry at most before it is
    // dropped. The fallback carries the same current token, from which the reader can ask again
    // next time.
    if (out.size() > kMostWatchAnswerBytes) {
      return unknown;
    }
  }
  return out;
}

bool ParseWatchAnswer(std::string_view text, WatchAnswer& answer) {
  answer = WatchAnswer{};
  if (text.size() > kMostWatchAnswerBytes) {
    return false;
  }
  Strict in(text);
  in.Literal(kMagic);
  if (text.substr(kMagic.size()).starts_with("unknown ")) {
    in.Literal("unknown ");
    answer.now = ReadToken(in);
    in.Literal("\n");
    return in.AtEnd();
  }
  in.Literal("changes ");
  answer.now = ReadToken(in);
  in.Literal(" ");
  const uint64_t count = in.Number();
  in.Literal("\n");
  // The log keeps no more entries than this, so a real answer stays within it, and a false count
  // cannot make the loop run long.
  if (!in.ok || count > CWatchLog::kMostKept) {
    return false;
  }
  // Set before the entries are read: after a false return the answer may hold part of a list and
  // must be dropped.
  answer.kind = WatchAnswer::Kind::changes;
  for (uint64_t i = 0; i < count && in.ok; ++i) {
    WatchedChange c;
    const std::string_view kind = in.Bytes(2);
    c.names = kind == "n ";
    if (!c.names && kind != "f ") {
      return false;
    }
    const uint64_t folderBytes = in.Number();
    in.Literal(" ");
    const uint64_t nameBytes = in.Number();
    in.Literal("\n");
    const std::string_view folder = in.Bytes(folderBytes);
    const std::string_view name = in.Bytes(nameBytes);
    in.Literal("\n");
    if (!in.ok || !IsFolderPath(folder) || !IsName(name)) {
      return false;
    }
    c.folder = folder;
    c.name = name;
    answer.changes.push_back(std::move(c));
  }
  return in.AtEnd();
}
