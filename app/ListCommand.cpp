#include "app/ListCommand.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include "app/Settings.h"
#include "base/DateTime.h"
#include "pim/PimSession.h"
#include "pim/store/VdirStore.h"
#include "platform/kernel/kernel.h"

namespace {

std::string Escaped(const CWideString& subject) {
  return EscapedField(WideToUtf8(std::u16string_view(subject.GetText(), static_cast<size_t>(subject.GetLength()))));
}

// The remainders cap the digits, so the ten characters and the terminator fit the buffer whatever
// the fields hold.
std::string DateText(const SYSTEMTIME& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear % 10000u, t.wMonth % 100u, t.wDay % 100u);
  return text;
}

// A task without a due date has none to print: `-`, never 0000-00-00.
std::string TaskDateText(const SYSTEMTIME& t) { return t.wYear == 0 ? "-" : DateText(t); }

// Gives "2024-03-05T09:30"; the time part takes six characters and the terminator of the eight.
std::string MinuteText(const SYSTEMTIME& t) {
  char text[8];
  std::snprintf(text, sizeof text, "T%02u:%02u", t.wHour % 100u, t.wMinute % 100u);
  return DateText(t) + text;
}

}  // namespace

std::string EscapedField(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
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
      default: {
        // Other controls would reach the terminal as commands (ESC starts a sequence, BEL
        // rings): C0, DEL, and C1 (U+0080 to U+009F, two bytes in UTF-8) byte by byte as \xNN.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
          char escape[16];
          if (c1) {
            std::snprintf(escape, sizeof escape, "\\x%02x\\x%02x", c, static_cast<unsigned char>(text[++i]));
          } else {
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
          }
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
      }
    }
  }
  return out;
}

int RunListCommand(const ProgramOptions& options, std::FILE* out, std::FILE* err) {
  ChooseStore(options.storePath, ReadStartupConfig());
  const Date& from = options.listFrom;
  const Date& to = options.listTo;

  // A first read of a large store parses every file: on a terminal, a line says how far it got
  // once it has taken a second.
  const auto started = std::chrono::steady_clock::now();
  bool progressShown = false;
  if (isatty(fileno(err))) {
    SetStoreScanProgress([&](size_t parsed, size_t total) {
      if (std::chrono::steady_clock::now() - started >= std::chrono::seconds(1)) {
        std::fprintf(err, "\rpelmora: reading the store: %zu of %zu files", parsed, total);
        std::fflush(err);
        progressShown = true;
      }
    });
  }
  CPimSession session;
  SetStoreScanProgress(nullptr);
  if (progressShown) {
    std::fprintf(err, "\n");
  }
  if (!session.IsLoggedOn()) {
    ReportStoreUnavailable(err);
    return 2;
  }
  // Printed as read, a year at a time: a range of centuries needs no more memory than a year.
  session.StreamAppointments(from, to, [&](const AppointmentRecord& r) {
    std::fprintf(out, "appointment\t%s\t%s\t%d\t%d\t%s\n", MinuteText(r.start).c_str(), MinuteText(r.end).c_str(),
                 r.allDay ? 1 : 0, r.recurrence, Escaped(r.subject).c_str());
  });
  session.StreamTasks(from, to, [&](const TaskRecord& r) {
    std::fprintf(out, "task\t%s\t%s\t%d\t%d\t%s\n", TaskDateText(r.start).c_str(), TaskDateText(r.due).c_str(),
                 r.complete ? 1 : 0, r.recurrence, Escaped(r.subject).c_str());
  });
  std::fflush(out);
  return 0;
}
