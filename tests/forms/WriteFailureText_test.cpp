// The text the screens show for a refused write, with the shipped English and German texts.

#include "forms/WriteFailureText.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <string>

#include "base/Language.h"
#include "platform/kernel/kernel.h"
#include "tests/support/ShippedLanguage.h"

namespace {

// Checks the message for a refused write word for word. A table pairs a language and a write
// result with the full expected text; one loop loads that language's texts, builds the message and
// compares it as UTF-8. The store path in some messages is the one the test puts in PELMORA_STORE,
// so the variable has to stay set until the last comparison.
std::string Utf8(const CWideString& text) {
  return WideToUtf8(std::u16string_view(text.GetText(), static_cast<size_t>(text.GetLength())));
}

TEST(WriteFailureTextTest, EachReasonHasItsOwnWordsAfterTheSameFirstLine) {
  setenv("PELMORA_STORE", "/srv/calendars", 1);
  struct Case {
    const char* language;
    // The kind of failure and an errno value, 0 where there is none. The number shapes the text
    // only for `other`: EIO adds the system's words, expected in English in the German row too,
    // while 0 leaves the first line alone, without a trailing line break.
    WriteResult result;
    const char* text;
  } const cases[] = {
      {"en", {WriteError::readOnly, 0}, "Your change could not be saved.\nThis calendar is read-only."},
      {"en", {WriteError::noPermission, EACCES},
       "Your change could not be saved.\nYou may not write to this calendar's folder."},
      {"en", {WriteError::diskFull, ENOSPC}, "Your change could not be saved.\nThe disk is full."},
      {"en", {WriteError::folderMissing, ENOENT},
       "Your change could not be saved.\nThe calendar's folder no longer exists."},
      {"en", {WriteError::outsideStore, 0},
       "Your change could not be saved.\nThe calendar's folder lies outside the store."},
      {"en", {WriteError::changed, 0},
       "Your change could not be saved.\nAnother program changed this item in the meantime."},
      {"en", {WriteError::storeUnusable, 0},
       "Your change could not be saved.\nThe calendar folder /srv/calendars cannot be used."},
      {"en", {WriteError::other, EIO}, "Your change could not be saved.\nThe system reported: Input/output error"},
      // Nothing more is known than that it failed.
      {"en", {WriteError::other, 0}, "Your change could not be saved."},
      {"de", {WriteError::readOnly, 0},
       "Ihre Änderung konnte nicht gespeichert werden.\nDieser Kalender ist schreibgeschützt."},
      {"de", {WriteError::storeUnusable, 0},
       "Ihre Änderung konnte nicht gespeichert werden.\nDer Kalenderordner /srv/calendars kann nicht verwendet werden."},
      {"de", {WriteError::other, EIO},
       "Ihre Änderung konnte nicht gespeichert werden.\nDas System meldet: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.text);
    const ShippedLanguage texts(c.language);
    EXPECT_EQ(Utf8(WriteFailureText(texts, c.result)), c.text);
  }
  // The sentence on its own, without the line about the unsaved change that precedes it in the
  // storeUnusable rows.
  EXPECT_EQ(Utf8(StoreUnusableText(ShippedLanguage("en"))), "The calendar folder /srv/calendars cannot be used.");
  // The environment belongs to the whole process, so the path must not linger for later tests. A
  // failed EXPECT_EQ does not return, so this line is still reached.
  unsetenv("PELMORA_STORE");
}

}  // namespace
