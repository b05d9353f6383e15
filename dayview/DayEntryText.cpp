#include "dayview/DayEntryText.h"

#include "base/DateTime.h"
#include "base/Language.h"
#include "forms/DateTimeText.h"

namespace {

bool SameDate(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wDay == b.wDay && a.wMonth == b.wMonth && a.wYear == b.wYear;
}

}  // namespace

CWideString RecurrenceLabel(int32_t recurrence) {
  switch (static_cast<RecurrenceKind>(recurrence)) {
    case RecurrenceKind::daily:
      return Translate("dayview.Daily");
    case RecurrenceKind::weekly:
      return Translate("dayview.Weekly");
    case RecurrenceKind::monthly:
      return Translate("dayview.Monthly");
    case RecurrenceKind::monthlyNth:
      return Translate("dayview.MonthlyNth");
    case RecurrenceKind::yearly:
      return Translate("dayview.Yearly");
    case RecurrenceKind::yearlyNth:
      return Translate("dayview.YearlyNth");
    default:
      return CWideString();
  }
}

CWideString AppointmentTimeLine(const AppointmentRecord& record) {
  CWideString line = TimeText(record.start);
  if (CDateTime(record.start) != CDateTime(record.end)) {
    if (!SameDate(record.start, record.end)) {
      line += u" - ";
      line += ShortDateText(record.end);
      line += u" ";
      line += TimeText(record.end);
    } else if (record.start.wHour != record.end.wHour || record.start.wMinute != record.end.wMinute) {
      line += u" - ";
      line += TimeText(record.end);
    }
  }
  if (record.allDay) {
    line = Translate("dayview.Allday");
  }
  line += u" ";
  if (record.recurrence != 0) {
    line += u"(";
    line += RecurrenceLabel(record.recurrence);
    line += u")";
  }
  return line;
}

CWideString AppointmentMarkup(const CWideString& textColor, const AppointmentRecord& record) {
  const CWideString timeLine = AppointmentTimeLine(record);
  CWideString markup;
  markup.Format(u"<font color='%s'><b>%s</b><br>%s</font>", textColor.GetText(), record.subject.GetText(),
                timeLine.GetText());
  return markup;
}
