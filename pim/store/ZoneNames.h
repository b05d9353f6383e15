#pragma once
// The spellings of zone names that other programs write into TZID parameters: Windows names
// (Outlook, Exchange), names with stray quotes or punctuation, and vendor prefixes.

#include <string>

// The zone database name of a Windows zone name ("Pacific Standard Time" is
// "America/Los_Angeles"), as CLDR maps it for the world region; empty when it is none.
std::string WindowsZoneToIana(const std::string& windowsName);
// The name without surrounding spaces and quotes, nor trailing punctuation.
std::string TrimZoneName(const std::string& name);
// The "Area/Location" end of a prefixed name ("/mozilla.org/20050126_1/Europe/Berlin"); empty
// when the name has no prefix.
std::string ZoneNameWithoutPrefix(const std::string& name);
