// Words and segments of a text through ICU's word breaks: letters and digits of any script are
// words, spaces and punctuation are not, no span splits a character, and the segments cover the
// whole text.

#include "platform/locale/WordBreaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/locale/locale_control.h"

namespace {

std::vector<std::u16string> Texts(const std::u16string& text, const std::vector<WordSpan>& spans) {
  std::vector<std::u16string> out;
  for (const WordSpan& s : spans) out.push_back(text.substr(s.start, s.end - s.start));
  return out;
}

TEST(WordBreaks, WordsAndTheSegmentsBetweenThem) {
  SetUserLocaleName("de_DE.UTF-8");
  const struct {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> words;
    std::vector<std::u16string> segments;
  } cases[] = {
      {"letters, digits and punctuation",
       u"Z\u00FCrich, am See 2027!",
       {u"Z\u00FCrich", u"am", u"See", u"2027"},
       {u"Z\u00FCrich", u",", u" ", u"am", u" ", u"See", u" ", u"2027", u"!"}},
      {"a pair outside the basic plane stays whole",
       u"a \U0001D400b",
       {u"a", u"\U0001D400b"},
       {u"a", u" ", u"\U0001D400b"}},
      {"another script",
       u"\u041C\u043E\u0441\u043A\u0432\u0430 \u0440\u0435\u043A\u0430",
       {u"\u041C\u043E\u0441\u043A\u0432\u0430", u"\u0440\u0435\u043A\u0430"},
       {u"\u041C\u043E\u0441\u043A\u0432\u0430", u" ", u"\u0440\u0435\u043A\u0430"}},
      {"no words", u" - ", {}, {u" ", u"-", u" "}},
      {"empty", u"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(c.text, FindWords(c.text)), c.words);
    const std::vector<WordSpan> segments = FindSegments(c.text);
    EXPECT_EQ(Texts(c.text, segments), c.segments);
    // Contiguous from the first unit to the last.
    size_t at = 0;
    for (const WordSpan& s : segments) {
      EXPECT_EQ(s.start, at);
      at = s.end;
    }
    EXPECT_EQ(at, c.text.size());
  }
  SetUserLocaleName(nullptr);
}

}  // namespace
