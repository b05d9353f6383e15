// The index spares a start the listing of folders that did not change and the parsing of files
// that did not change; whatever another program did since is still seen.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "pim/store/StoreIndex.h"
#include "tests/pim/StoreFixture.h"
#include "tests/pim/WatchServiceFixture.h"

namespace {

class StoreIndexTest : public StoreTest {
 protected:
  // Enough files in one collection that an index is written, aged so that it trusts them.
  void SetUp() override {
    StoreTest::SetUp();
    std::filesystem::create_directories(root + "/bulk");
    const std::string lunch = ReadText(DataDir() + "/nextcloud/lunch.ics");
    for (int i = 0; i < kBulk; ++i) {
      std::string text = lunch;
      Replace(text, "cccc-000000000002", "bulk-" + std::to_string(i));
      Replace(text, "SUMMARY:Lunch", "SUMMARY:Lunch " + std::to_string(i));
      WriteText(Path(i), text);
    }
    Age();
  }

  std::string Path(int i) const { return root + "/bulk/" + std::to_string(i) + ".ics"; }

  // Makes the paths (every file and folder when none are named) an hour old.
  void Age(std::vector<std::string> paths = {}) const {
    if (paths.empty()) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        paths.push_back(entry.path().string());
      }
    }
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& path : paths) {
      std::filesystem::last_write_time(path, past);
    }
  }

  // The subjects of January 2024 as a fresh process sees them, and how many files it parsed.
  std::pair<std::vector<std::string>, uint64_t> Restart() {
    ResetStoreCacheForTesting();
    const uint64_t before = StoreFilesParsedForTesting();
    std::vector<std::string> subjects = Read();
    return {subjects, StoreFilesParsedForTesting() - before};
  }
  // Runs the change in a child process, as another program would make it.
  static void InAnotherProcess(const std::function<void()>& change) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      change();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // January 2024's subjects through a new session of this process, sorted.
  static std::vector<std::string> Read() {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({2024, 1, 1}, {2024, 1, 31}, list, RecordText::withSubjects);
    std::vector<std::string> subjects;
    for (const AppointmentRecord& r : list) {
      subjects.push_back(Utf8(r.subject));
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }

  static constexpr int kBulk = 70;
};

TEST_F(StoreIndexTest, EveryChangeSinceTheIndexWasWrittenIsSeen) {
  const auto first = Restart();
  ASSERT_EQ(first.first.size(), static_cast<size_t>(kBulk));
  ASSERT_EQ(first.second, static_cast<uint64_t>(kBulk));
  EXPECT_EQ(Restart().second, 0u);  // all from the index, the folder's names too

  // Written in place: same inode, same folder time, same size.
  const std::string inPlace = ReadText(Path(3));
  EditFile(Path(3), "SUMMARY:Lunch 3\r", "SUMMARY:Munch 3\r");
  ASSERT_EQ(ReadText(Path(3)).size(), inPlace.size());
  // Removed, added, and replaced through a rename.
  std::filesystem::remove(Path(5));
  std::string added = ReadText(Path(7));
  Replace(added, "bulk-7", "bulk-added");
  Replace(added, "SUMMARY:Lunch 7", "SUMMARY:Added");
  WriteText(root + "/bulk/added.ics", added);
  std::string renamed = ReadText(Path(9));
  Replace(renamed, "SUMMARY:Lunch 9", "SUMMARY:Renamed 9");
  WriteText(root + "/bulk/9.ics.new", renamed);
  std::filesystem::rename(root + "/bulk/9.ics.new", Path(9));
  // Older than the index, so that no time is younger than the file clock's tick.
  Age({Path(3), root + "/bulk/added.ics", Path(9), root + "/bulk"});

  std::vector<std::string> expected = first.first;
  std::erase(expected, "Lunch 5");
  std::replace(expected.begin(), expected.end(), std::string("Lunch 3"), std::string("Munch 3"));
  std::replace(expected.begin(), expected.end(), std::string("Lunch 9"), std::string("Renamed 9"));
  expected.push_back("Added");
  std::sort(expected.begin(), expected.end());
  const auto after = Restart();
  EXPECT_EQ(after.first, expected);
  EXPECT_EQ(after.second, 3u);  // the edited, the added and the renamed file
}

