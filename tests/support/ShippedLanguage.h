#pragma once
// A shipped language file (resources/lang.<code>.txt) as the process-wide language table.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/Language.h"
#include "platform/kernel/kernel.h"

inline std::string ShippedLanguagePath(const std::string& code) {
  return std::string(std::getenv("PELMORA_SOURCE_DIR")) + "/resources/lang." + code + ".txt";
}

// Loads it and takes its plural forms; "en" when no code is given.
inline void LoadShippedLanguage(const std::string& code = "en") {
  const std::string path = ShippedLanguagePath(code);
  ASSERT_EQ(language.Load(Utf8ToWide(path).c_str()), 1) << path;
  language.SetLocale(code);
}

// The shipped language for one test: the table holds no text again when it ends (a file of a
// byte-order mark alone is loaded, which no key matches).
class ScopedShippedLanguage {
 public:
  explicit ScopedShippedLanguage(const std::string& code = "en") { LoadShippedLanguage(code); }
  ~ScopedShippedLanguage() {
    char path[] = "/tmp/pelmora-no-language-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    const char bom[] = "\xFF\xFE";
    const bool written = write(fd, bom, 2) == 2;
    close(fd);
    if (written) language.Load(Utf8ToWide(path).c_str());
    language.SetLocale("");
    unlink(path);
  }
  ScopedShippedLanguage(const ScopedShippedLanguage&) = delete;
  ScopedShippedLanguage& operator=(const ScopedShippedLanguage&) = delete;
};
