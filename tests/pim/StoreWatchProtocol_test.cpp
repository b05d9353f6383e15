// The watch's log and the protocol that serves it: what a token is told, the exact form of
// requests and answers (anything else refused), and the socket's answers to other roots and
// to requests too long or malformed.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "pim/store/StoreWatchClient.h"
#include "pim/store/StoreWatchProtocol.h"
#include "tests/pim/StoreFixture.h"
#include "tests/pim/WatchServiceFixture.h"

namespace {

TEST(WatchLogTest, ATokenIsToldWhatChangedSinceOrThatItIsUnknown) {
  CWatchLog log;
  EXPECT_EQ(log.Since({}).kind, WatchAnswer::Kind::unknown) << "no session yet";
  // A token belongs to a session, so this has to come before the first token is taken; until then
  // the log can answer nothing but unknown.
  log.NewSession();
  const WatchToken start = log.Token();
  log.Add("/s/a", "1.ics", false);
  log.Add("/s/a", "1.ics", false);  // one more write of the same file: no new entry
  const WatchToken middle = log.Token();
  log.Add("/s/a", "2.ics", true);
  log.Add("/s/a", "1.ics", true);   // merged with the first, names changed too
  // The repeated write of 1.ics took no second number, so the sequence moved by one for two Adds.
  EXPECT_EQ(middle.sequence, start.sequence + 1);

  const WatchAnswer all = log.Since(start);
  ASSERT_EQ(all.kind, WatchAnswer::Kind::changes);
  EXPECT_EQ(all.now, log.Token());
  // Seen from start, the later Add of 1.ics folds into its earlier place and turns its flag to
  // true, so 1.ics comes first and is listed once.
  EXPECT_EQ(all.changes, (std::vector<WatchedChange>{{"/s/a", "1.ics", true}, {"/s/a", "2.ics", true}}));
  // Seen from middle, the first 1.ics entry is already known, so the same log gives 2.ics first
  // and 1.ics after it.
  EXPECT_EQ(log.Since(middle).changes,
            (std::vector<WatchedChange>{{"/s/a", "2.ics", true}, {"/s/a", "1.ics", true}}));
  EXPECT_TRUE(log.Since(log.Token()).changes.empty());
  // An up-to-date token gets the changes kind with an empty list, which tells "nothing happened"
  // apart from "cannot say".
  EXPECT_EQ(log.Since(log.Token()).kind, WatchAnswer::Kind::changes);

  struct Case {
    const char* name;
    WatchToken token;
  };
  const WatchToken now = log.Token();
  // A sequence number means something within its own session and up to the current number; outside
  // that the log must not pretend to know what the asker missed.
  for (const Case& c : {Case{"another session", {now.session + 1, now.sequence}},
                        Case{"from the future", {now.session, now.sequence + 1}},
                        Case{"no token", {0, 0}}}) {
    EXPECT_EQ(log.Since(c.token).kind, WatchAnswer::Kind::unknown) << c.name;
  }
  // Trimmed: the oldest changes are dropped, and a token before them is unknown.
  for (size_t i = 0; i < CWatchLog::kMostKept; ++i) {
    // Each name is different, so no Add merges with another and exactly kMostKept new entries push
    // out the older ones.
    log.Add("/s/b", std::to_string(i) + ".ics", false);
  }
  EXPECT_EQ(log.Since(start).kind, WatchAnswer::Kind::unknown);
  // This is the edge of what is kept: now stands directly before the first of the new entries, so
  // nothing after it was dropped and it can still be answered in full.
  EXPECT_EQ(log.Since(now).changes.size(), CWatchLog::kMostKept);
  log.NewSession();
  EXPECT_EQ(log.Since(now).kind, WatchAnswer::Kind::unknown) << "a new session";
}

TEST(WatchProtocolTest, RequestsAndAnswersReadBackAsWritten) {
  // The newline and the space would break a format split at separators; they survive because the
  // length is written ahead of the bytes.
  const std::string root = "/home/a b/cal\nendar";  // any byte but NUL
  std::string read;
  WatchToken since;
  // 18446744073709551615 is the largest 64-bit value, so the number must be read unsigned and
  // without overflow; one more is among the refused requests below.
  ASSERT_TRUE(ParseWatchRequest(EncodeWatchRequest(root, {18446744073709551615u, 7}), read, since));
  EXPECT_EQ(read, root);
  EXPECT_EQ(since, (WatchToken{18446744073709551615u, 7}));

  WatchAnswer answer;
  answer.kind = WatchAnswer::Kind::changes;
  answer.now = {42, 9};
  answer.changes = {{"/s/work", "a\nb.ics", false}, {"/s/work", "c d.ics", true}};
  WatchAnswer back;
  ASSERT_TRUE(ParseWatchAnswer(EncodeWatchAnswer(answer), back));
  EXPECT_EQ(back.kind, answer.kind);
  EXPECT_EQ(back.now, answer.now);
  EXPECT_EQ(back.changes, answer.changes);

  WatchAnswer unknown;
  unknown.now = {5, 6};
  // back still holds the two changes read above, so parsing has to clear the old list as well as
  // set the new kind.
  ASSERT_TRUE(ParseWatchAnswer(EncodeWatchAnswer(unknown), back));
  EXPECT_EQ(back.kind, WatchAnswer::Kind::unknown);
  EXPECT_EQ(back.now, unknown.now);
  EXPECT_TRUE(back.changes.empty());

  // A list whose text would pass the bound is answered "unknown".
  answer.changes.clear();
  for (size_t i = 0; i < CWatchLog::kMostKept; ++i) {
    // Each folder is exactly kMostWatchPathBytes long and the count stays at kMostKept, so it is
    // the sum of the entries that passes the bound.
    answer.changes.push_back({"/" + std::string(kMostWatchPathBytes - 1, 'f'), std::to_string(i) + ".ics", false});
  }
  ASSERT_TRUE(ParseWatchAnswer(EncodeWatchAnswer(answer), back));
  EXPECT_EQ(back.kind, WatchAnswer::Kind::unknown);
  // The current token travels with an unknown answer too, which gives the asker a point to
  // continue from.
  EXPECT_EQ(back.now, answer.now);
}

TEST(WatchProtocolTest, AMalformedRequestIsRefused) {
  const std::string good = EncodeWatchRequest("/store", {3, 4});
  std::string root;
  WatchToken since;
  ASSERT_TRUE(ParseWatchRequest(good, root, since));
  const std::string longRoot = "/" + std::string(kMostWatchPathBytes, 'r');
  // The root is six bytes with the NUL counted. An array keeps its full size for sizeof, while a
  // string built from a plain pointer would end at the NUL.
  static constexpr char kNul[] = "pelmora-watch 1\nroot 6\n/st\0re\ntoken 3 4\n";
  struct Case {
    const char* name;
    std::string text;
  };
  // The length decides where the root ends: with 5 the root is "/stor" and an "e" stands where the
  // newline must be; with 7 the root swallows the newline and "t" follows.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"another version", "pelmora-watch 2\nroot 6\n/store\ntoken 3 4\n"},
      {"the length too short", "pelmora-watch 1\nroot 5\n/store\ntoken 3 4\n"},
      {"the length too long", "pelmora-watch 1\nroot 7\n/store\ntoken 3 4\n"},
      {"a leading zero", "pelmora-watch 1\nroot 06\n/store\ntoken 3 4\n"},
      {"a sign", "pelmora-watch 1\nroot 6\n/store\ntoken +3 4\n"},
      {"a number past 64 bits", "pelmora-watch 1\nroot 6\n/store\ntoken 18446744073709551616 4\n"},
      {"no sequence", "pelmora-watch 1\nroot 6\n/store\ntoken 3\n"},
      {"bytes after the end", good + "x"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"a relative root", "pelmora-watch 1\nroot 5\nstore\ntoken 3 4\n"},
      {"a NUL in the root", std::string(kNul, sizeof kNul - 1)},
      {"a root too long", EncodeWatchRequest(longRoot, {3, 4})},
      {"longer than the bound", EncodeWatchRequest("/" + std::string(kMostWatchRequestBytes, 'r'), {3, 4})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseWatchRequest(c.text, root, since)) << c.name;
  }
  // With "o" for the NUL the text holds "/store", still six bytes, which proves the rest of the
  // request well formed.
  std::string withoutNul(kNul, sizeof kNul - 1);
  withoutNul[withoutNul.find('\0')] = 'o';
  EXPECT_TRUE(ParseWatchRequest(withoutNul, root, since)) << "the NUL alone is refused";
}