// Another process changes the store between two reads; the next read sees the change, whether
// it comes from the same process (its files as last read kept) or from a new one (the index
// only), whether the change is fresh or older than the file clock's tick allowance, and whether
// a watch of the store vouches for what was read (the next read then looks only at what it
// names) or none runs.
enum class NextRead { sameProcess, newProcess };
enum class ChangeAge { fresh, anHourOld };
enum class Watcher { none, running };

TEST_F(StoreIndexTest, EachChangeOfAnotherProcessIsSeenByTheNextRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string& bulk)> change;  // bulk: the collection's folder
    std::function<void(std::vector<std::string>&)> expect;
    // How many files a watched read after a fresh change looks at, where the change leaves the
    // folder's time alone (a young folder is listed and looked at whole by every query); -1
    // where it does not.
    int watchedLooks = -1;
  };
  const std::string outside = dir.MakeFolder("outside");
  const std::vector<Case> cases = {
      {"written in place",
       [](const std::string& bulk) {
         const std::string path = bulk + "/3.ics";
         struct stat before {};
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         InAnotherProcess([&] { EditFile(path, "SUMMARY:Lunch 3\r", "SUMMARY:Munch 3\r"); });
         struct stat after {};
         ASSERT_EQ(stat(path.c_str(), &after), 0);
         ASSERT_EQ(after.st_ino, before.st_ino);  // the same file, the same size
         ASSERT_EQ(after.st_size, before.st_size);
       },
       [](std::vector<std::string>& s) { std::replace(s.begin(), s.end(), std::string("Lunch 3"), std::string("Munch 3")); },
       1},
      {"renamed over an item",
       [](const std::string& bulk) {
         InAnotherProcess([&] {
           std::string text = ReadText(bulk + "/9.ics");
           Replace(text, "SUMMARY:Lunch 9", "SUMMARY:Renamed 9");
           WriteText(bulk + "/.9.tmp", text);
           std::filesystem::rename(bulk + "/.9.tmp", bulk + "/9.ics");
         });
       },
       [](std::vector<std::string>& s) { std::replace(s.begin(), s.end(), std::string("Lunch 9"), std::string("Renamed 9")); }},
      {"renamed in from elsewhere",
       [&outside](const std::string& bulk) {
         InAnotherProcess([&] {
           std::string text = ReadText(bulk + "/7.ics");
           Replace(text, "bulk-7", "bulk-moved-in");
           Replace(text, "SUMMARY:Lunch 7", "SUMMARY:Moved in");
           WriteText(outside + "/moved.ics", text);
           std::filesystem::rename(outside + "/moved.ics", bulk + "/moved.ics");
         });
       },
       [](std::vector<std::string>& s) { s.push_back("Moved in"); }},
      {"removed",
       [](const std::string& bulk) { InAnotherProcess([&] { std::filesystem::remove(bulk + "/5.ics"); }); },
       [](std::vector<std::string>& s) { std::erase(s, "Lunch 5"); }},
      {"folder touched only",
       [](const std::string& bulk) {
         InAnotherProcess([&] { std::filesystem::last_write_time(bulk, std::filesystem::file_time_type::clock::now()); });
       },
       [](std::vector<std::string>&) {}},
  };
  const std::string runtime = dir.MakeFolder("runtime");
  for (const Watcher watcher : {Watcher::none, Watcher::running}) {
    for (const NextRead next : {NextRead::sameProcess, NextRead::newProcess}) {
      for (const ChangeAge age : {ChangeAge::fresh, ChangeAge::anHourOld}) {
        for (const Case& c : cases) {
          SCOPED_TRACE(std::string(c.name) + (next == NextRead::sameProcess ? ", same process" : ", new process") +
                       (age == ChangeAge::fresh ? ", fresh" : ", an hour old") +
                       (watcher == Watcher::running ? ", watched" : ", no watch"));
          std::filesystem::remove_all(root);
          std::filesystem::remove_all(cache);
          SetUp();  // a new store of kBulk lunches, indexed by a first process
          WatchService service(runtime);
          if (watcher == Watcher::running) {
            ASSERT_TRUE(service.Start());
          }
          std::vector<std::string> expected = Read();
          ASSERT_EQ(expected.size(), static_cast<size_t>(kBulk));
          ResetStoreCacheForTesting();
          const uint64_t looked = StoreFilesLookedAtForTesting();
          ASSERT_EQ(Read(), expected);  // read back from the index
          EXPECT_EQ(StoreFilesLookedAtForTesting() - looked, watcher == Watcher::running ? 0u : uint64_t{kBulk});
          c.change(root + "/bulk");
          if (age == ChangeAge::anHourOld) {
            Age();
          }
          if (next == NextRead::newProcess) {
            ResetStoreCacheForTesting();
          }
          c.expect(expected);
          std::sort(expected.begin(), expected.end());
          const uint64_t before = StoreFilesLookedAtForTesting();
          EXPECT_EQ(Read(), expected);
          if (watcher == Watcher::running && age == ChangeAge::fresh && c.watchedLooks >= 0) {
            EXPECT_EQ(StoreFilesLookedAtForTesting() - before, static_cast<uint64_t>(c.watchedLooks));
          }
        }
      }
    }
  }
}

