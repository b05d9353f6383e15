/*
 * Keeps two maps from key to moment in memory and mirrors them to a text file. The constructor
 * loads the file once; after that a change rewrites it whole through Save, so memory is the
 * authority and the file serves the next start. Reading tolerates damage: a wrong header drops
 * everything, a malformed line just itself.
 */
#include "remind/ShownReminders.h"

#include <cstdio>
#include <cstdlib>

#include "pim/store/FileIo.h"

namespace {

constexpr int64_t kMaxFileBytes = 4 * 1024 * 1024;
constexpr char kHeader[] = "pelmora-remind shown 1\n";

}  // namespace

CShownReminders::CShownReminders(std::string path) : path(std::move(path)) {
  std::string text;
  FileVersion version;
  // The parameter was moved from, so the member is read through this->.
  if (this->path.empty() || ReadWholeFile(this->path, kMaxFileBytes, text, version) != ReadStatus::ok ||
      text.compare(0, sizeof kHeader - 1, kHeader) != 0) {
    return;
  }
  size_t pos = sizeof kHeader - 1;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) {
      break;  // a line without its end was cut short
    }
    const std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // "DUE KEY" for a showing, "s AGAIN KEY" for a snoozed reminder.
    const bool isSnooze = line.compare(0, 2, "s ") == 0;
    const size_t from = isSnooze ? 2 : 0;
    const size_t space = line.find(' ', from);
    if (space == std::string::npos || space == from) {
      continue;
    }
    char* end = nullptr;
    // For "s 1700000000 K" from is 2 and space is 12: the number must end right at the space, and
    // the key is all that follows, further spaces included.
    const long long moment = std::strtoll(line.c_str() + from, &end, 10);
    if (end == line.c_str() + space) {
      (isSnooze ? snoozed : shown)[line.substr(space + 1)] = moment;
    }
  }
}

void CShownReminders::Add(const std::string& key, int64_t dueUnix, int64_t keepAfter) {
  shown[key] = dueUnix;
  // An entry due exactly at keepAfter stays.
  std::erase_if(shown, [&](const auto& entry) { return entry.second < keepAfter; });
  Save();
}

void CShownReminders::SetSnoozed(const std::string& key, int64_t againUnix) {
  snoozed[key] = againUnix;
  Save();
}

void CShownReminders::ClearSnoozed(const std::string& key) {
  // Nothing is written when the key was not snoozed.
  if (snoozed.erase(key)) {
    Save();
  }
}

void CShownReminders::Save() const {
  if (path.empty()) {
    return;
  }
  const size_t slash = path.rfind('/');
  const std::string dir = path.substr(0, slash);
  MakeFolders(dir);
  std::string text = kHeader;
  for (const auto& [key, due] : shown) {
    text += std::to_string(due) + ' ' + key + '\n';
  }
  for (const auto& [key, again] : snoozed) {
    text += "s " + std::to_string(again) + ' ' + key + '\n';
  }
  // A failure is reported but the maps keep their entries, so the next Save writes them all again.
  if (WriteFileAtomically(dir, path.substr(slash + 1), text, 0600, WriteMode::replace, nullptr) != WriteStatus::ok) {
    std::fprintf(stderr, "pelmora-remind: cannot write %s\n", path.c_str());
  }
}