TEST(WatchProtocolTest, AMalformedAnswerIsRefused) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Folder and name stand side by side without a separator, so the two lengths alone split them:
  // "f 2 5" cuts "/sa/ics" into "/s" and "a/ics", and "f 1 5" cuts "sa.ics" into "s" and "a.ics".
  const std::vector<Case> cases = {
      {"another version", "pelmora-watch 2\nunknown 1 2\n"},
      {"neither kind", "pelmora-watch 1\nmaybe 1 2\n"},
      {"more changes than a log keeps",
       "pelmora-watch 1\nchanges 1 2 " + std::to_string(CWatchLog::kMostKept + 1) + "\n"},
      {"fewer changes than counted", "pelmora-watch 1\nchanges 1 2 2\nf 2 5\n/sa.ics\n"},
      {"a name with a slash", "pelmora-watch 1\nchanges 1 2 1\nf 2 5\n/sa/ics\n"},
      {"an empty name", "pelmora-watch 1\nchanges 1 2 1\nf 2 0\n/s\n"},
      {"a relative folder", "pelmora-watch 1\nchanges 1 2 1\nf 1 5\nsa.ics\n"},
      {"another entry kind", "pelmora-watch 1\nchanges 1 2 1\nx 2 5\n/sa.ics\n"},
      {"bytes after the end", "pelmora-watch 1\nunknown 1 2\n\n"},
  };
  WatchAnswer answer;
  // The valid form the refused ones vary: two bytes of folder, five of name, and "f" for names not
  // changed.
  ASSERT_TRUE(ParseWatchAnswer("pelmora-watch 1\nchanges 1 2 1\nf 2 5\n/sa.ics\n", answer));
  EXPECT_EQ(answer.changes, (std::vector<WatchedChange>{{"/s", "a.ics", false}}));
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseWatchAnswer(c.text, answer)) << c.name;
  }
}

