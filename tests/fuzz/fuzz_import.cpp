// The import's planning and writing: an incoming file against a small store (an event, a
// series with an override, a task), made again before each input. What the import writes must
// be what the store reads: a written file the store cannot parse, or one over its size limit,
// stops the run. Run with TMPDIR=/dev/shm: each input writes files, with fsync.
//   build-fuzz/tests/fuzz/fuzz_import -max_len=4194304 -dict=tests/fuzz/ics.dict corpus/ /work/shared/data/

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pim/store/FileIo.h"
#include "pim/store/IcsImport.h"
#include "pim/store/IcsItems.h"
#include "pim/store/VdirStore.h"
#include "tests/fuzz/FuzzScratch.h"
#include "tests/fuzz/IcsTarget.h"

namespace {

// Each entry is a path below the store's root and the text written there. The UIDs are fixed, so
// an input that carries linked-1, series-1 or task-1 meets an item already stored, and any other
// UID is new to the store. The series covers several cases at once: weekly from 4 March 2024 at
// 09:30 Berlin time, ten counted, with 11 March taken out by EXDATE and 18 March moved to 14:00 by
// a second VEVENT with the same UID.
const char* const kStored[][2] = {
    {"calendar/linked-1.ics",
     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:linked-1\r\nSEQUENCE:1\r\n"
     "DTSTAMP:20240301T080000Z\r\nDTSTART:20240311T090000Z\r\nDTEND:20240311T100000Z\r\nSUMMARY:Review\r\n"
     "END:VEVENT\r\nEND:VCALENDAR\r\n"},
    {"calendar/series-1.ics",
     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
     "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
     "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
     "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
     "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
     "BEGIN:VEVENT\r\nUID:series-1\r\nSEQUENCE:2\r\nDTSTAMP:20240301T080000Z\r\n"
     "DTSTART;TZID=Europe/Berlin:20240304T093000\r\nDTEND;TZID=Europe/Berlin:20240304T100000\r\n"
     "RRULE:FREQ=WEEKLY;COUNT=10\r\nEXDATE;TZID=Europe/Berlin:20240311T093000\r\nSUMMARY:Standup\r\n"
     "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
     "BEGIN:VEVENT\r\nUID:series-1\r\nSEQUENCE:2\r\nDTSTAMP:20240301T080000Z\r\n"
     "RECURRENCE-ID;TZID=Europe/Berlin:20240318T093000\r\nDTSTART;TZID=Europe/Berlin:20240318T140000\r\n"
     "DTEND;TZID=Europe/Berlin:20240318T143000\r\nSUMMARY:Standup (moved)\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
    {"tasks/task-1.ics",
     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:task-1\r\n"
     "DTSTAMP:20240301T080000Z\r\nDUE;VALUE=DATE:20240320\r\nSUMMARY:Taxes\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"},
};

// Clears the root first, so that nothing a previous input imported remains and a failing input
// fails again when run alone.
void MakeStore(const std::string& root) {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  for (const auto& [name, text] : kStored) {
    const std::filesystem::path path = std::filesystem::path(root) / name;
    // Makes the root as well as calendar or tasks; a folder that already exists is no error.
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on file before the
    // import reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
}

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "fuzz_import: the import wrote %s, which %s\n", path.c_str(), why.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz::AcceptIcsInput(size)) {
    return 0;
  }
  const std::string root = fuzz::ScratchFolder() + "store";
  MakeStore(root);
  ImportPlan plan;
  std::string error;
  // An input that yields no plan is an ordinary outcome, not a finding; ApplyImport is not
  // reached.
  if (!PlanImport(root, std::string(reinterpret_cast<const char*>(data), size), plan, error)) {
    return 0;
  }
  // Judged by the files it leaves: the loop below reads back every item file under the root, the
  // preset ones included.
  ApplyImport(root, plan);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !IsItemFileName(entry.path().filename().string())) {
      continue;
    }
    std::string text;
    FileVersion version;
    const std::string path = entry.path().string();
    // The same limit that AcceptIcsInput sets for the input, applied here to each resulting file.
    if (ReadWholeFile(path, kMaxItemFileBytes, text, version) != ReadStatus::ok) {
      Fail(path, "the store does not read (too large)");
    }
    IcsFile file;
    if (!ParseIcsText(text, file, error)) {
      Fail(path, "the store cannot parse: " + error);
    }
  }
  return 0;
}
