#include "app/ListCommand.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "base/DateTime.h"
#include "pim/PimSession.h"
#include "pim/store/StoreRoot.h"
#include "platform/kernel/kernel.h"

namespace {

struct Day {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Strict YYYY-MM-DD naming a real day.
bool ParseDay(const char* text, Day& out) {
  if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-') {
    return false;
  }
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') {
      return false;
    }
  }
  out.year = std::atoi(text);
  out.month = std::atoi(text + 5);
  out.day = std::atoi(text + 8);
  return out.year >= 1 && out.month >= 1 && out.month <= 12 && out.day >= 1 &&
         out.day <= DaysInMonth(out.month, out.year);
}

bool Before(const Day& a, const Day& b) {
  return a.year != b.year ? a.year < b.year : a.month != b.month ? a.month < b.month : a.day < b.day;
}

std::string Escaped(const CWideString& subject) {
  const std::string text =
      WideToUtf8(std::u16string_view(subject.GetText(), static_cast<size_t>(subject.GetLength())));
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string DateText(const SYSTEMTIME& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear % 10000u, t.wMonth % 100u, t.wDay % 100u);
  return text;
}

std::string MinuteText(const SYSTEMTIME& t) {
  char text[8];
  std::snprintf(text, sizeof text, "T%02u:%02u", t.wHour % 100u, t.wMinute % 100u);
  return DateText(t) + text;
}

int Usage(std::FILE* err, const std::string& message) {
  std::fprintf(err, "pelmora: %s (usage: pelmora --list FROM [TO] [--store PATH], dates as YYYY-MM-DD)\n",
               message.c_str());
  return 2;
}

}  // namespace

int RunListCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
  std::vector<const char*> dates;
  const char* store = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list") {
      continue;
    }
    if (arg == "--store") {
      if (i + 1 >= argc) {
        return Usage(err, "--store needs a folder");
      }
      store = argv[++i];
    } else if (arg.rfind("--", 0) == 0 || dates.size() == 2) {
      return Usage(err, "unexpected argument '" + arg + "'");
    } else {
      dates.push_back(argv[i]);
    }
  }
  Day from;
  Day to;
  if (dates.empty()) {
    return Usage(err, "--list needs a date");
  }
  if (!ParseDay(dates[0], from)) {
    return Usage(err, std::string("bad date '") + dates[0] + "'");
  }
  to = from;
  if (dates.size() == 2 && !ParseDay(dates[1], to)) {
    return Usage(err, std::string("bad date '") + dates[1] + "'");
  }
  if (Before(to, from)) {
    return Usage(err, std::string("the range ends before it starts"));
  }
  if (store) {
    std::string path = store;
    if (!path.empty() && path[0] != '/' && path[0] != '~') {
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd)) {
        path = std::string(cwd) + "/" + path;
      }
    }
    SetStoreRootSetting(path);
  } else {
    ConfigSettings config;
    if (ReadConfig(GetModuleDirectory(), config)) ApplyConfiguredStore(config);
  }

  CPimSession session;
  if (!session.IsLoggedOn()) {
    const StoreRootChoice root = ResolveStoreRoot();
    std::fprintf(err, "pelmora: the store at '%s' is not available\n", root.path.c_str());
  }
  // Printed as read, a year at a time: a range of centuries needs no more memory than a year.
  session.StreamAppointments(from.year, from.month, from.day, to.year, to.month, to.day,
                             [&](const AppointmentRecord& r) {
                               std::fprintf(out, "appointment\t%s\t%s\t%d\t%d\t%s\n", MinuteText(r.start).c_str(),
                                            MinuteText(r.end).c_str(), r.allDay ? 1 : 0, r.recurrence,
                                            Escaped(r.subject).c_str());
                             });
  session.StreamTasks(from.year, from.month, from.day, to.year, to.month, to.day, [&](const TaskRecord& r) {
    std::fprintf(out, "task\t%s\t%s\t%d\t%d\t%s\n", DateText(r.start).c_str(), DateText(r.due).c_str(),
                 r.complete ? 1 : 0, r.recurrence, Escaped(r.subject).c_str());
  });
  std::fflush(out);
  return 0;
}
