// The sync runner with real processes: words without a shell, one run at a time, the gathering
// of own writes, the time limit, the log's cut and the status a failure leaves.

#include "app/SyncRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that can't be opened gives an empty string and no exception, so a missing log shows up as
// a failed comparison in the test that reads it.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls every 10 ms on the steady clock, which a change of the system time doesn't move. The last
// call after the deadline counts a condition that came true during the final sleep.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class SyncRunnerTest : public ::testing::Test {
 protected:
  // The process id keeps parallel test processes apart, and the first remove_all clears what an
  // earlier process with the same id may have left. Only the store is created: the log's directory
  // is missing on purpose, so the runner has to make it.
  void SetUp() override {
    root = fs::temp_directory_path() / ("pelmora-sync-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "store");
    options.storePath = (root / "store").string();
    options.logPath = (root / "state" / "pelmora" / "sync.log").string();
  }
  // The runner goes first, because its store and log lie under the directory removed next.
  void TearDown() override {
    runner.reset();
    fs::remove_all(root);
  }
  // Limits and intervals must be set in `options` before this call. The new runner is built before
  // the assignment destroys the old one, so a test that starts a second command calls
  // runner.reset() first, or two runners would be alive at once.
  CSyncRunner& Start(const std::string& command) {
    options.command = command;
    runner = std::make_unique<CSyncRunner>(options, [] {});
    return *runner;
  }
  // Waits until `count` runs have started and the last has ended.
  bool Finished(int count, std::chrono::milliseconds timeout = 10s) {
    // Takes one snapshot per poll, so the count and the running flag belong together. The count is
    // a lower bound: a test that forbids extra runs must compare runsStarted as well. A new runner
    // counts from 0 again, which is why tests wait for Finished(1) after each restart.
    return WaitFor(
        [&] {
          const SyncStatus s = runner->Status();
          return s.runsStarted >= count && !s.running;
        },
        timeout);
  }
  std::string Log() { return ReadText(options.logPath); }

  fs::path root;
  // Kept across restarts within one test, so a changed limit also applies to the runners started
  // after it.
  SyncRunnerOptions options;
  std::unique_ptr<CSyncRunner> runner;
};

