/*
 * Turns the command line into RemindOptions, picks and opens the store, and prints upcoming
 * reminders for --next. ParseRemindCommandLine only fills the options; ChooseReminderStore then
 * settles the process-wide store root, which LogOnReminderStore names when the logon fails.
 * PrintNextReminders takes its start moment and count from the caller and needs a store already
 * logged on.
 */
#include "remind/RemindCommand.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/DateTime.h"
#include "pim/store/IItemStore.h"
#include "pim/store/StoreRoot.h"
#include "remind/ReminderPlanner.h"
#include "remind/ReminderText.h"

namespace {

constexpr int kMaxNext = 100000;

// "YYYY-MM-DDTHH:MM" of a real day, as mktime takes it (the offset left to the zone's rules).
bool ParseLocalMinute(std::string_view text, struct tm& local) {
  Date day;
  const auto digits = [&](size_t at) { return std::isdigit(static_cast<unsigned char>(text[at])) != 0; };
  // The length test comes first, so the fixed indexes after it stay in range: in 2024-03-05T09:07
  // the T is at 10, the hour at 11 and 12, the colon at 13.
  if (text.size() != 16 || !ParseIsoDate(text.substr(0, 10), day) || text[10] != 'T' || text[13] != ':' ||
      !digits(11) || !digits(12) || !digits(14) || !digits(15)) {
    return false;
  }
  const int hour = (text[11] - '0') * 10 + (text[12] - '0');
  const int minute = (text[14] - '0') * 10 + (text[15] - '0');
  if (hour > 23 || minute > 59) {
    return false;
  }
  local = {};
  // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  local.tm_year = day.year - 1900;
  local.tm_mon = day.month - 1;
  local.tm_mday = day.day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return true;
}

}  // namespace

bool ParseRemindCommandLine(int argc, const char* const* argv, RemindOptions& options, std::string& error) {
  options = RemindOptions{};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the following argument as the option's value and moves i past it, even if it starts
    // with dashes; null means error is already set.
    const auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        error = "option '" + arg + "' needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    // Help and version return at once, so later arguments go unchecked, while a mistake before
    // them still fails.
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
      // strtol reports overflow only through errno and leaves it alone on success, so an old value
      // must be cleared. The end pointer catches the rest: "12x" stops at the x, and an empty text
      // never moves it.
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
      if (!ParseLocalMinute(text, local)) {
        error = "'" + std::string(text) + "' is not a local time YYYY-MM-DDTHH:MM";
        return false;
      }
      options.hasFrom = true;
      options.fromUnix = static_cast<int64_t>(mktime(&local));
    } else if (arg == "--store") {
      const char* text = value("a folder");
      if (!text) {
        return false;
      }
      // An empty storePath means the option was not given, so an empty value must be refused here.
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

bool ChooseReminderStore(const RemindOptions& options, const std::string& configStore, std::string& error) {
  // --store replaces a root that is already set, while the configured store only fills in when
  // none is. With neither, the check below runs on whatever ResolveStoreRoot finds by itself.
  if (!options.storePath.empty()) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(options.storePath, ignored);
    SetStoreRootSetting(absolute.string());
  } else if (!configStore.empty() && !HasStoreRootSetting()) {
    SetStoreRootSetting(configStore);
  }
  error = StoreRootProblem(ResolveStoreRoot());
  return error.empty();
}

bool LogOnReminderStore(IItemStore& store, std::string& error) {
  if (store.Logon()) return true;
  error = "the store " + ResolveStoreRoot().path + " cannot be read";
  return false;
}

int PrintNextReminders(IItemStore& store, int64_t now, int count, std::FILE* out) {
  for (const StoreReminder& r : UpcomingReminders(store, now, static_cast<size_t>(count))) {
    std::fprintf(out, "%s\n", NextLine(r).c_str());
  }
  // Output is buffered, so a write error such as a full disk may only show at the flush; a failed
  // flush gives exit code 1. Finding fewer than count reminders, or none, is no error.
  return std::fflush(out) == 0 ? 0 : 1;
}
