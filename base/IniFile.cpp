/*
 * Keeps an INI file as a doubly linked list of classified lines and answers lookups by scanning
 * it. Read builds the list, the setters and DeleteKey change single lines in it, and Write prints
 * it back in order. The typed getters and setters convert to or from text and go through GetString
 * and SetString, which both locate a line with FindKey. Values found are handed out in the shared
 * valueBuffer, so the next successful get overwrites the last result. The stream in file is open
 * only while Read or Write runs.
 */
#include "base/IniFile.h"

#include <errno.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Only SetString checks these two limits. With its brackets, a section name of 125 characters
// makes a header line of 127.
constexpr size_t kMaxKey = 127;
constexpr size_t kMaxSection = 125;

char* CopyText(const std::string& text) {
  // malloc, because FreeLine and SetString release line texts with free. The extra byte takes the
  // terminating zero.
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) {
    std::memcpy(copy, text.c_str(), text.size() + 1);
  }
  return copy;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    // toupper is undefined for negative values, which a plain char above 127 can have; hence the
    // casts.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The part of a line before its comment.
std::string_view BeforeComment(std::string_view text) { return text.substr(0, text.find(';')); }

// Locale-independent "%1.10E".
std::string FormatDouble(double value) {
  // Room to spare: 1.5 becomes "1.5000000000E+00", 16 characters, and a three-digit exponent and a
  // sign add only two more.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 10);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// As "%lE": leading blanks and a '+' are allowed; false when no number starts the text.
bool ParseDouble(const char* text, double& value) {
  // from_chars takes neither leading blanks nor a '+', so both are skipped by hand. It stops at
  // the first character that is no part of a number: "2.5 mm" reads as 2.5. A number out of
  // double's range counts as unreadable.
  while (std::isspace(static_cast<unsigned char>(*text))) {
    ++text;
  }
  if (*text == '+') {
    ++text;
  }
  const char* end = text + std::strlen(text);
  return std::from_chars(text, end, value, std::chars_format::general).ec == std::errc();
}

// As atoi, without its undefined overflow: the value saturates.
int ParseInt(const char* text) {
  // strtoll saturates at the limits of long long, and the next line narrows that to int:
  // "3000000000" gives 2147483647. Text that starts with no number gives 0.
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

}  // namespace

// What FindKey found. The section is filled in even when the key is missing, and SetString relies
// on that. For the line "Name=abc;note", equals is 4 and comment is 8.
struct CIniFile::Lookup {
  Line* section = nullptr;
  Line* key = nullptr;
  size_t equals = 0;   // offset of the '=' in the key line
  size_t comment = 0;  // offset of the ';' (or the line's length)
};

CIniFile::CIniFile() : head(nullptr), tail(nullptr), valueBuffer{}, file(nullptr) {}

CIniFile::~CIniFile() { Close(); }

void CIniFile::Close() {
  DropLines();
  CloseFile();
}

void CIniFile::CloseFile() {
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
}

// The text comes from malloc and the record from new, so each needs its own release. The
// neighbours' links are not touched: a line still in the list must go through Unlink first.
void CIniFile::FreeLine(Line* line) {
  std::free(line->text);
  delete line;
}

void CIniFile::DropLines() {
  while (head != nullptr) {
    Line* next = head->next;
    FreeLine(head);
    head = next;
  }
  // AppendLine inserts after tail, so a stale pointer here would link the next line to freed
  // memory.
  tail = nullptr;
}

uint8_t CIniFile::Classify(const char* text) {
  // Only the text before the first ';' decides the kind, so a key line that is commented out, such
  // as ";Name=x", becomes kOther and no lookup finds it.
  const std::string_view content = BeforeComment(text);
  if (content.find('[') != std::string_view::npos && content.find(']') != std::string_view::npos) {
    return kSection;
  }
  return content.find('=') != std::string_view::npos ? kKey : kOther;
}

bool CIniFile::AppendLine(char* text, uint8_t kind) {
  // A null text is accepted and reported as failure, so callers can pass the result of CopyText
  // unchecked.
  Line* line = text != nullptr ? new (std::nothrow) Line{kBuilding, false, text, nullptr, nullptr} : nullptr;
  if (line == nullptr) {
    std::free(text);
    return false;
  }
  line->kind = kind;
  InsertAfter(tail, line);
  return true;
}

// A null position means the front of the list. On an empty list AppendLine passes a null tail, and
// the line becomes both head and tail.
void CIniFile::InsertAfter(Line* position, Line* line) {
  line->previous = position;
  line->next = position != nullptr ? position->next : head;
  if (line->next != nullptr) {
    line->next->previous = line;
  } else {
    tail = line;
  }
  if (position != nullptr) {
    position->next = line;
  } else {
    head = line;
  }
}

// Closes the gap between the neighbours, or moves head or tail when there is none on that side.
// The line itself stays allocated and belongs to the caller.
void CIniFile::Unlink(Line* line) {
  (line->previous != nullptr ? line->previous->next : head) = line->next;
  (line->next != nullptr ? line->next->previous : tail) = line->previous;
}

int CIniFile::Read(const char* path) {
  Close();
  if (path == nullptr) {
    return 0;
  }
  file = std::fopen(path, "rb");
  if (file == nullptr) {
    return 0;
  }
  // Each physical line is one record, whatever its length. A CR before the LF is dropped, as
  // text mode does.
  std::string line;
  for (;;) {
    line.clear();
    int c = EOF;
    while ((c = std::getc(file)) != EOF && c != '\n') {
      line += static_cast<char>(c);
    }
    // Text after the last line feed still makes a record, while a file ending in a line feed gets
    // no extra empty one.
    if (c == EOF && line.empty()) {
      break;
    }
    if (c == '\n' && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // A zero byte ends the line's text, as it would for any C string.
    line.resize(std::strlen(line.c_str()));
    char* text = CopyText(line);
    if (text == nullptr || !AppendLine(text, Classify(text))) {
      Close();
      return 0;
    }
  }
  // getc returns EOF for a read error as well as at the end of the file. Only ferror tells them
  // apart, and it has to be asked while the stream is open.
  const bool failed = std::ferror(file) != 0;
  CloseFile();
  if (failed) {
    DropLines();
    return 0;
  }
  return 1;
}

CIniFile::Line* CIniFile::FindSection(const char* section) const {
  // The whole line is compared with the bracketed name, and of several equal headers the first one
  // wins.
  const std::string header = std::string("[") + section + "]";
  for (Line* line = head; line != nullptr; line = line->next) {
    if (line->kind == kSection && EqualNoCase(line->text, header)) {
      return line;
    }
  }
  return nullptr;
}

bool CIniFile::FindKey(const char* section, const char* key, Lookup& result) const {
  result = Lookup{};
  result.section = FindSection(section);
  if (result.section == nullptr) {
    return false;
  }
  // The section ends at the next header line or at the end of the list.
  for (Line* line = result.section->next; line != nullptr && line->kind != kSection && line->kind != kBuilding;
       line = line->next) {
    if (line->kind != kKey) {
      continue;
    }
    const std::string_view text = line->text;
    const std::string_view content = BeforeComment(text);
    const size_t equals = content.find('=');
    if (equals != std::string_view::npos && EqualNoCase(content.substr(0, equals), key)) {
      result.key = line;
      result.equals = equals;
      result.comment = content.size();
      return true;
    }
  }
  return false;
}

const char* CIniFile::GetString(const char* section, const char* key, const char* defaultValue) {
  Lookup found;
  if (section == nullptr || key == nullptr || defaultValue == nullptr || !FindKey(section, key, found)) {
    return defaultValue;
  }
  // In "Name=abc;note" this is 8 - 4 - 1 = 3, the length of "abc". A key with nothing after its
  // '=' gives an empty value, not the default.
  const size_t length = found.comment - found.equals - 1;
  if (length > kMaxValue) {
    // A cut value would name another folder or run another command: refuse the key instead.
    if (!found.key->reported) {
      found.key->reported = true;
      std::fprintf(stderr, "%s: setting '%s' in [%s] is longer than %zu characters; it is ignored\n",
                   program_invocation_short_name, key, section, kMaxValue);
    }
    return defaultValue;
  }
  std::memcpy(valueBuffer, found.key->text + found.equals + 1, length);
  valueBuffer[length] = 0;
  return valueBuffer;
}

int CIniFile::GetInt(const char* section, const char* key, int defaultValue) {
  char text[16];
  // The default travels as text, so that found and missing keys are parsed alike. 16 bytes hold
  // the longest int, "-2147483648". A value that is present but not numeric gives 0, not the
  // default.
  std::snprintf(text, sizeof text, "%d", defaultValue);
  return ParseInt(GetString(section, key, text));
}

bool CIniFile::GetBool(const char* section, const char* key, bool defaultValue) {
  // Any non-zero number is true, so "2" is true, while a word such as "yes" parses as 0 and is
  // false.
  return ParseInt(GetString(section, key, defaultValue ? "1" : "0")) != 0;
}

double CIniFile::GetDouble(const char* section, const char* key, double defaultValue) {
  const char* text = GetString(section, key, "");
  double value;
  return text[0] != 0 && ParseDouble(text, value) ? value : defaultValue;
}

int CIniFile::SetString(const char* section, const char* key, const char* value) {
  if (section == nullptr || key == nullptr || value == nullptr || std::strlen(section) > kMaxSection ||
      std::strlen(key) > kMaxKey || std::strlen(value) > kMaxValue) {
    return 0;
  }
  Lookup found;
  // The return value is not needed: found itself tells whether the key, only the section or
  // neither exists, and each case is handled below.
  FindKey(section, key, found);
  if (found.key != nullptr) {
    // The key keeps its spelling in the file and its comment.
    const std::string_view text = found.key->text;
    // The new text is complete before the old one is freed, so running out of memory here keeps
    // the old value. Setting "x" in "Name=abc;note" joins "Name=", "x" and ";note".
    char* replaced =
        CopyText(std::string(text.substr(0, found.equals + 1)) + value + std::string(text.substr(found.comment)));
    if (replaced == nullptr) {
      return 0;
    }
    std::free(found.key->text);
    found.key->text = replaced;
    return 1;
  }
  const std::string keyLine = std::string(key) + "=" + value;
  if (found.section != nullptr) {
    char* text = CopyText(keyLine);
    Line* line = text != nullptr ? new (std::nothrow) Line{kKey, false, text, nullptr, nullptr} : nullptr;
    if (line == nullptr) {
      std::free(text);
      return 0;
    }
    // A new key goes directly below the header, ahead of the section's other lines.
    InsertAfter(found.section, line);
    return 1;
  }
  if (!AppendLine(CopyText(std::string("[") + section + "]"), kSection)) {
    return 0;
  }
  if (!AppendLine(CopyText(keyLine), kKey)) {
    // The header appended just above is the tail; taking it out again leaves the list as it was
    // before the call.
    Line* header = tail;
    Unlink(header);
    FreeLine(header);
    return 0;
  }
  return 1;
}

int CIniFile::SetBool(const char* section, const char* key, bool value) {
  return SetString(section, key, value ? "1" : "0");
}

int CIniFile::SetInt(const char* section, const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return SetString(section, key, text);
}

int CIniFile::SetDouble(const char* section, const char* key, double value) {
  // Ten digits follow the point, so a value that needs more comes back rounded.
  return SetString(section, key, FormatDouble(value).c_str());
}

int CIniFile::DeleteKey(const char* section, const char* key) {
  Lookup found;
  if (section == nullptr || key == nullptr || !FindKey(section, key, found)) {
    return 0;
  }
  // Unlink reads the line's own links, so it has to run before FreeLine. Only the first matching
  // key goes; a later duplicate in the section then becomes the one that lookups find.
  Unlink(found.key);
  FreeLine(found.key);
  return 1;
}

int CIniFile::Write(const char* path) {
  CloseFile();
  if (path == nullptr) {
    return 0;
  }
  file = std::fopen(path, "wb");
  if (file == nullptr) {
    return 0;
  }
  bool failed = false;
  for (Line* line = head; line != nullptr && !failed; line = line->next) {
    if (line->kind == kSection || line->kind == kKey || line->kind == kOther) {
      failed = std::fprintf(file, "%s\r\n", line->text) < 0;
    }
  }
  // fclose stands first so that it runs even after a failed print. Buffered text may reach the
  // disk only here, so its result counts as a write error too.
  failed = std::fclose(file) != 0 || failed;
  file = nullptr;
  return failed ? 0 : 1;
}
