#pragma once
// The reminders already shown, and those snoozed, kept in a small file of the state folder so
// that a restart repeats none and loses no snoozed one. Entries older than the service looks
// back are dropped when it is written.

#include <cstdint>
#include <string>
#include <unordered_map>

class CShownReminders {
 public:
  // Reads the file at path (a missing or damaged file is an empty list); path empty keeps the
  // list in memory only.
  explicit CShownReminders(std::string path);

  bool Contains(const std::string& key) const { return shown.count(key) != 0; }
  // Notes a showing and writes the file at once, without the entries due before keepAfter.
  void Add(const std::string& key, int64_t dueUnix, int64_t keepAfter);
  size_t Size() const { return shown.size(); }

  // Snoozed reminders by key, with the moment each shows again; written at once.
  void SetSnoozed(const std::string& key, int64_t againUnix);
  void ClearSnoozed(const std::string& key);
  const std::unordered_map<std::string, int64_t>& Snoozed() const { return snoozed; }

 private:
  void Save() const;

  std::string path;
  std::unordered_map<std::string, int64_t> shown;    // key -> due moment
  std::unordered_map<std::string, int64_t> snoozed;  // key -> when it shows again
};
