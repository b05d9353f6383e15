// Calendars as other programs leave them: Windows zone names from Outlook and Exchange, and
// several copies of one component from servers and exporters after edits.

#include "base/DateTime.h"
#include "tests/pim/StoreFixture.h"
#include "tests/support/IcsWriter.h"

namespace {

// Each test puts calendar files in a directory under root, reads them through a CPimSession and
// compares the described appointments with exact strings. Month is the shared way to read, and it
// opens a session of its own per call, so a check after an edit does not lean on the session that
// made it. Tests that use ready-made files first assert the odd text those files must contain.
// Tests that delete close their session before they look at the files again.
class StoreInteropTest : public StoreTest {
 protected:
  // The range runs from the first to the last day of the month, both included. DaysInMonth takes
  // the month before the year, the reverse of this method's own order. Subjects are requested
  // because the expected strings end with them.
  std::vector<std::string> Month(int year, int month) {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({year, month, 1}, {year, month, DaysInMonth(month, year)}, list,
                              RecordText::withSubjects);
    return Describe(list);
  }
};

TEST_F(StoreInteropTest, WindowsZoneNamesGiveTheRightLocalTime) {
  AddCollection("windows-zones");
  // The checks on the raw files guard the test's input: if a file were tidied up, the expectations
  // could still hold without the odd form being read at all.
  const std::string outlook = ReadText(root + "/windows-zones/outlook-quoted.ics");
  // The parameter is quoted here while the VTIMEZONE's own TZID is not, so the two match only once
  // the quotes are set aside.
  ASSERT_NE(outlook.find("DTSTART;TZID=\"Pacific Standard Time\":20230105T100000"), std::string::npos);
  ASSERT_NE(outlook.find("TZID:Pacific Standard Time\r\n"), std::string::npos);
  // With no VTIMEZONE in either Exchange file, the Windows name alone has to lead to the offset.
  ASSERT_EQ(ReadText(root + "/windows-zones/exchange-plain.ics").find("BEGIN:VTIMEZONE"), std::string::npos);
  ASSERT_EQ(ReadText(root + "/windows-zones/exchange-quoted.ics").find("BEGIN:VTIMEZONE"), std::string::npos);
  // The name ends in a colon and a space before the line break; an editor that strips trailing
  // blanks would break this.
  ASSERT_NE(ReadText(root + "/windows-zones/trimmed-vtimezone.ics").find("TZID:Kiosk Local Time: \r\n"),
            std::string::npos);

  // Capturing has to start before the query, since the warning about the unknown zone is expected
  // while the files are read. An example of the times below: 10:00 Pacific is 18:00 UTC, which is
  // 19:00 in Berlin.
  testing::internal::CaptureStderr();
  const std::vector<std::string> january = Month(2023, 1);
  const std::string errors = testing::internal::GetCapturedStderr();
  // Berlin is UTC+1 in January: Pacific -8, Tokyo +9, Eastern -5, the kiosk's own +5:30.
  EXPECT_EQ(january, (std::vector<std::string>{
                         "2023-01-05 19:00 -> 2023-01-05 20:00 k0 Outlook quoted with VTIMEZONE",
                         "2023-01-06 02:00 -> 2023-01-06 02:30 k0 Exchange plain without VTIMEZONE",
                         "2023-01-07 16:00 -> 2023-01-07 17:00 k0 Exchange quoted without VTIMEZONE",
                         "2023-01-08 05:30 -> 2023-01-08 06:30 k0 VTIMEZONE with a trailing colon",
                         "2023-01-09 10:00 -> 2023-01-09 11:00 k0 Unknown zone",
                     }));
  // Only the zone nothing knows is reported, once, with its file.
  EXPECT_EQ(errors, "pelmora: " + root +
                        "/windows-zones/unknown-zone.ics: unknown time zone 'Nowhere Standard "
                        "Time', its times are taken as local\n");
}

TEST_F(StoreInteropTest, ZoneNamesAreTakenInTheirOrder) {
  // Where the file's own VTIMEZONE and the zone database both know the name, the file counts:
  // this one puts Berlin at +0300.
  const std::string calendar =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
      "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:own\r\nDTSTAMP:20230101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20230110T100000\r\n"
      "SUMMARY:Own zone\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:mozilla\r\nDTSTAMP:20230101T000000Z\r\n"
      "DTSTART;TZID=/mozilla.org/20050126_1/Asia/Tokyo:20230111T100000\r\nSUMMARY:Prefixed\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:three-parts\r\nDTSTAMP:20230101T000000Z\r\n"
      "DTSTART;TZID=/freeassociation.sourceforge.net/Tzfile/America/Argentina/Buenos_Aires:20230112T100000\r\n"
      "SUMMARY:Prefixed, three parts\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  std::filesystem::create_directories(root + "/cal");
  WriteText(root + "/cal/zones.ics", calendar);
  // At +0300, 10:00 is 07:00 UTC and so 08:00 local; the database's Berlin would have left it at
  // 10:00. The prefixed names have no VTIMEZONE, so their tail must be found in the database,
  // whether it has two parts (Tokyo, 01:00 UTC, 02:00 local) or three (Buenos Aires, 13:00 UTC,
  // 14:00 local). The events have no DTEND, hence equal start and end.
  EXPECT_EQ(Month(2023, 1), (std::vector<std::string>{
                                "2023-01-10 08:00 -> 2023-01-10 08:00 k0 Own zone",
                                "2023-01-11 02:00 -> 2023-01-11 02:00 k0 Prefixed",
                                "2023-01-12 14:00 -> 2023-01-12 14:00 k0 Prefixed, three parts",
                            }));
}

TEST_F(StoreInteropTest, OfSeveralCopiesOfOneComponentOnlyTheBestRankedShows) {
  AddCollection("copies");
  const std::string standup = ReadText(root + "/copies/standup.ics");
  ASSERT_NE(standup.find("SEQUENCE:1\r\n"), std::string::npos);
  ASSERT_LT(standup.find("SEQUENCE:1\r\n"), standup.find("SEQUENCE:3\r\n"));  // the winner comes second
  ASSERT_NE(standup.find("RECURRENCE-ID"), std::string::npos);
  // Searching across the line break ties SEQUENCE:2 to this UID, so another component's number
  // cannot satisfy the check.
  ASSERT_NE(ReadText(root + "/copies/standup-copy.ics").find("UID:standup-2023\r\nSEQUENCE:2"), std::string::npos);

  // SEQUENCE 3 beats 1 in the file and 2 in the other file; of the two overrides of the 13th,
  // the later LAST-MODIFIED wins although it comes first; without either, DTSTAMP decides.
  EXPECT_EQ(Month(2023, 2), (std::vector<std::string>{
                                "2023-02-06 10:00 -> 2023-02-06 10:15 k2 Standup",
                                "2023-02-13 11:00 -> 2023-02-13 11:15 k2 Standup moved",
                                "2023-02-16 15:00 -> 2023-02-16 16:00 k0 Review",
                                "2023-02-20 10:00 -> 2023-02-20 10:15 k2 Standup",
                                "2023-02-27 10:00 -> 2023-02-27 10:15 k2 Standup",
                            }));
}

TEST_F(StoreInteropTest, WritesEditTheWinningCopy) {
  AddCollection("copies");
  const std::string path = root + "/copies/standup.ics";
  const std::string before = ReadText(path);
  const auto oldMaster = before.find("BEGIN:VEVENT");
  // The text runs from the first BEGIN:VEVENT up to its END:VEVENT, which is left out. The next
  // check makes sure that this is the losing SEQUENCE:1 copy, as the test would otherwise watch
  // the wrong component.
  const std::string oldMasterText = before.substr(oldMaster, before.find("END:VEVENT", oldMaster) - oldMaster);
  ASSERT_NE(oldMasterText.find("SEQUENCE:1"), std::string::npos);
  {
    CPimSession session;
    AppointmentList list;
    // A range of one day leaves a single occurrence, so list[0] is certain to be the one meant;
    // the count is asserted before it is indexed.
    session.QueryAppointments({2023, 2, 20}, {2023, 2, 20}, list, RecordText::withSubjects);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(session.DeleteAppointment(list[0].oid), 1);
  }
  const std::string after = ReadText(path);
  EXPECT_NE(after.find(oldMasterText), std::string::npos) << "the outranked master is left as it was";
  // Deleting one occurrence of a series adds an exception date with the occurrence's own start,
  // 10:00 on the 20th, in the series' zone.
  EXPECT_NE(after.find("EXDATE;TZID=Europe/Berlin:20230220T100000"), std::string::npos);
  EXPECT_EQ(Month(2023, 2), (std::vector<std::string>{
                                "2023-02-06 10:00 -> 2023-02-06 10:15 k2 Standup",
                                "2023-02-13 11:00 -> 2023-02-13 11:15 k2 Standup moved",
                                "2023-02-16 15:00 -> 2023-02-16 16:00 k0 Review",
                                "2023-02-27 10:00 -> 2023-02-27 10:15 k2 Standup",
                            }));

  // Deleting the moved occurrence takes its outranked copy too, which would stand in its place.
  {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({2023, 2, 13}, {2023, 2, 13}, list, RecordText::withSubjects);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(session.DeleteAppointment(list[0].oid), 1);
  }
  // No override may be left at all: if just the winner went, the outranked one would show up on
  // the 13th.
  EXPECT_EQ(ReadText(path).find("RECURRENCE-ID"), std::string::npos);
  // The four entries above less the 13th. The count also shows that the series' regular 10:00
  // occurrence has not come back on that day.
  EXPECT_EQ(Month(2023, 2).size(), 3u);
}

// A second copy of an item in another file of its collection (two programs' files of one UID)
// must not take its place when it is deleted.
TEST_F(StoreInteropTest, DeletingAnItemRemovesEveryCopyOfItInItsCollection) {
  std::filesystem::create_directories(root + "/cal");
  // All copies share UID, start and end and differ in sequence and summary, so the summary tells
  // which copy is shown.
  const auto dentist = [](const char* sequence, const char* summary) {
    return ics::Component("VEVENT", "dentist-1", {"SEQUENCE:" + std::string(sequence), "DTSTART:20240305T100000",
                                                  "DTEND:20240305T110000", "SUMMARY:" + std::string(summary)});
  };
  WriteText(root + "/cal/a.ics", ics::Calendar(dentist("1", "Dentist (old copy)")));
  WriteText(root + "/cal/b.ics", ics::Calendar(dentist("2", "Dentist")));
  // The lowest-ranked copy shares its file with an unrelated event, so this file has to be edited
  // where the other two can be removed.
  WriteText(root + "/cal/c.ics", ics::Calendar(dentist("0", "Dentist in a file with more") +
                                               ics::Event("other", "20240306T100000", "20240306T110000", "Other")));
  ASSERT_EQ(Month(2024, 3), (std::vector<std::string>{"2024-03-05 10:00 -> 2024-03-05 11:00 k0 Dentist",
                                                      "2024-03-06 10:00 -> 2024-03-06 11:00 k0 Other"}));
  {
    CPimSession session;
    AppointmentList list;
    session.QueryAppointments({2024, 3, 5}, {2024, 3, 5}, list, RecordText::withSubjects);
    ASSERT_EQ(list.GetCount(), 1);
    // The result is 1 for the one item deleted, although its copies lie in three files.
    EXPECT_EQ(session.DeleteAppointment(list[0].oid), 1);
  }
  EXPECT_EQ(Month(2024, 3), (std::vector<std::string>{"2024-03-06 10:00 -> 2024-03-06 11:00 k0 Other"}));
  // A file that held nothing but the deleted item goes away altogether, while c.ics stays for its
  // other event and loses just the dentist component.
  EXPECT_FALSE(std::filesystem::exists(root + "/cal/a.ics"));
  EXPECT_FALSE(std::filesystem::exists(root + "/cal/b.ics"));
  EXPECT_EQ(ReadText(root + "/cal/c.ics").find("dentist-1"), std::string::npos);
}

}  // namespace