// The watch vouches only for what it saw: after it restarted, lost events (its queue
// overflowed) or trimmed its log past the index's token, it answers "unknown" and the next
// reader checks every file again, a change made meanwhile included.
TEST_F(StoreIndexTest, AWatchThatMayHaveMissedAChangeVouchesForNothing) {
  const std::string runtime = dir.MakeFolder("runtime");
  struct Case {
    const char* name;
    std::function<void(WatchService&, const std::function<void()>& change)> make;
    uint64_t young;  // files changed within the clock's tick of the check: looked at again
  };
  // Writes to two files that are no items, taking turns so that no event merges with the one
  // before, as often as to fill a queue of `events`.
  const auto flood = [this](size_t events) {
    const int a = open((root + "/bulk/notes.txt").c_str(), O_WRONLY | O_CLOEXEC);
    const int b = open((root + "/bulk/notes.old").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_TRUE(a >= 0 && b >= 0);
    for (size_t i = 0; i < events; ++i) {
      ASSERT_EQ(write(i % 2 ? a : b, "x", 1), 1);
    }
    close(a);
    close(b);
  };
  const std::vector<Case> cases = {
      {"the watch restarted",
       [](WatchService& service, const std::function<void()>& change) {
         service.Stop();
         change();
         ASSERT_TRUE(service.Start());
       },
       1},
      {"its queue overflowed",
       [&](WatchService&, const std::function<void()>& change) {
         size_t most = 16384;
         std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> most;
         flood(most + 64);
         change();
       },
       1},
      {"its log was trimmed past the index's token",
       [&](WatchService&, const std::function<void()>& change) {
         change();
         for (size_t i = 0; i <= CWatchLog::kMostKept; ++i) {  // two files taking turns: an entry each time
           std::filesystem::last_write_time(Path(static_cast<int>(i % 2)), std::filesystem::file_time_type::clock::now());
         }
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(cache);
    SetUp();
    WriteText(root + "/bulk/notes.txt", "");
    WriteText(root + "/bulk/notes.old", "");
    Age();
    WatchService service(runtime);
    ASSERT_TRUE(service.Start());
    std::vector<std::string> expected = Read();
    ASSERT_EQ(expected.size(), static_cast<size_t>(kBulk));
    const std::string path = Path(3);
    c.make(service, [&] { InAnotherProcess([&] { EditFile(path, "SUMMARY:Lunch 3\r", "SUMMARY:Munch 3\r"); }); });
    ResetStoreCacheForTesting();
    const uint64_t looked = StoreFilesLookedAtForTesting();
    std::replace(expected.begin(), expected.end(), std::string("Lunch 3"), std::string("Munch 3"));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Read(), expected);
    EXPECT_EQ(StoreFilesLookedAtForTesting() - looked, uint64_t{kBulk});
    // Checked whole under the watch's new token, the index is vouched for again but for what
    // changed too recently for its version to tell.
    ResetStoreCacheForTesting();
    const uint64_t again = StoreFilesLookedAtForTesting();
    EXPECT_EQ(Read(), expected);
    EXPECT_EQ(StoreFilesLookedAtForTesting() - again, c.young);
  }
}

// An index found whole and unchanged under the watch's new token is stamped beside it, not
// written again: the next reader trusts it. A stamp names its very file: a copy of the index
// put in its place (the same bytes, another file) is not vouched for.
TEST_F(StoreIndexTest, AnIndexCheckedWholeUnderTheWatchIsStampedNotWrittenAgain) {
  const std::string runtime = dir.MakeFolder("runtime");
  Age();
  const std::vector<std::string> expected = Read();  // no watch: an index without a token
  ASSERT_EQ(expected.size(), static_cast<size_t>(kBulk));
  std::filesystem::path index;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cache)) {
    if (entry.is_regular_file() && entry.path().extension() != ".stamp") index = entry.path();
  }
  ASSERT_FALSE(index.empty()) << "no index written";
  struct stat before {};
  ASSERT_EQ(stat(index.c_str(), &before), 0);

  WatchService service(runtime);
  ASSERT_TRUE(service.Start());
  ResetStoreCacheForTesting();
  uint64_t looked = StoreFilesLookedAtForTesting();
  EXPECT_EQ(Read(), expected);
  EXPECT_EQ(StoreFilesLookedAtForTesting() - looked, uint64_t{kBulk});  // no token yet: every file
  struct stat after {};
  ASSERT_EQ(stat(index.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the index was written again";
  EXPECT_TRUE(std::filesystem::exists(index.string() + ".stamp"));

  ResetStoreCacheForTesting();
  looked = StoreFilesLookedAtForTesting();
  EXPECT_EQ(Read(), expected);
  EXPECT_EQ(StoreFilesLookedAtForTesting() - looked, 0u) << "the stamp was not taken";

  const std::filesystem::path copy = index.string() + ".copy";
  std::filesystem::copy_file(index, copy);
  std::filesystem::rename(copy, index);
  ResetStoreCacheForTesting();
  looked = StoreFilesLookedAtForTesting();
  EXPECT_EQ(Read(), expected);
  EXPECT_EQ(StoreFilesLookedAtForTesting() - looked, uint64_t{kBulk}) << "a stamp vouched for another file";
}

// A file of the store reached through a link: the watch sees writes to the link's folder, not
// to its target's, so the link is looked at by every reader and a target written in place is seen.
TEST_F(StoreIndexTest, ALinksTargetWrittenInPlaceIsSeenWhileWatched) {
  const std::string runtime = dir.MakeFolder("runtime");
  std::filesystem::create_directories(root + "/.shared");
  std::string text = ReadText(Path(0));
  Replace(text, "bulk-0", "linked");
  Replace(text, "SUMMARY:Lunch 0", "SUMMARY:Linked");
  WriteText(root + "/.shared/linked.ics", text);
  std::filesystem::create_symlink("../.shared/linked.ics", root + "/bulk/linked.ics");
  Age();
  WatchService service(runtime);
  ASSERT_TRUE(service.Start());
  std::vector<std::string> expected = Read();
  ASSERT_EQ(expected.size(), static_cast<size_t>(kBulk + 1));
  ResetStoreCacheForTesting();
  const uint64_t looked = StoreFilesLookedAtForTesting();
  EXPECT_EQ(Read(), expected);
  EXPECT_EQ(StoreFilesLookedAtForTesting() - looked, 1u);  // the link only

  InAnotherProcess([&] { EditFile(root + "/.shared/linked.ics", "SUMMARY:Linked", "SUMMARY:Linkex"); });
  ResetStoreCacheForTesting();
  std::replace(expected.begin(), expected.end(), std::string("Linked"), std::string("Linkex"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Read(), expected);
}

// What a start reads from the index (items decoded as queries need them, series' occurrences as
// the index holds them) is what one that parses every file finds: every fixture collection,
// month by month and day by day (covering), tasks and reminders too, and past the horizon the
// index holds occurrences to.
TEST_F(StoreIndexTest, TheIndexAnswersAsTheFilesDo) {
  for (const auto& entry : std::filesystem::directory_iterator(DataDir())) {
    if (entry.is_directory()) {
      AddCollection(entry.path().filename().string());
    }
  }
  // Series whose occurrences begin a day or more before a covered day and run into it: all-day
  // over three days up to the 15th, and timed over midnight into the 1st.
  std::filesystem::create_directories(root + "/spans");
  WriteText(root + "/spans/fair.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:fair\r\n"
            "DTSTAMP:20230101T000000Z\r\nDTSTART;VALUE=DATE:20230313\r\nDTEND;VALUE=DATE:20230316\r\n"
            "RRULE:FREQ=MONTHLY;COUNT=30\r\nSUMMARY:Fair\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  WriteText(root + "/spans/night.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:night\r\n"
            "DTSTAMP:20230101T000000Z\r\nDTSTART:20230131T220000\r\nDTEND:20230201T020000\r\n"
            "RRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\nSUMMARY:Night shift\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  Age();
  const auto dump = [] {
    CPimSession session;
    std::string out;
    const auto add = [&](const AppointmentList& list) {
      for (const AppointmentRecord& r : list) {
        out += TimeText(r.start) + " " + TimeText(r.end) + " " + std::to_string(r.allDay) + " " +
               std::to_string(r.recurrence) + " " + r.collection + " " + Utf8(r.subject) + "\n";
      }
    };
    const auto month = [&](int year, int m, int lastDay) {
      AppointmentList list;
      session.QueryAppointments({year, m, 1}, {year, m, lastDay}, list, RecordText::datesOnly);
      add(list);
      for (const int day : {1, 15}) {
        AppointmentList covering;
        session.QueryAppointmentsCovering({year, m, day}, {year, m, day}, covering, RecordText::datesOnly);
        add(covering);
      }
      TaskList tasks;
      session.QueryTasks({year, m, 1}, {year, m, lastDay}, tasks, RecordText::datesOnly);
      for (const TaskRecord& t : tasks) {
        out += DateText(t.start) + " " + DateText(t.due) + " " + std::to_string(t.complete) + " " + Utf8(t.subject) + "\n";
      }
    };
    for (int year = 2022; year <= 2026; ++year) {
      for (int m = 1; m <= 12; ++m) {
        month(year, m, DaysInMonth(m, year));
      }
    }
    month(1999, 3, 31);
    month(2040, 10, 31);
    const std::unique_ptr<IItemStore> store = CreateItemStore();
    const bool loggedOn = store->Logon();
    EXPECT_TRUE(loggedOn) << "the reminders are not compared";
    if (loggedOn) {
      for (const StoreReminder& r : store->Reminders(1640995200, 1798761600)) {  // 2022 to 2026
        out += std::to_string(r.dueUnix) + " " + r.key + " " + r.subject + "\n";
      }
    }
    return out;
  };
  ResetStoreCacheForTesting();
  const uint64_t before = StoreFilesParsedForTesting();
  const std::string parsed = dump();
  const uint64_t parsedFiles = StoreFilesParsedForTesting() - before;
  ASSERT_GT(parsed.size(), 1000u);
  ResetStoreCacheForTesting();
  const uint64_t again = StoreFilesParsedForTesting();
  EXPECT_EQ(dump(), parsed);
  EXPECT_LT(StoreFilesParsedForTesting() - again, parsedFiles / 2);  // the index answered

  // Enough files written again (the same text) that the index is rewritten from the one it
  // replaces, whose series' occurrences it copies.
  std::vector<std::string> rewritten = {root + "/bulk"};
  for (int i = 0; i < kBulk; ++i) {
    WriteText(Path(i), ReadText(Path(i)));
    rewritten.push_back(Path(i));
  }
  Age(rewritten);  // a new version, old enough to be trusted; the fixtures' stay as indexed
  ResetStoreCacheForTesting();
  dump();
  ResetStoreCacheForTesting();
  const uint64_t third = StoreFilesParsedForTesting();
  EXPECT_EQ(dump(), parsed);
  EXPECT_LT(StoreFilesParsedForTesting() - third, parsedFiles / 2);
}

// A scan that parses files says how far it got, ending with all of them; one that reads the
// index parses nothing and says nothing.
TEST_F(StoreIndexTest, ParsingReportsItsProgress) {
  std::vector<std::pair<size_t, size_t>> heard;
  SetStoreScanProgress([&](size_t parsed, size_t total) { heard.emplace_back(parsed, total); });
  Restart();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), std::make_pair(size_t{kBulk}, size_t{kBulk}));
  heard.clear();
  Restart();
  SetStoreScanProgress(nullptr);
  EXPECT_TRUE(heard.empty());
}

TEST_F(StoreIndexTest, ALinkWhoseFileAppearsLaterIsSeen) {
  std::filesystem::create_directories(root + "/.hidden");  // no collection: its name starts with '.'
  std::filesystem::create_symlink(root + "/.hidden/later.ics", root + "/bulk/later.ics");
  Age({root + "/bulk"});
  ASSERT_EQ(Restart().first.size(), static_cast<size_t>(kBulk));  // parses all, writes the index
  ASSERT_EQ(Restart().second, 0u);                                // the folder's names are the index's now

  std::string later = ReadText(Path(1));
  Replace(later, "bulk-1", "bulk-later");
  Replace(later, "SUMMARY:Lunch 1", "SUMMARY:Later");
  WriteText(root + "/.hidden/later.ics", later);
  Age({root + "/.hidden/later.ics", root + "/.hidden"});
  const auto after = Restart();
  EXPECT_EQ(std::count(after.first.begin(), after.first.end(), "Later"), 1);
  EXPECT_EQ(after.second, 1u);
}

// Damage that still decodes is caught by the index's checksum: the index is not used, every
// file is read, and the index written again is used by the next start.
TEST_F(StoreIndexTest, ADamagedIndexIsRebuiltAndNeverShowsWhatItHolds) {
  const auto first = Restart();
  ASSERT_EQ(Restart(), std::make_pair(first.first, uint64_t{0}));
  const std::string index = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(cache + "/pelmora")) {
      if (entry.path().extension() == ".index") return entry.path().string();
    }
    return std::string();
  }();
  ASSERT_FALSE(index.empty());
  const std::string good = ReadText(index);
  const size_t subject = good.find("Lunch 42");
  ASSERT_NE(subject, std::string::npos);
  const struct {
    const char* name;
    size_t at;
    char to;
  } cases[] = {
      {"a subject's letter", subject + 7, '3'},                  // "Lunch 43" twice
      {"a subject's length", subject - 8, '\x07'},               // "Lunch 4", the next field read from '2'
      {"a path", good.rfind("bulk/") - 1, 'x'},  // its file is no longer found in it
      {"the last byte", good.size() - 1, '\x7f'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = good;
    ASSERT_NE(damaged[c.at], c.to);
    damaged[c.at] = c.to;
    WriteText(index, damaged);
    EXPECT_EQ(Restart(), std::make_pair(first.first, static_cast<uint64_t>(kBulk)));
    EXPECT_EQ(Restart(), std::make_pair(first.first, uint64_t{0}));
  }
}

// An index whose table is cut short is refused whole: it claims one 80-byte record (a file with
// an empty path and no items), then four empty span tables, an empty occurrence table and an
// empty reminder reach table (a count of 8 bytes each), and holds `tableBytes` of them.
TEST(StoreIndexFileTest, ATableCutShortIsRefused) {
  const auto index = [](size_t tableBytes) {
    std::string text;
    const auto number = [&](int64_t n) { text.append(reinterpret_cast<const char*>(&n), sizeof n); };
    number(0);  // the store watch's token: none
    number(0);
    for (const std::string s : {"/store", "zone"}) {
      number(static_cast<int64_t>(s.size()));
      text += s;
    }
    number(INT64_MAX);  // written: every version is old enough
    number(0);          // zones
    number(0);          // folders
    number(1);          // records
    text.append(tableBytes, '\0');
    const std::string sealed = SealStoreIndex(text);
    return std::string(sealed.data(), sealed.size());  // no spare capacity for a read past the end to hide in
  };
  for (const size_t bytes : {0, 8, 72, 79, 80, 104, 111, 112, 119, 120, 127}) {
    EXPECT_EQ(ParseStoreIndex(index(bytes), "/store", "zone").Count(), 0u) << bytes;
  }
  EXPECT_EQ(ParseStoreIndex(index(128), "/store", "zone").Count(), 1u);
}

}  // namespace
