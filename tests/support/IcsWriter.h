#pragma once
// Small iCalendar texts for fixtures, with the CR LF line ends RFC 5545 writes. Times are given
// as iCalendar writes them: YYYYMMDDTHHMMSS (floating, local) or YYYYMMDD (a DATE).

#include <initializer_list>
#include <string>

namespace ics {

// A VCALENDAR holding the components as they stand.
inline std::string Calendar(const std::string& components) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Pelmora tests//EN\r\n" + components + "END:VCALENDAR\r\n";
}

// BEGIN:kind, UID, a fixed DTSTAMP, each property line, END:kind.
inline std::string Component(const std::string& kind, const std::string& uid,
                             std::initializer_list<std::string> properties) {
  std::string text = "BEGIN:" + kind + "\r\nUID:" + uid + "\r\nDTSTAMP:20080101T000000Z\r\n";
  for (const std::string& line : properties) text += line + "\r\n";
  return text + "END:" + kind + "\r\n";
}

// A timed appointment from start to end.
inline std::string Event(const std::string& uid, const std::string& start, const std::string& end,
                         const std::string& summary) {
  return Component("VEVENT", uid, {"DTSTART:" + start, "DTEND:" + end, "SUMMARY:" + summary});
}

// A task starting on the day `date`, without a due date.
inline std::string Task(const std::string& uid, const std::string& date, const std::string& summary) {
  return Component("VTODO", uid, {"DTSTART;VALUE=DATE:" + date, "SUMMARY:" + summary});
}

}  // namespace ics
