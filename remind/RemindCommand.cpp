#include "remind/RemindCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "pim/store/IItemStore.h"
#include "pim/store/StoreRoot.h"
#include "remind/ReminderPlanner.h"
#include "remind/ReminderText.h"

namespace {

constexpr int kMaxNext = 100000;

}  // namespace

bool ParseRemindCommandLine(int argc, const char* const* argv, RemindOptions& options, std::string& error) {
  options = RemindOptions{};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        error = "option '" + arg + "' needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      options.mode = RemindOptions::Mode::help;
      return true;
    } else if (arg == "--version") {
      options.mode = RemindOptions::Mode::version;
      return true;
    } else if (arg == "--next") {
      const char* text = value("a count N");
      if (!text) {
        return false;
      }
      char* end = nullptr;
      errno = 0;
      const long n = std::strtol(text, &end, 10);
      if (end == text || *end != '\0' || errno != 0 || n < 1 || n > kMaxNext) {
        error = "'" + std::string(text) + "' is not a count from 1 to " + std::to_string(kMaxNext);
        return false;
      }
      options.mode = RemindOptions::Mode::next;
      options.nextCount = static_cast<int>(n);
    } else if (arg == "--from") {
      const char* text = value("a local time YYYY-MM-DDTHH:MM");
      if (!text) {
        return false;
      }
      struct tm local {};
      char rest = 0;
      if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d%c", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                      &local.tm_min, &rest) != 5 ||
          local.tm_mon < 1 || local.tm_mon > 12 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
          local.tm_min > 59 || local.tm_year < 1900) {
        error = "'" + std::string(text) + "' is not a local time YYYY-MM-DDTHH:MM";
        return false;
      }
      local.tm_year -= 1900;
      local.tm_mon -= 1;
      local.tm_isdst = -1;
      options.hasFrom = true;
      options.fromUnix = static_cast<int64_t>(mktime(&local));
    } else if (arg == "--store") {
      const char* text = value("a folder");
      if (!text) {
        return false;
      }
      if (!*text) {
        error = "option '--store' needs a folder";
        return false;
      }
      options.storePath = text;
    } else {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
  }
  return true;
}

const char* RemindUsageText() {
  return "Usage: pelmora-remind [--store PATH]\n"
         "       pelmora-remind --next N [--from TIME] [--store PATH]\n"
         "Shows the reminders of the Pelmora calendar store as desktop notifications.\n"
         "\n"
         "  --next N        print the next N reminders (local time, tab, subject) and exit\n"
         "  --from TIME     with --next: count from local time YYYY-MM-DDTHH:MM instead of now\n"
         "  --store PATH    the iCalendar store folder instead of the configured one\n"
         "  --help          show this text\n"
         "  --version       show the version\n";
}

bool OpenReminderStore(const RemindOptions& options, const std::string& configStore, IItemStore& store,
                       std::string& error) {
  if (!options.storePath.empty()) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(options.storePath, ignored);
    SetStoreRootSetting(absolute.string());
  } else if (!configStore.empty() && !HasStoreRootSetting()) {
    SetStoreRootSetting(configStore);
  }
  const StoreRootChoice root = ResolveStoreRoot();
  if (root.path.empty()) {
    error = "no store folder is set and HOME is not set";
    return false;
  }
  if (!root.isDefault) {
    struct stat st {};
    if (stat(root.path.c_str(), &st) != 0) {
      error = "the store " + root.path + " cannot be opened: " + std::strerror(errno);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      error = "the store " + root.path + " is not a folder";
      return false;
    }
    if (access(root.path.c_str(), R_OK | X_OK) != 0) {
      error = "the store " + root.path + " cannot be read: " + std::strerror(errno);
      return false;
    }
  }
  if (!store.Logon()) {
    error = "the store " + root.path + " cannot be read";
    return false;
  }
  return true;
}

int PrintNextReminders(IItemStore& store, int64_t now, int count, std::FILE* out) {
  for (const StoreReminder& r : UpcomingReminders(store, now, static_cast<size_t>(count))) {
    std::fprintf(out, "%s\n", NextLine(r).c_str());
  }
  return std::fflush(out) == 0 ? 0 : 1;
}
