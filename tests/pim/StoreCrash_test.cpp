// A writer killed at any moment leaves every item file whole (old or new), and what it leaves
// behind is never taken for an item.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "pim/store/FileIo.h"
#include "pim/store/IcsItems.h"
#include "tests/pim/StoreFixture.h"

namespace {

class StoreCrashTest : public StoreTest {};

// Toggles the task and adds appointments until killed. With a pipe, the first replace stops
// between its finished temporary file and the rename, says so, and waits to be killed.
[[noreturn]] void WriteForever(int pipe) {
  if (pipe >= 0) {
    SetBeforeReplaceHookForTesting([pipe](const std::string& target) {
      if (!target.ends_with(".ics")) {
        return;  // the index
      }
      const char byte = 1;
      (void)!write(pipe, &byte, 1);
      for (;;) {
        pause();
      }
    });
  }
  CPimSession session;
  TaskList tasks;
  session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::withSubjects);
  AppointmentRecord record;
  record.start = {2024, 4, 0, 1, 9, 0, 0, 0};
  record.end = {2024, 4, 0, 1, 10, 0, 0, 0};
  const std::u16string subject(200000, u'x');  // a write of several system calls
  record.subject = CWideString(subject.c_str());
  for (int i = 0;; ++i) {
    if (tasks.GetCount() == 1) {
      session.SetTaskComplete(i % 2, tasks[0].oid);
    }
    session.AddAppointment(record);
  }
}

int TemporaryFiles(const std::string& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    count += entry.path().extension() == ".tmp";
  }
  return count;
}

TEST_F(StoreCrashTest, KilledWritersLeaveWholeFiles) {
  AddCollection("thunderbird");
  const std::string rent = root + "/thunderbird/rent.ics";
  const std::string original = ReadText(rent);
  std::mt19937 random(20240215);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const bool inWindow = round % 3 == 0;  // else killed at a random moment
    int fds[2] = {-1, -1};
    ASSERT_EQ(pipe(fds), 0);
    const std::string before = ReadText(rent);
    const int tempsBefore = TemporaryFiles(root + "/thunderbird");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      WriteForever(inWindow ? fds[1] : -1);
    }
    close(fds[1]);
    if (inWindow) {
      pollfd wait{fds[0], POLLIN, 0};
      ASSERT_EQ(poll(&wait, 1, 30000), 1) << "the writer never reached its rename";
    } else {
      usleep(2000 + random() % 40000);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    if (inWindow) {
      EXPECT_EQ(TemporaryFiles(root + "/thunderbird"), tempsBefore + 1);  // the new text, never renamed
      EXPECT_EQ(ReadText(rent), before);                                  // the old file stands
    }
    std::vector<std::string> files = ItemFiles("calendar");
    files.push_back(rent);
    for (const std::string& path : files) {
      IcsFile parsed;
      std::string error;
      ASSERT_TRUE(ParseIcsText(ReadText(path), parsed, error)) << path << ": " << error;
      ASSERT_EQ(parsed.items.size(), 1u) << path;
      EXPECT_TRUE(parsed.writable) << path;
    }
    EXPECT_NE(ReadText(rent).find("X-MOZ-LASTACK:20240201T090000Z"), std::string::npos);

    ResetStoreCacheForTesting();
    testing::internal::CaptureStderr();
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({2024, 4, 1}, {2024, 4, 1}, list, RecordText::datesOnly);
    TaskList tasks;
    session.QueryTasks({2024, 2, 15}, {2024, 2, 15}, tasks, RecordText::datesOnly);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(list.GetCount(), static_cast<int>(ItemFiles("calendar").size()));
    EXPECT_EQ(tasks.GetCount(), 1);  // the temporary copy of rent.ics is no second task
  }
  EXPECT_NE(ReadText(rent), original);  // the writers did get through now and then
}

}  // namespace
