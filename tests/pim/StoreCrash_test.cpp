// A writer killed at any moment leaves every item file whole (old or new), and what it leaves
// behind is never taken for an item.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "pim/store/IcsItems.h"
#include "tests/pim/StoreFixture.h"

namespace {

class StoreCrashTest : public StoreTest {};

[[noreturn]] void WriteForever() {
  CPimSession session;
  TaskList tasks;
  session.QueryTasks(2024, 2, 15, 2024, 2, 15, tasks, 0);
  AppointmentRecord record;
  record.start = {2024, 4, 0, 1, 9, 0, 0, 0};
  record.end = {2024, 4, 0, 1, 10, 0, 0, 0};
  // Large enough that a write takes several system calls.
  std::u16string subject(200000, u'x');
  record.subject = CWideString(subject.c_str());
  for (int i = 0;; ++i) {
    if (tasks.GetCount() == 1) {
      session.SetTaskComplete(i % 2, tasks[0].oid);
    }
    session.AddAppointment(record);
  }
}

TEST_F(StoreCrashTest, KilledWritersLeaveWholeFiles) {
  AddCollection("thunderbird");
  const std::string rent = root + "/thunderbird/rent.ics";
  std::mt19937 random(20240215);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriteForever();
    }
    usleep(2000 + random() % 40000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::vector<std::string> files = ItemFiles("calendar");
    files.push_back(rent);
    for (const std::string& path : files) {
      IcsFile parsed;
      std::string error;
      ASSERT_TRUE(ParseIcsText(ReadText(path), parsed, error)) << path << ": " << error;
      ASSERT_EQ(parsed.items.size(), 1u) << path;
      EXPECT_TRUE(parsed.writable) << path;
    }
    const std::string text = ReadText(rent);
    EXPECT_NE(text.find("X-MOZ-LASTACK:20240201T090000Z"), std::string::npos);
    EXPECT_NE(text.find("END:VCALENDAR"), std::string::npos);

    ResetStoreCacheForTesting();
    testing::internal::CaptureStderr();
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments(2024, 4, 1, 2024, 4, 1, list, 1);
    TaskList tasks;
    session.QueryTasks(2024, 2, 15, 2024, 2, 15, tasks, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(list.GetCount(), static_cast<int>(ItemFiles("calendar").size()));
    EXPECT_EQ(tasks.GetCount(), 1);
  }
}

}  // namespace
