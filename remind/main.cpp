// pelmora-remind: the reminder service of the Pelmora calendar, or --next N for scripts.

#include <malloc.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/ModuleDirectory.h"
#include "base/StateDirectory.h"
#include "pim/store/IItemStore.h"
#include "pim/store/StoreWatch.h"
#include "pim/store/StoreWatchClient.h"
#include "pim/store/StoreWatchServer.h"
#include "platform/shell/notifications.h"
#include "remind/InstanceLock.h"
#include "remind/ProgramLauncher.h"
#include "remind/RemindCommand.h"
#include "remind/ReminderPlanner.h"
#include "remind/ReminderService.h"
#include "remind/ReminderSettings.h"
#include "remind/ServiceLoop.h"
#include "remind/ShownReminders.h"
#include "remind/WakeTimer.h"

namespace {

// Not time(): its coarse clock may still read the second before when the timer fires.
int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec);
}

std::string ExecutablePath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "pelmora-remind: %s\n", reason.c_str());
  return 1;
}

// SIGTERM and SIGINT end the loop through a descriptor instead of a handler.
int StopDescriptor() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  return signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
}

// The calendars "Open" starts are never waited for: the kernel reaps them.
void LeaveChildrenToTheKernel() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ignore.sa_flags = SA_NOCLDWAIT;
  sigaction(SIGCHLD, &ignore, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // One allocator arena for all threads: the store's reading threads would otherwise each keep
  // an arena of their own resident for the life of a service that is idle nearly always.
  mallopt(M_ARENA_MAX, 1);
  RemindOptions options;
  std::string error;
  if (!ParseRemindCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "pelmora-remind: %s\n", error.c_str());
    return 2;
  }
  if (options.mode == RemindOptions::Mode::help) {
    std::fputs(RemindUsageText(), stdout);
    return 0;
  }
  if (options.mode == RemindOptions::Mode::version) {
    std::printf("pelmora-remind %s\n", PELMORA_VERSION);
    return 0;
  }
  const std::string executable = ExecutablePath();
  const ModuleDirectoryInputs folders = ModuleDirectoryInputsFor(executable);
  const std::string directory = FindModuleDirectory(folders);
  const ReminderSettings settings = ReadReminderSettings(directory);
  CLanguage language;
  UseReminderLanguage(language, settings, directory, folders, CurrentLocaleVariables());
  SetClockChoice(settings.clock);
  SetCollectionSettings(MakeCollectionSettings("", "", settings.hiddenCalendars, ""));
  std::unique_ptr<IItemStore> store = CreateItemStore();
  if (!ChooseReminderStore(options, settings.store, error)) {
    return Fail(error);
  }
  if (options.mode == RemindOptions::Mode::next) {
    if (!LogOnReminderStore(*store, error)) {
      return Fail(error);
    }
    return PrintNextReminders(*store, options.hasFrom ? options.fromUnix - 1 : Now(), options.nextCount, stdout);
  }

  CInstanceLock lock;
  std::string lockProblem;
  switch (lock.Acquire(lockProblem)) {
    case CInstanceLock::Result::acquired:
      break;
    case CInstanceLock::Result::heldElsewhere:
      std::fprintf(stderr, "pelmora-remind: already running\n");
      return 0;
    case CInstanceLock::Result::unavailable:
      // Reminders matter more than a second copy: a folder someone else made first must not
      // stop the service.
      std::fprintf(stderr, "pelmora-remind: %s; running without the check for a second service\n",
                   lockProblem.c_str());
      break;
  }
  const std::string stateDir = ProgramStateDirectory();
  CShownReminders shown(stateDir.empty() ? "" : stateDir + "reminders-shown");
  CReminderPlanner planner(*store, shown, settings.missedReminderHours, settings.snoozeMinutes);
  CDesktopNotifier notifier;
  LeaveChildrenToTheKernel();
  const std::string program = CalendarProgram(executable);
  CReminderService service(planner, notifier, language, Now, [&](const StoreTime& day) {
    if (!OpenCalendarOn(program, day)) {
      std::fprintf(stderr, "pelmora-remind: cannot start %s\n", program.c_str());
    }
  });
  if (!notifier.Connect(service.Events())) {
    return Fail("no session bus");
  }
  CStoreWatch watch;
  CStoreWatchServer watchServer;
  if (!watch.Start()) {
    std::fprintf(stderr, "pelmora-remind: the store cannot be watched; changes are seen at the next reminder\n");
  } else {
    // This process's own readings ask its watch directly; other readers ask through the socket.
    SetStoreWatchAnswerer([&watch](const std::string& root, const WatchToken& since, WatchAnswer& answer) {
      answer = watch.Answer(root, since);
      return true;
    });
    watchServer.Listen();
  }
  // The first reading, under the watch's token when it runs: every later reading trusts it.
  if (!LogOnReminderStore(*store, error)) {
    return Fail(error);
  }
  CWakeTimer timer;
  if (!timer.Open()) {
    return Fail("no timerfd");
  }
  const int stop = StopDescriptor();
  return RunServiceLoop({service, notifier, watch, watch.Fd() >= 0 ? &watchServer : nullptr, *store, timer, Now}, stop);
}
