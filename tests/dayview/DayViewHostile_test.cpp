// Subjects that are not plain words: markup, very long text, control characters, right-to-left
// text and emoji. Each is drawn as the entry's markup; nothing may show outside its own row.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/dayview/DayViewFixture.h"

namespace dayview_test {
namespace {

// A SUMMARY value as iCalendar writes it (RFC 5545 text escapes), folded at 70 octets.
std::string SummaryLine(const std::string& subject) {
  std::string line = "SUMMARY:";
  for (char c : subject) {
    // The test is per byte, yet UTF-8 text survives it, since the bytes of a multi-byte character
    // are all above the ASCII range. As an example, "&lt;" is written as "&lt\;".
    if (c == '\\' || c == ',' || c == ';') {
      line += '\\';
      line += c;
    } else if (c == '\n') {
      // A raw line feed would end the property early, so it becomes a backslash and the letter n.
      line += "\\n";
    } else {
      line += c;
    }
  }
  std::string folded;
  // Continuation lines hold a space plus up to 70 octets. The cut may fall inside an escape or a
  // UTF-8 character; unfolding joins the bytes again. 10,000 letters plus "SUMMARY:" make 10,008
  // octets, hence 143 pieces.
  for (size_t i = 0; i < line.size(); i += 70) {
    folded += (i ? "\r\n " : "") + line.substr(i, 70);
  }
  return folded + "\r\n";
}

// The screen of a day view of 12 March 2008 listing "Before", `subject` and "After".
std::vector<uint32_t> DrawDay(const std::string& subject) {
  const TempDir dir;
  const fs::path root = dir.Root();
  dir.MakeFolder("calendar");
  // The hour must have two digits: "09" gives an appointment from 09:00 to 09:30, in local time as
  // there is no Z. The three hours put the subject between its neighbours.
  const auto write = [&](const std::string& uid, const std::string& hour, const std::string& summary) {
    std::ofstream(root / "calendar" / (uid + ".ics"), std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VEVENT\r\nUID:" << uid
        << "\r\nDTSTAMP:20080301T000000Z\r\nDTSTART:20080312T" << hour << "0000\r\nDTEND:20080312T" << hour
        << "3000\r\n"
        << SummaryLine(summary) << "END:VEVENT\r\nEND:VCALENDAR\r\n";
  };
  write("before", "08", "Before");
  write("hostile", "09", subject);
  write("after", "10", "After");
  setenv("PELMORA_STORE", root.c_str(), 1);

  // Declared outside the block so the pixels outlive the harness. It stays empty if the step never
  // runs, which the callers' size checks catch.
  std::vector<uint32_t> screen;
  {
    // Declared before the harness, which is given a pointer to it, and so destroyed after it.
    const ShippedLanguage english;
    pelmora::test::UiOptions options;
    options.zone = "Europe/Berlin";
    options.language = &english;
    pelmora::test::UiHarness ui(options);
    CDayViewForm form{pelmora::test::HarnessFormContext()};
    RunDayView(ui, form, 12, {[&] {
                 // One header and three appointments; an entry lost in reading would move the rows
                 // below it.
                 EXPECT_EQ(form.GetList().GetCount(), 4);
                 screen = ui.Screen();
                 form.EndModal(IDCANCEL);
               }});
  }
  unsetenv("PELMORA_STORE");
  return screen;
}

// The day is drawn once with the subject "x", then once per case, and the two screens are compared
// pixel by pixel.
TEST(DayViewHostileSubjectTest, EverySubjectStaysInsideItsOwnEntry) {
  // Row 2 of the list: the form's strip is 29 pixels, rows are 32.
  constexpr int kTop = 29 + 2 * 32;
  // Exclusive: with kTop at 93 this is 125, so y = 124 is the last line inside.
  constexpr int kBottom = kTop + 32;
  const std::vector<uint32_t> plain = DrawDay("x");
  ASSERT_EQ(plain.size(), 240u * 320u);

  std::string longWords, longWord;
  for (int i = 0; i < 2000; ++i) longWords += "word ";
  longWord.assign(10000, 'W');
  const struct {
    const char* what;
    std::string subject;
  } cases[] = {
      {"line and paragraph breaks", "<p>a<br><br><br><br><br><p>b<p>c<p>d<p>e<p>f"},
      {"styles and colours left open", "<b><i><u><sup><sub><font color='#ff0000'>open <font color=zz"},
      {"closing tags of the entry's own markup", "</b></font></font></font><br>x"},
      {"entities and stray brackets", "&amp; &lt; < > <<>> <font"},
      {"10,000 characters in words", longWords},
      {"10,000 characters in one word", longWord},
      {"control characters", "a\tb\x01\x02\x07\x1b[31mc\x7f"},
      {"line feeds", "one\ntwo\nthree\nfour\nfive"},
      {"right-to-left text", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd8\xb9\xd8\xa7\xd9\x84\xd9\x85 \xe2\x80\xae mixed"},
      {"emoji and a flag",
       "\xf0\x9f\x8e\x89 \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 "
       "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> screen = DrawDay(c.subject);
    // The loop below indexes both screens with the same i.
    ASSERT_EQ(screen.size(), plain.size());
    int outside = 0, inside = 0;
    for (int y = 0; y < 320; ++y) {
      for (int x = 0; x < 240; ++x) {
        const size_t i = static_cast<size_t>(y) * 240 + x;
        if (screen[i] == plain[i]) continue;
        (y >= kTop && y < kBottom ? inside : outside) += 1;
      }
    }
    EXPECT_EQ(outside, 0) << "pixels changed outside the entry";
    // Without this, a subject that left the screen just as "x" does would pass.
    EXPECT_GT(inside, 0) << "the subject was not drawn";
  }
}

}  // namespace
}  // namespace dayview_test
