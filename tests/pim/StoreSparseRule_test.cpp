// Rules whose filters pass few of the times their frequency steps through: libical tries every
// hour or minute in between, so their cost is bounded by the store's rule steps, which count
// those tries, and a rule that finds nothing within its bound is reported and set aside.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "pim/store/IcsRecurrence.h"
#include "tests/pim/StoreFixture.h"

namespace {

// Ends the test program when a query hangs, instead of leaving ctest blocked. It writes to the
// stderr of its start, which a later capture of stderr does not swallow.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : stderrCopy(dup(STDERR_FILENO)), watcher([this, limit] {
          std::unique_lock<std::mutex> lock(mutex);
          if (!done.wait_for(lock, limit, [this] { return finished; })) {
            dprintf(stderrCopy, "watchdog: a store query did not finish within %lld s\n",
                    static_cast<long long>(limit.count()));
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    done.notify_one();
    watcher.join();
    close(stderrCopy);
  }

 private:
  int stderrCopy;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread watcher;
};

class SparseRuleTest : public StoreTest {
 protected:
  std::vector<std::string> Query(int y1, int m1, int d1, int y2, int m2, int d2) {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({y1, m1, d1}, {y2, m2, d2}, list, RecordText::withSubjects);
    std::vector<std::string> lines = Describe(list);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

}  // namespace

TEST_F(SparseRuleTest, RulesThatNeverMatchCostABoundedWalkAndAreReported) {
  // Each of these takes libical from seconds to hours to walk to its year limit unaided.
  std::filesystem::create_directories(root + "/calendar");
  for (const char* name : {"last-sunday-hourly", "february-30-minutely", "february-31-hourly-count"}) {
    std::filesystem::copy_file(DataDir() + "/sparse-rules/" + name + ".ics", root + "/calendar/" + name + ".ics");
  }
  const Watchdog watchdog(std::chrono::seconds(60));
  const uint64_t before = RuleStepsForTesting();
  testing::internal::CaptureStderr();
  // The first query parses (bounds, once per file), then both walk one month per file.
  const std::vector<std::string> october = Query(2024, 10, 1, 2024, 10, 31);
  const std::vector<std::string> start = Query(1970, 10, 1, 1970, 10, 31);
  const std::string errors = testing::internal::GetCapturedStderr();
  const uint64_t steps = RuleStepsForTesting() - before;
  EXPECT_LE(steps, 3 * 3 * static_cast<uint64_t>(kFileRuleSteps));
  EXPECT_TRUE(october.empty());
  // The master occurrence still stands.
  EXPECT_EQ(start, (std::vector<std::string>{"1970-10-25 03:00 -> 1970-10-25 03:00 k0 Last Sunday hourly"}));
  for (const char* name : {"last-sunday-hourly", "february-30-minutely", "february-31-hourly-count"}) {
    const std::string line = "pelmora: " + root + "/calendar/" + name + ".ics: recurrence rule";
    EXPECT_NE(errors.find(line), std::string::npos) << name << "\n" << errors;
  }
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
}

TEST_F(SparseRuleTest, SparseRulesThatMatchKeepEveryOccurrence) {
  std::filesystem::create_directories(root + "/calendar");
  for (const char* name : {"october-sundays-hourly", "october-sundays-hourly-count"}) {
    std::filesystem::copy_file(DataDir() + "/sparse-rules/" + name + ".ics", root + "/calendar/" + name + ".ics");
  }
  const Watchdog watchdog(std::chrono::seconds(60));
  testing::internal::CaptureStderr();
  const uint64_t before = RuleStepsForTesting();
  const std::vector<std::string> october = Query(2024, 10, 1, 2024, 10, 31);
  const uint64_t steps = RuleStepsForTesting() - before;
  const std::vector<std::string> nextYear = Query(2025, 10, 1, 2025, 10, 10);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Every hour of the month is one step of the open rule; the COUNT rule walks from January.
  EXPECT_LE(steps, 2 * 40 * 24 + 2 * 300 * 24);
  EXPECT_EQ(october, (std::vector<std::string>{
                         "2024-10-01 00:00 -> 2024-10-01 00:00 k0 October Sundays",
                         "2024-10-06 09:00 -> 2024-10-06 09:00 k0 October Sundays",
                         "2024-10-06 09:00 -> 2024-10-06 09:00 k0 Three October Sundays",
                         "2024-10-06 17:00 -> 2024-10-06 17:00 k0 October Sundays",
                         "2024-10-13 09:00 -> 2024-10-13 09:00 k0 October Sundays",
                         "2024-10-13 09:00 -> 2024-10-13 09:00 k0 Three October Sundays",
                         "2024-10-13 17:00 -> 2024-10-13 17:00 k0 October Sundays",
                         "2024-10-20 09:00 -> 2024-10-20 09:00 k0 October Sundays",
                         "2024-10-20 09:00 -> 2024-10-20 09:00 k0 Three October Sundays",
                         "2024-10-20 17:00 -> 2024-10-20 17:00 k0 October Sundays",
                         "2024-10-27 09:00 -> 2024-10-27 09:00 k0 October Sundays",
                         "2024-10-27 17:00 -> 2024-10-27 17:00 k0 October Sundays",
                     }));
  EXPECT_EQ(nextYear, (std::vector<std::string>{
                          "2025-10-05 09:00 -> 2025-10-05 09:00 k0 October Sundays",
                          "2025-10-05 17:00 -> 2025-10-05 17:00 k0 October Sundays",
                      }));
}
