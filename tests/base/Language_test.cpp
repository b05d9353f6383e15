/*
 * Checks how CLanguage loads a UTF-16LE table of key=text lines and answers lookups from it,
 * falling back to the key itself. Utf16Le builds the bytes of such a file, the fixture's Load
 * writes them under a fixed name and loads them into table, and Text copies an answer out for
 * comparison. Table contents last until a later load succeeds, which the reload test relies on.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Language.h"
#include "platform/kernel/kernel.h"
#include "tests/support/TempDir.h"

namespace {

// UTF-16LE bytes of text, with a byte-order mark when asked.
std::string Utf16Le(const std::u16string& text, bool bom = true) {
  // The mark is U+FEFF with its low byte first, like the characters after it.
  std::string bytes = bom ? "\xFF\xFE" : "";
  for (char16_t c : text) {
    // The low byte goes first: U+00FC becomes FC 00. Appending single chars keeps the zero bytes
    // that a C string would end at.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::u16string Text(const CWideString& s) { return s.GetText(); }

class LanguageTest : public ::testing::Test {
 protected:
  int Load(const std::string& bytes) { return table.Load(Utf8ToWide(dir.WriteFile("lang.txt", bytes)).c_str()); }

  TempDir dir;
  CLanguage table;
};

TEST_F(LanguageTest, WithoutAFileKeysTranslateToThemselves) {
  EXPECT_EQ(Text(table.Translate("context.Today")), u"context.Today");
  EXPECT_EQ(Text(table.Translate("")), u"");
  EXPECT_EQ(Text(table.Translate(nullptr)), u"");
  EXPECT_EQ(table.Load(Utf8ToWide(dir.Path("missing.txt")).c_str()), 0);
  // An empty file counts as a failed load, just like a missing one.
  EXPECT_EQ(Load(""), 0);
  EXPECT_EQ(Text(table.Translate("Cancel")), u"Cancel");
}

TEST_F(LanguageTest, Lookups) {
  // The order of lines matters: context.Cancel stands before Cancel, and the first line whose key
  // ends in the wanted text wins. In the C++ source "\\n" is a backslash and an n, which the table
  // turns into a line feed; other backslashes stay as they are.
  ASSERT_EQ(Load(Utf16Le(u"context.Today=Heute\r\n"
                         u"context.Cancel=Abbrechen (Men\u00fc)\r\n"
                         u"Cancel=Abbrechen\r\n"
                         u"context.Exit=\r\n"
                         u"two=erste\\nzweite\r\n"
                         u"tail=a\\nb\r\n"
                         u"slash=a\\b\\\r\n"
                         u"OK=Gut\r\n"
                         u"spaced = x \r\n"
                         u"last=no line end")),
            1);
  struct Case {
    const char* key;
    std::u16string expected;
  } cases[] = {
      {"context.Today", u"Heute"},
      {"Cancel", u"Abbrechen (Men\u00fc)"},  // matches the end of the earlier dotted key
      {"context.Exit", u""},                 // empty value, not the key
      {"two", u"erste\nzweite"},
      {"tail", u"a\nb"},
      {"slash", u"a\\b\\"},
      {"OK", u"Gut"},
      {"Ok", u"Ok"},  // a different key
      {"spaced ", u" x "},
      {"spaced", u"spaced"},
      {"last", u"no line end"},
      {"Today", u"Heute"},
      {"missing", u"missing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(table.Translate(c.key)), c.expected) << c.key;
  }
}

TEST_F(LanguageTest, LineFeedOnlyValuesRunToTheNextCarriageReturn) {
  // Loaded without a byte-order mark, so the first character already belongs to the key "a" and
  // must not be skipped.
  ASSERT_EQ(Load(Utf16Le(u"a=1\nb=2\r\nc=3", false)), 1);
  EXPECT_EQ(Text(table.Translate("a")), u"1\nb=2");
  EXPECT_EQ(Text(table.Translate("c")), u"3");
}

TEST_F(LanguageTest, LimitsAndReloads) {
  const std::u16string longValue(300, u'v');
  // Longer than the 63 characters stored in the file, so the match below needs the wanted key to
  // be cut as well.
  const std::string key(70, 'k');
  ASSERT_EQ(Load(Utf16Le(u"long=" + longValue + u"\r\n" + std::u16string(63, u'k') + u"=cut key\r\nx=1") + "\x41"),
            1);  // the last odd byte is dropped
  // Of the 300 characters 255 are kept, and the cut does not disturb the lines that follow.
  EXPECT_EQ(Text(table.Translate("long")), longValue.substr(0, 255));
  EXPECT_EQ(Text(table.Translate(key.c_str())), u"cut key");  // keys are cut at 63 characters
  EXPECT_EQ(Text(table.Translate("x")), u"1");

  // An empty file keeps the old text; a new file replaces it.
  EXPECT_EQ(Load(""), 0);
  EXPECT_EQ(Text(table.Translate("x")), u"1");
  ASSERT_EQ(Load(Utf16Le(u"y=2")), 1);
  // The key is back to translating to itself: a load replaces the table and does not merge into
  // it.
  EXPECT_EQ(Text(table.Translate("x")), u"x");
  EXPECT_EQ(Text(table.Translate("y")), u"2");
}

TEST_F(LanguageTest, EachTableKeepsItsOwnTexts) {
  // Two tables loaded in one process, and the one that loads nothing, translate apart: what one
  // of them last answered is not what another answers.
  CLanguage german, french;
  ASSERT_EQ(german.Load(Utf8ToWide(dir.WriteFile("de.txt", Utf16Le(u"context.NewTask=Neue Aufgabe"))).c_str()), 1);
  ASSERT_EQ(french.Load(Utf8ToWide(dir.WriteFile("fr.txt", Utf16Le(u"context.NewTask=Nouvelle t\u00e2che"))).c_str()),
            1);
  // Held across the French lookup on purpose. If the answers shared storage, that lookup would
  // change this text before it is checked.
  const CWideString fromGerman = german.Translate("context.NewTask");
  EXPECT_EQ(Text(french.Translate("context.NewTask")), u"Nouvelle t\u00e2che");
  EXPECT_EQ(Text(fromGerman), u"Neue Aufgabe");
  EXPECT_EQ(Text(german.Translate("context.Today")), u"context.Today");
  // The fixture's table loads nothing in this test, so it must answer with the key although two
  // other tables know it.
  EXPECT_EQ(Text(table.Translate("context.NewTask")), u"context.NewTask");
  EXPECT_EQ(Text(CLanguage::Untranslated().Translate("context.NewTask")), u"context.NewTask");
}

}  // namespace
