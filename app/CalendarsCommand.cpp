/*
 * Chooses the store, opens a session on it and prints one line per calendar, or reports an
 * unavailable store and gives status 2.
 */
#include "app/CalendarsCommand.h"

#include <string>

#include "app/ListCommand.h"
#include "app/Settings.h"
#include "pim/PimSession.h"
#include "platform/kernel/kernel.h"

int RunCalendarsCommand(const ProgramOptions& options, std::FILE* out, std::FILE* err) {
  ChooseStore(options.storePath, ReadStartupConfig());
  CPimSession session;
  if (!session.IsLoggedOn()) {
    ReportStoreUnavailable(err);
    return 2;
  }
  for (const CalendarRecord& c : session.QueryCalendars()) {
    char color[8] = "-";
    if (c.hasColor) {
      // Seven characters and the terminating null fill the 8 bytes exactly. A COLORREF holds red
      // in its low byte, so 0x0000FF prints as #ff0000.
      std::snprintf(color, sizeof color, "#%02x%02x%02x", GetRValue(c.color), GetGValue(c.color), GetBValue(c.color));
    }
    std::string kinds;
    if (c.holdsAppointments) kinds = "VEVENT";
    // A calendar of both kinds gives "VEVENT,VTODO", one of neither "-", so the column is never
    // empty.
    if (c.holdsTasks) kinds += kinds.empty() ? "VTODO" : ",VTODO";
    if (kinds.empty()) kinds = "-";
    const std::string name =
        WideToUtf8(std::u16string_view(c.name.GetText(), static_cast<size_t>(c.name.GetLength())));
    std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\n", EscapedField(c.id).c_str(), EscapedField(name).c_str(), color,
                 c.writable ? "rw" : "ro", kinds.c_str(),
                 c.isDefaultCalendar || c.isDefaultTaskList ? "default" : "-");
  }
  std::fflush(out);
  return 0;
}
