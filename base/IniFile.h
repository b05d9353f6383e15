#pragma once
// CIniFile: an INI file of 8-bit text held as its list of lines, comments and blank lines
// included, so that a file written back keeps its layout.
//
// Lookup rules: section and key names match without regard to ASCII case; nothing is trimmed;
// text from the first ';' on is a comment; the first matching key of a section wins; key lines
// before the first section header belong to no section.
//
// Limits: each physical line is one line record, whatever its length. A value over kMaxValue
// characters is never cut: its key reads as missing, with one line on stderr naming it. Names
// are compared whole.

#include <cstddef>
#include <cstdint>
#include <cstdio>

class CIniFile {
 public:
  static constexpr size_t kMaxValue = 4096;

  CIniFile();
  ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // 1 when the whole file was read; 0 (and no lines) when path is null, the file cannot be
  // opened or memory runs out.
  int Read(const char* path);
  void Close();

  // The value (valid until the next get) when found, else defaultValue itself; null arguments
  // give defaultValue.
  const char* GetString(const char* section, const char* key, const char* defaultValue);
  int GetInt(const char* section, const char* key, int defaultValue);
  bool GetBool(const char* section, const char* key, bool defaultValue);
  // Unreadable text gives the default.
  double GetDouble(const char* section, const char* key, double defaultValue);

  // Non-zero on success; 0 for a null argument, a section name over 125 or a key over 127
  // characters, a value over kMaxValue, or when memory runs out.
  int SetString(const char* section, const char* key, const char* value);
  int SetBool(const char* section, const char* key, bool value);
  int SetInt(const char* section, const char* key, int value);
  int SetDouble(const char* section, const char* key, double value);  // "%1.10E" form
  // 1 when the key line was found and removed.
  int DeleteKey(const char* section, const char* key);
  // Every line with CR LF. 1 when written; 0 when the file cannot be created or a write fails
  // (the lines stay in memory).
  int Write(const char* path);

 private:
  enum LineKind : uint8_t { kBuilding = 0, kSection = 1, kKey = 2, kOther = 3 };
  struct Line {
    uint8_t kind;
    bool reported;  // its over-long value has been said on stderr
    char* text;  // malloc'd, the whole line without its line end
    Line* previous;
    Line* next;
  };
  struct Lookup;

  // Appends a record owning text (taken over, freed on failure); false when memory runs out.
  bool AppendLine(char* text, uint8_t kind);
  void InsertAfter(Line* position, Line* line);
  void Unlink(Line* line);
  static void FreeLine(Line* line);
  void DropLines();
  void CloseFile();
  Line* FindSection(const char* section) const;
  bool FindKey(const char* section, const char* key, Lookup& result) const;
  static uint8_t Classify(const char* text);

  Line* head;
  Line* tail;
  char valueBuffer[kMaxValue + 1];
  std::FILE* file;
};