// Quotes and backslashes group characters into words, while ; | & > $ and * stay plain text.
// Inside double quotes a backslash is dropped before a quote or another backslash but kept before
// n, and an empty pair of quotes still makes a word.
TEST(SyncCommandWordsTest, SplitsLikeAShellWithoutExpanding) {
  struct Case {
    const char* command;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"vdirsyncer sync", {"vdirsyncer", "sync"}},
      {"  vdirsyncer\t -c  /a/b  sync ", {"vdirsyncer", "-c", "/a/b", "sync"}},
      {"echo a;b", {"echo", "a;b"}},
      {"echo $(id) `id` ${HOME} ~ *", {"echo", "$(id)", "`id`", "${HOME}", "~", "*"}},
      {"sh -c 'echo x; y'", {"sh", "-c", "echo x; y"}},
      {"a \"b c\" d", {"a", "b c", "d"}},
      {"a \"say \\\"hi\\\" \\\\ \\n\"", {"a", "say \"hi\" \\ \\n"}},
      {"a\\ b c", {"a b", "c"}},
      {"a''b \"\"", {"ab", ""}},
      {"x|y&&z>w", {"x|y&&z>w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(SplitCommandWords(c.command, &words, &error)) << error;
    EXPECT_EQ(words, c.words);
  }
  // Blank commands have no word to start, and the others leave a quote open. In the last one the
  // second quote is escaped, so it doesn't close the first. Each refusal must also give a reason.
  for (const char* bad : {"", "   ", "echo 'open", "echo \"open", "echo \"a\\\""}) {
    SCOPED_TRACE(bad);
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(SplitCommandWords(bad, &words, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(SyncRunnerTest, ShellCharactersReachTheCommandAsWordsAndTheStoreIsPassed) {
  const std::string marker = (root / "marker").string();
  // echo prints its arguments joined by single blanks, so the log shows the words just as they
  // were passed. Had a shell read this line, one of the three touch commands would have created
  // the marker.
  Start("/bin/echo one; touch " + marker + " $(touch " + marker + ") `touch " + marker + "` | cat && true").RunSoon();
  ASSERT_TRUE(Finished(1));
  EXPECT_FALSE(fs::exists(marker)) << "a shell ran the command";
  EXPECT_NE(Log().find("one; touch " + marker + " $(touch " + marker + ") `touch " + marker + "` | cat && true\n"),
            std::string::npos)
      << Log();
  EXPECT_FALSE(runner->Status().lastRunFailed);

  runner.reset();
  Start("/usr/bin/env").RunSoon();
  ASSERT_TRUE(Finished(1));
  // The newlines on both sides demand a whole line of env's output, so a longer variable name or a
  // longer path can't match.
  EXPECT_NE(Log().find("\nPELMORA_STORE=" + options.storePath + "\n"), std::string::npos) << Log();

  // The command inherits no descriptor of the program beyond its output.
  const int opened = ::open("/dev/null", O_RDONLY);
  const int leaked = ::fcntl(opened, F_DUPFD, 50);  // without FD_CLOEXEC, above what ls opens
  ::close(opened);
  ASSERT_GE(leaked, 50);
  runner.reset();
  Start("/bin/ls /proc/self/fd").RunSoon();
  ASSERT_TRUE(Finished(1));
  ::close(leaked);
  // ls prints one name per line when it doesn't write to a terminal, so the newlines match the
  // whole number. The check for 2, the command's stderr, shows that the listing really reached the
  // log; without it an empty log would pass.
  EXPECT_EQ(Log().find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("\n2\n"), std::string::npos) << Log();
}

TEST_F(SyncRunnerTest, OwnWritesAreGatheredIntoOneRunTwoSecondsAfterTheLastStartAndRunsNeverOverlap) {
  const std::string times = (root / "times").string();
  // Each run notes its start and end in nanoseconds and lasts 0.6 s.
  Start("/bin/sh -c 'echo start $(date +%s%N) >> " + times + "; sleep 0.6; echo end $(date +%s%N) >> " + times + "'");
  // The first write starts a run without a wait for more. With that run starting at 0 s, the five
  // later writes fall between about 0 and 0.8 s and share one run at about 2 s, so the total is
  // two.
  runner->NoteOwnWrite();
  ASSERT_TRUE(WaitFor([&] { return runner->Status().running; }, 5s));
  // Five more writes over the next second, while the first run goes and after it.
  for (int i = 0; i < 5; ++i) {
    runner->NoteOwnWrite();
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(Finished(2));
  // Longer than the 2 s gap between starts, so a wrongly queued third run would have begun by the
  // time the count is compared.
  std::this_thread::sleep_for(2500ms);  // room for a third run, which must not come
  EXPECT_EQ(runner->Status().runsStarted, 2);

  std::istringstream in(ReadText(times));
  std::vector<std::pair<std::string, long long>> events;
  std::string what;
  long long ns = 0;
  while (in >> what >> ns) events.emplace_back(what, ns);
  // Both runs append to the same file, so its order is the order of events: overlapping runs would
  // give start, start before the first end.
  ASSERT_EQ(events.size(), 4u) << ReadText(times);
  EXPECT_EQ(events[0].first, "start");
  EXPECT_EQ(events[1].first, "end");
  EXPECT_EQ(events[2].first, "start");
  EXPECT_EQ(events[3].first, "end");
  // The runner keeps 2 s between its own starts; each shell notes its start a little later, by
  // however long the machine takes to start it, so 100 ms of that is allowed for.
  EXPECT_GE(events[2].second - events[0].second, 1'900'000'000LL) << "the second run came too soon";
  EXPECT_GT(events[2].second, events[1].second) << "two runs overlapped";
}

TEST_F(SyncRunnerTest, RunSoonWhileARunGoesWaitsForItsEnd) {
  const std::string times = (root / "times").string();
  Start("/bin/sh -c 'echo start >> " + times + "; sleep 0.5; echo end >> " + times + "'");
  runner->RunSoon();
  // The run must be under way before the next requests; otherwise all three could merge into a
  // single run. The two made meanwhile count as one, which gives two runs for three requests.
  ASSERT_TRUE(WaitFor([&] { return runner->Status().running; }, 5s));
  runner->RunSoon();
  runner->RunSoon();
  ASSERT_TRUE(Finished(2));
  EXPECT_EQ(ReadText(times), "start\nend\nstart\nend\n");
  EXPECT_EQ(runner->Status().runsStarted, 2);
}

TEST_F(SyncRunnerTest, ARunPastTheTimeLimitIsStoppedWithWhatItStartedAndReported) {
  options.timeLimit = 400ms;
  const std::string pidFile = (root / "pid").string();
  // The command leaves a second process in its group, which must go too.
  Start("/bin/sh -c 'sleep 60 & echo $! > " + pidFile + "; wait'").RunSoon();
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(Finished(1, 20s));
  // Without the limit the shell would wait 60 s for its sleep, so ending within 5 s proves that
  // the run was stopped.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  const SyncStatus s = runner->Status();
  EXPECT_TRUE(s.lastRunFailed);
  EXPECT_EQ(s.lastError, "sync stopped after 400 ms");
  // 0 stands for no successful run so far.
  EXPECT_EQ(s.lastSuccess, 0);
  const pid_t left = static_cast<pid_t>(std::stol(ReadText(pidFile)));
  // Signal 0 delivers nothing and only asks whether the process exists. The check is repeated for
  // up to 3 s because a killed orphan keeps its id until its new parent has collected it.
  EXPECT_TRUE(WaitFor([&] { return kill(left, 0) != 0; }, 3s)) << "the command's sleep still runs";
  EXPECT_NE(Log().find("--- failed: sync stopped after 400 ms\n"), std::string::npos) << Log();
}

TEST_F(SyncRunnerTest, AFloodingCommandIsStoppedOnceItsOutputPassesTheBound) {
  // `yes` would write for the whole five-minute limit; the bound of 1 MB stops it at once.
  Start("/usr/bin/yes").RunSoon();
  ASSERT_TRUE(Finished(1, 20s));
  SyncStatus s = runner->Status();
  EXPECT_TRUE(s.lastRunFailed);
  EXPECT_EQ(s.lastError, "sync stopped: its output passed 1 MB");
  EXPECT_NE(Log().find("--- failed: sync stopped: its output passed 1 MB\n"), std::string::npos);
  EXPECT_LE(Log().size(), options.logLimit);

  // The bound counts stdout and stderr together and holds exactly; the stop ends every process
  // of the command.
  options.outputLimit = 1000;
  const std::string pidFile = (root / "pid").string();
  struct Case {
    std::string command;
    bool fails;
  } cases[] = {
      {"/bin/sh -c 'head -c 600 /dev/zero; head -c 400 /dev/zero >&2'", false},
      {"/bin/sh -c 'head -c 600 /dev/zero; head -c 401 /dev/zero >&2'", true},
      {"/bin/sh -c '/usr/bin/yes & echo $! > " + pidFile + "; sleep 60'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    runner.reset();
    Start(c.command).RunSoon();
    ASSERT_TRUE(Finished(1, 20s));
    s = runner->Status();
    EXPECT_EQ(s.lastRunFailed, c.fails);
    // The message gives the limit in bytes here, where the default limit above was given in MB. A
    // run that passes must leave the error empty.
    EXPECT_EQ(s.lastError, c.fails ? "sync stopped: its output passed 1000 bytes" : "");
  }
  const pid_t left = static_cast<pid_t>(std::stol(ReadText(pidFile)));
  EXPECT_TRUE(WaitFor([&] { return kill(left, 0) != 0; }, 3s)) << "the command's yes still runs";
}

TEST_F(SyncRunnerTest, TheLogKeepsTheNewest100KilobytesFromALineStart) {
  Start("/usr/bin/seq 1 40000").RunSoon();  // about 230 KB of output
  ASSERT_TRUE(Finished(1));
  runner->RunSoon();
  ASSERT_TRUE(Finished(2));
  const std::string log = Log();
  EXPECT_LE(log.size(), 100u * 1024);
  EXPECT_GT(log.size(), 90u * 1024);
  // 13 is the length of the expected end: 6 characters for the last number with its newline and 7
  // for the closing line.
  EXPECT_EQ(log.substr(log.size() - 13), "40000\n--- ok\n");
  // Whole lines only, and the lines kept are the newest: counting up to the end of the run.
  std::istringstream in(log);
  std::string line;
  std::getline(in, line);
  ASSERT_FALSE(line.empty());
  long expected = -1;
  if (line.rfind("---", 0) != 0) expected = std::stol(line) + 1;
  // Each number must follow the one before. A first line cut in the middle, such as 345 left of
  // 12345, would be followed by 12346 and break the count.
  while (std::getline(in, line) && line.rfind("---", 0) != 0) {
    EXPECT_EQ(std::stol(line), expected);
    ++expected;
  }
  // The mask leaves only the read, write and execute bits. The log must be 0600 and its directory
  // 0700, so other users can read neither.
  EXPECT_EQ(fs::status(options.logPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fs::path(options.logPath).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(SyncRunnerTest, AFailureLeavesItsErrorLineAndTheLastSuccessTime) {
  const std::string flag = (root / "fail").string();
  std::ofstream(flag) << "";
  // Fails while the flag file exists, printing what vdirsyncer prints around an error: the
  // cause first, then a hint.
  Start("/bin/sh -c 'if [ -e " + flag +
        " ]; then echo Syncing cal; echo \"error: cal: server said 401 Unauthorized\" >&2; "
        "echo \"error: Use -vdebug to see the full traceback.\" >&2; exit 1; fi'");
  runner->RunSoon();
  ASSERT_TRUE(Finished(1));
  SyncStatus s = runner->Status();
  EXPECT_TRUE(s.configured);
  EXPECT_TRUE(s.lastRunFailed);
  // The first error line is reported, not the hint printed after it and not the ordinary output
  // before it.
  EXPECT_EQ(s.lastError, "error: cal: server said 401 Unauthorized");
  EXPECT_EQ(s.lastSuccess, 0);

  // With the flag gone the shell's `if` has nothing to do and exits with 0, so the same runner now
  // succeeds and must clear the failure.
  fs::remove(flag);
  const time_t before = time(nullptr);
  runner->RunSoon();
  ASSERT_TRUE(Finished(2));
  s = runner->Status();
  EXPECT_FALSE(s.lastRunFailed);
  EXPECT_GE(s.lastSuccess, before);
  EXPECT_LE(s.lastSuccess, time(nullptr));

  struct Case {
    const char* command;
    const char* error;
  };
  // The error text comes from different places: the system's reason when the program can't be
  // started, the splitter's message for a bad command, the exit status when nothing was printed,
  // and otherwise a line of the output. The killed shell names no error, so its last line is used.
  const Case failures[] = {
      {"/nonexistent/vdirsyncer sync", "cannot start /nonexistent/vdirsyncer: No such file or directory"},
      {"vdirsyncer 'sync", "syncCommand: unclosed ' in the command"},
      {"/bin/false", "/bin/false: exit status 1"},
      {"/bin/sh -c 'echo first; echo last words; kill -9 $$'", "last words"},
      {"/bin/sh -c 'echo critical: Detected change in config file; exit 1'",
       "critical: Detected change in config file"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.command);
    runner.reset();
    Start(c.command).RunSoon();
    ASSERT_TRUE(Finished(1));
    EXPECT_TRUE(runner->Status().lastRunFailed);
    EXPECT_EQ(runner->Status().lastError, c.error);
  }
}

TEST_F(SyncRunnerTest, RunsOnTheIntervalWithoutBeingAsked) {
  options.interval = 300ms;
  Start("/bin/true");
  EXPECT_TRUE(Finished(3, 5s));
  options.interval = 0ms;
  runner.reset();
  Start("/bin/true");
  // More than twice the earlier interval, so a runner that kept running on a timer would show up.
  // An interval of 0 means no runs by itself, not even one at the start.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(runner->Status().runsStarted, 0);
}

TEST_F(SyncRunnerTest, TheProgramRunnerIsWhatTheAboutBoxReads) {
  EXPECT_FALSE(ProgramSyncStatus().configured);
  Start("/bin/true");
  SetProgramSyncRunner(runner.get());
  runner->RunSoon();
  ASSERT_TRUE(Finished(1));
  EXPECT_TRUE(ProgramSyncStatus().configured);
  EXPECT_GT(ProgramSyncStatus().lastSuccess, 0);
  // Destroying the registered runner must be enough to bring back the unconfigured status; nobody
  // calls SetProgramSyncRunner again.
  runner.reset();
  EXPECT_FALSE(ProgramSyncStatus().configured);
}

}  // namespace
