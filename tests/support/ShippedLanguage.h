#pragma once
// A shipped language file (resources/lang.<code>.txt) as a language table of its own, to hand to
// what a test builds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/Language.h"
#include "platform/kernel/kernel.h"

inline std::string ShippedLanguagePath(const std::string& code) {
  return std::string(std::getenv("PELMORA_SOURCE_DIR")) + "/resources/lang." + code + ".txt";
}

// Loads it into table and takes its plural forms; "en" when no code is given.
inline void LoadShippedLanguage(CLanguage& table, const std::string& code = "en") {
  const std::string path = ShippedLanguagePath(code);
  ASSERT_EQ(table.Load(Utf8ToWide(path).c_str()), 1) << path;
  table.SetLocale(code);
}

// The table of one shipped language.
class ShippedLanguage : public CLanguage {
 public:
  explicit ShippedLanguage(const std::string& code = "en") { LoadShippedLanguage(*this, code); }
};