// Speaks to the socket directly, so a test picks the exact bytes sent, including ones the encoder
// would not write.
class WatchSocketTest : public StoreTest {
 protected:
  // What the socket sends back to these bytes, the writing side shut after them.
  std::string Exchange(const std::string& request) {
    const std::string path = WatchSocketPath(WatchFolder::use);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
    timeval tv{2, 0};  // bounds a failure only
    // If the server neither answers nor closes, recv fails after two seconds and the loop below
    // ends with whatever has arrived.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A request past the bound may be cut off by the server's close: what was sent is enough.
    (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // The server sees the end of the request, while the reading side stays open for its answer.
    shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    // A stream may deliver the answer in pieces, so reading goes on until the server closes or
    // recv fails.
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
  }
};

TEST_F(WatchSocketTest, TheSocketAnswersItsRootAndRefusesTheRest) {
  std::filesystem::create_directories(root + "/work");
  const std::string runtime = dir.MakeFolder("runtime");
  WatchService service(runtime);
  ASSERT_TRUE(service.Start());
  struct stat st {};
  ASSERT_EQ(stat((runtime + "/pelmora").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the socket's folder is the user's alone";

  WatchAnswer first;
  ASSERT_TRUE(AskStoreWatch(root, {}, first));
  EXPECT_EQ(first.kind, WatchAnswer::Kind::unknown) << "no token yet";
  // Session 0 stands for no session, so a running watch must hand out another number.
  ASSERT_NE(first.now.session, 0u);
  WriteText(root + "/work/a.ics", "x");
  WatchAnswer next;
  ASSERT_TRUE(AskStoreWatch(root, first.now, next));
  ASSERT_EQ(next.kind, WatchAnswer::Kind::changes);
  EXPECT_EQ(next.changes, (std::vector<WatchedChange>{{root + "/work", "a.ics", true}}))
      << "written just before the asking, so already in the answer";

  WatchAnswer other;
  // The folder lies inside the watched root, yet the root has to match exactly. The call succeeds,
  // but the answer carries no usable token.
  ASSERT_TRUE(AskStoreWatch(root + "/work", first.now, other));
  EXPECT_EQ(other.kind, WatchAnswer::Kind::unknown) << "another root";
  EXPECT_EQ(other.now.session, 0u);

  // An empty result means the connection ended without a byte of answer, unlike the unknown answer
  // another root receives.
  EXPECT_EQ(Exchange(""), "") << "nothing asked";
  EXPECT_EQ(Exchange("pelmora-watch 1\nroot 1\n/\ntoken 1\n"), "") << "malformed";
  EXPECT_EQ(Exchange(EncodeWatchRequest(root, first.now) + std::string(kMostWatchRequestBytes, ' ')), "")
      << "longer than the bound";
  // Asked after the three refusals, to show that none of them stopped the service.
  EXPECT_NE(Exchange(EncodeWatchRequest(root, first.now)), "") << "and the socket still answers";

  service.Stop();
  WatchAnswer none;
  // With the service stopped the call itself fails, which a caller can tell from an unknown
  // answer.
  EXPECT_FALSE(AskStoreWatch(root, first.now, none)) << "no watch, no answer";
}

}  // namespace
