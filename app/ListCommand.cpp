#include "app/ListCommand.h"

#include <string>

#include "app/Settings.h"
#include "base/DateTime.h"
#include "pim/PimSession.h"
#include "platform/kernel/kernel.h"

namespace {

std::string Escaped(const CWideString& subject) {
  return EscapedField(WideToUtf8(std::u16string_view(subject.GetText(), static_cast<size_t>(subject.GetLength()))));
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

}  // namespace

std::string EscapedField(const std::string& text) {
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

int RunListCommand(const ProgramOptions& options, std::FILE* out, std::FILE* err) {
  ChooseStore(options.storePath, ReadStartupConfig());
  const CalendarDay& from = options.listFrom;
  const CalendarDay& to = options.listTo;

  CPimSession session;
  if (!session.IsLoggedOn()) {
    ReportStoreUnavailable(err);
    return 2;
  }
  // Printed as read, a year at a time: a range of centuries needs no more memory than a year.
  session.StreamAppointments(
      from.year, from.month, from.day, to.year, to.month, to.day, [&](const AppointmentRecord& r) {
        std::fprintf(out, "appointment\t%s\t%s\t%d\t%d\t%s\n", MinuteText(r.start).c_str(), MinuteText(r.end).c_str(),
                     r.allDay ? 1 : 0, r.recurrence, Escaped(r.subject).c_str());
      });
  session.StreamTasks(from.year, from.month, from.day, to.year, to.month, to.day, [&](const TaskRecord& r) {
    std::fprintf(out, "task\t%s\t%s\t%d\t%d\t%s\n", DateText(r.start).c_str(), DateText(r.due).c_str(),
                 r.complete ? 1 : 0, r.recurrence, Escaped(r.subject).c_str());
  });
  std::fflush(out);
  return 0;
}
