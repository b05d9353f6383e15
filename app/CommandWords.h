#pragma once
// Commands of the configuration run without a shell: the words of a command line.

#include <string>
#include <vector>

// Splits a command into words as a shell would without expanding anything: blanks separate
// words, '…' and "…" group (inside "…" a backslash escapes " and \), a backslash outside
// quotes takes the next character as it is. ; | & $( ) ` * ~ are ordinary characters. False,
// with a reason in *error, for an unclosed quote or a command without words.
bool SplitCommandWords(const std::string& command, std::vector<std::string>* words, std::string* error);
