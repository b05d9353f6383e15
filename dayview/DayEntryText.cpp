/*
 * Turns one appointment into the text of its day view row. AppointmentMarkup asks
 * AppointmentTimeLine for the time line, then wraps it with the subject and any location in
 * markup. The time line depends on the day shown as well as on the record, so one appointment over
 * several days reads differently on each of them.
 */
#include "dayview/DayEntryText.h"

#include "base/DateTime.h"
#include "forms/DateTimeText.h"
#include "forms/RecurrenceWord.h"

CWideString RecurrenceLabel(const CLanguage& language, int32_t recurrence) {
  return static_cast<RecurrenceKind>(recurrence) == RecurrenceKind::none
             ? CWideString()
             : RecurrenceWord(language, "dayview", recurrence);
}

namespace {

// Compares dates only, so the time of day in `day` has no effect: a 09:00 start is not before the
// same day at 12:00.
bool StartsBefore(const SYSTEMTIME& start, const SYSTEMTIME& day) { return Date::Of(start) < Date::Of(day); }

// A later day of an appointment: that it continues, and until when (the time alone when it
// ends on the day shown, the date alone for an all-day one).
CWideString ContinuedLine(const CLanguage& language, const AppointmentRecord& record, const SYSTEMTIME& shown) {
  CWideString line = language.Translate("dayview.Continued");
  line += u" ";
  if (record.allDay) {
    line += ShortDateText(record.end);
  } else if (SameDate(record.end, shown)) {
    line += TimeText(record.end);
  } else {
    line += ShortDateText(record.end);
    line += u" ";
    line += TimeText(record.end);
  }
  return line;
}

}  // namespace

CWideString AppointmentTimeLine(const CLanguage& language, const AppointmentRecord& record, const SYSTEMTIME& shown) {
  CWideString line = TimeText(record.start);
  // For 1 May 22:00 to 3 May 09:00, 1 May shows both ends, 2 May the continued text with date and
  // time, 3 May the continued text with 09:00 alone.
  if (StartsBefore(record.start, shown)) {
    line = ContinuedLine(language, record, shown);
  } else if (CDateTime(record.start) != CDateTime(record.end)) {
    if (!SameDate(record.start, record.end)) {
      line += u" - ";
      line += ShortDateText(record.end);
      line += u" ";
      line += TimeText(record.end);
    } else if (record.start.wHour != record.end.wHour || record.start.wMinute != record.end.wMinute) {
      // Ends within the same minute would print the same time twice, so the start stands alone.
      line += u" - ";
      line += TimeText(record.end);
    }
  }
  // Replaces the times built above, but on later days the continued line must survive.
  if (record.allDay && !StartsBefore(record.start, shown)) {
    line = language.Translate("dayview.Allday");
  }
  line += u" ";
  if (record.recurrence != 0) {
    line += u"(";
    line += RecurrenceLabel(language, record.recurrence);
    line += u")";
  }
  return line;
}

CWideString AppointmentMarkup(const CLanguage& language, const CWideString& textColor, const AppointmentRecord& record,
                              const SYSTEMTIME& shown) {
  const CWideString timeLine = AppointmentTimeLine(language, record, shown);
  CWideString markup;
  if (record.location.GetLength() == 0) {
    markup.Format(u"<font color='%s'><b>%s</b><br>%s</font>", textColor.GetText(), record.subject.GetText(),
                  timeLine.GetText());
    return markup;
  }
  // Its own line: another program may have written a location of several lines.
  CWideString location = record.location;
  // Replaced one for one, so the length holds and a CR LF pair becomes two spaces.
  for (int i = 0; i < location.GetLength(); ++i) {
    WCHAR* c = location.GetWritableAt(i);
    if (*c == u'\n' || *c == u'\r') *c = u' ';
  }
  markup.Format(u"<font color='%s'><b>%s</b><br>%s<br>%s</font>", textColor.GetText(), record.subject.GetText(),
                timeLine.GetText(), location.GetText());
  return markup;
}
