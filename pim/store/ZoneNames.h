#pragma once
// The spellings of zone names that other programs write into TZID parameters: Windows names
// (Outlook, Exchange), names with stray quotes or punctuation, and vendor prefixes.

#include <string>
#include <vector>

// The zone database name of a Windows zone name ("Pacific Standard Time" is
// "America/Los_Angeles"), as CLDR maps it for the world region; empty when it is none.
std::string WindowsZoneToIana(const std::string& windowsName);
// The name without surrounding spaces and quotes, nor trailing punctuation.
std::string TrimZoneName(const std::string& name);
// What may be a database name at the end of a prefixed name, longest first:
// "/mozilla.org/20050126_1/Europe/Berlin" gives "mozilla.org/20050126_1/Europe/Berlin",
// "20050126_1/Europe/Berlin" and "Europe/Berlin"; a name without '/' gives none.
std::vector<std::string> ZoneNamesWithoutPrefix(const std::string& name);
