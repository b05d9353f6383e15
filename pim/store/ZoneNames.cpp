/*
 * Turns foreign spellings of zone names into ones a zone database may know, by an ICU lookup or by
 * cutting the string; no state is kept.
 */
#include "pim/store/ZoneNames.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <string_view>

std::string WindowsZoneToIana(const std::string& windowsName) {
  if (windowsName.empty() || windowsName.size() > 128) {
    return "";
  }
  icu::UnicodeString id;
  UErrorCode status = U_ZERO_ERROR;
  // ICU reports an unknown name as success with an empty id, so both are checked below.
  icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(windowsName), "001", id, status);
  std::string out;
  if (U_SUCCESS(status) && !id.isEmpty()) {
    id.toUTF8String(out);
  }
  return out;
}

std::string TrimZoneName(const std::string& name) {
  const auto stray = [](char c, bool atEnd) {
    return c == ' ' || c == '\t' || c == '"' || c == '\'' ||
           (atEnd && std::string_view(":;,.").find(c) != std::string_view::npos);
  };
  size_t begin = 0;
  size_t end = name.size();
  while (begin < end && stray(name[begin], false)) {
    ++begin;
  }
  while (end > begin && stray(name[end - 1], true)) {
    --end;
  }
  return name.substr(begin, end - begin);
}

std::vector<std::string> ZoneNamesWithoutPrefix(const std::string& name) {
  std::vector<std::string> names;
  // The loop stops before the last slash, so the bare final part is never offered: "Europe/Berlin"
  // gives nothing, "/Europe/Berlin" gives "Europe/Berlin".
  const auto last = name.rfind('/');
  for (size_t slash = name.find('/'); slash != std::string::npos && slash < last; slash = name.find('/', slash + 1)) {
    names.push_back(name.substr(slash + 1));
  }
  return names;
}
