#include "pim/store/StoreCollections.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>

namespace {

std::mutex gSettingsMutex;
CollectionSettings gSettings;
std::atomic<uint64_t> gSettingsGeneration{1};

std::string Trimmed(std::string text) {
  const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t start = 0;
  while (start < text.size() && space(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// The first line of a small metadata file, without surrounding white space.
std::string ReadMetadataFile(const std::string& path) {
  std::string text;
  FileVersion version;
  if (ReadWholeFile(path, 4096, text, version) != ReadStatus::ok) return "";
  return Trimmed(text.substr(0, text.find('\n')));
}

// "#rrggbb" from "#RRGGBB" or "#RRGGBBAA" (the alpha some servers add is dropped); else empty.
std::string NormalColor(const std::string& text) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return "";
  std::string out = "#";
  for (size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return "";
    if (i < 7) out += static_cast<char>(std::tolower(c));
  }
  return out;
}

bool Names(const std::vector<std::string>& list, const Collection& c) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return entry == c.id || entry == c.displayName; });
}

// What kinds of item a collection holds: worked out once per state of its files, as the day view
// and the forms ask on every fill.
const Collection::Kinds& KindsOf(const StoreRootState& s, const Collection& c) {
  if (c.kinds.generation != s.generation) {
    c.kinds = {s.generation, false, false};
    for (const auto& [name, entry] : c.files) {
      if (OnlyInIndex(s, entry)) {
        const uint32_t flags = s.index->View().FlagsAt(entry.indexed);  // no need to decode it
        c.kinds.events |= (flags & kIndexedEvents) != 0;
        c.kinds.todos |= (flags & kIndexedTodos) != 0;
        continue;
      }
      if (!entry.file) continue;
      for (const IcsItem& item : entry.file->items) {
        (item.kind == ItemKind::event ? c.kinds.events : c.kinds.todos) = true;
      }
    }
  }
  return c.kinds;
}

bool Holds(const StoreRootState& s, const Collection& c, ItemKind kind) {
  return kind == ItemKind::event ? KindsOf(s, c).events : KindsOf(s, c).todos;
}

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The keys of the collections in display-name order (then by id).
std::vector<std::string> KeysByName(const StoreRootState& s) {
  std::vector<std::string> keys;
  for (const auto& [key, c] : s.collections) keys.push_back(key);
  std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
    const Collection& ca = s.collections.at(a);
    const Collection& cb = s.collections.at(b);
    const std::string la = Lower(ca.displayName), lb = Lower(cb.displayName);
    return la != lb ? la < lb : ca.id < cb.id;
  });
  return keys;
}

CollectionSettings Settings() {
  std::lock_guard lock(gSettingsMutex);
  return gSettings;
}

}  // namespace

CollectionSettings MakeCollectionSettings(const std::string& defaultCalendar, const std::string& defaultTaskList,
                                          const std::string& hiddenList, const std::string& readOnlyList) {
  const auto split = [](const std::string& list) {
    std::vector<std::string> out;
    for (size_t start = 0; start <= list.size();) {
      const size_t comma = std::min(list.find(',', start), list.size());
      out.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
    return out;
  };
  return {defaultCalendar, defaultTaskList, split(hiddenList), split(readOnlyList)};
}

void SetCollectionSettings(CollectionSettings settings) {
  for (auto* list : {&settings.hidden, &settings.readOnly}) {
    for (std::string& entry : *list) entry = Trimmed(entry);
    std::erase_if(*list, [](const std::string& entry) { return entry.empty(); });
  }
  settings.defaultCalendar = Trimmed(settings.defaultCalendar);
  settings.defaultTaskList = Trimmed(settings.defaultTaskList);
  std::lock_guard lock(gSettingsMutex);
  gSettings = std::move(settings);
  ++gSettingsGeneration;
}

uint64_t CollectionSettingsGeneration() { return gSettingsGeneration; }

void ReadCollectionMetadata(Collection& c) {
  c.displayName = ReadMetadataFile(c.path + "/displayname");
  c.color = NormalColor(ReadMetadataFile(c.path + "/color"));
  c.hasMetadata = !c.displayName.empty() || !c.color.empty();
  if (c.displayName.empty()) c.displayName = c.id;
}

bool IsHiddenCollection(const Collection& c) {
  std::lock_guard lock(gSettingsMutex);
  return Names(gSettings.hidden, c);
}

bool IsWritableCollection(const Collection& c) {
  {
    std::lock_guard lock(gSettingsMutex);
    if (Names(gSettings.readOnly, c)) return false;
  }
  return access(c.path.c_str(), W_OK | X_OK) == 0;
}

NewItemPlace DefaultPlaceFor(const StoreRootState& s, ItemKind kind) {
  const CollectionSettings settings = Settings();
  const std::string& wanted = kind == ItemKind::event ? settings.defaultCalendar : settings.defaultTaskList;
  const std::vector<std::string> keys = KeysByName(s);
  if (!wanted.empty()) {
    for (const std::string& key : keys) {
      const Collection& c = s.collections.at(key);
      if (c.id == wanted || c.displayName == wanted) return {key, ""};
    }
  }
  const auto usable = [&](const Collection& c) {
    return !Names(settings.hidden, c) && !Names(settings.readOnly, c) && access(c.path.c_str(), W_OK | X_OK) == 0;
  };
  for (const std::string& key : keys) {
    const Collection& c = s.collections.at(key);
    if (usable(c) && Holds(s, c, kind)) return {key, ""};
  }
  // A calendar synced from a server before anything is in it holds nothing yet, only its
  // metadata; it is the user's, and a folder of our own would never reach the server. Tasks are
  // not put there: some servers take no tasks in a calendar.
  if (kind == ItemKind::event) {
    for (const std::string& key : keys) {
      const Collection& c = s.collections.at(key);
      if (!usable(c) || !c.hasMetadata) continue;
      const Collection::Kinds& kinds = KindsOf(s, c);
      if (!kinds.events && !kinds.todos) return {key, ""};
    }
  }
  // A task list that is not there yet: the user's synced calendar takes it, as most servers'
  // calendars take tasks (one that refuses makes the sync fail where the user sees it); a
  // folder of our own would never reach the server.
  if (kind == ItemKind::todo) {
    const NewItemPlace calendar = DefaultPlaceFor(s, ItemKind::event);
    if (calendar.folderToMake.empty()) {
      const Collection& c = s.collections.at(calendar.key);
      if (c.hasMetadata && usable(c)) return calendar;
    }
  }
  // A root that is one calendar itself is never given folders inside it.
  if (s.collections.contains("")) return {"", ""};
  const std::string folder = kind == ItemKind::event ? "calendar" : "tasks";
  if (s.collections.contains(folder)) return {folder, ""};
  return {"", folder};
}

bool FindCollectionById(const StoreRootState& s, const std::string& id, std::string& key) {
  for (const auto& [k, c] : s.collections) {
    if (c.id == id) {
      key = k;
      return true;
    }
  }
  return false;
}

std::vector<StoreCollection> ListCollections(const StoreRootState& s) {
  const NewItemPlace calendar = DefaultPlaceFor(s, ItemKind::event);
  const NewItemPlace tasks = DefaultPlaceFor(s, ItemKind::todo);
  std::vector<StoreCollection> out;
  for (const std::string& key : KeysByName(s)) {
    const Collection& c = s.collections.at(key);
    StoreCollection info;
    info.id = c.id;
    info.name = c.displayName;
    info.color = c.color;
    info.holdsEvents = Holds(s, c, ItemKind::event);
    info.holdsTodos = Holds(s, c, ItemKind::todo);
    info.writable = IsWritableCollection(c);
    info.hidden = IsHiddenCollection(c);
    info.synced = c.hasMetadata;
    info.isDefaultCalendar = calendar.folderToMake.empty() && calendar.key == key;
    info.isDefaultTaskList = tasks.folderToMake.empty() && tasks.key == key;
    out.push_back(std::move(info));
  }
  return out;
}

WriteResult PrepareNewItemFolder(StoreRootState& s, ItemKind kind, const std::string& wantedId, std::string& dir,
                                 std::string& id) {
  std::string key;
  std::string folderToMake;
  if (!wantedId.empty()) {
    if (!FindCollectionById(s, wantedId, key)) return {WriteError::folderMissing, ENOENT};
  } else {
    const NewItemPlace place = DefaultPlaceFor(s, kind);
    key = place.key;
    folderToMake = place.folderToMake;
  }
  if (folderToMake.empty()) {
    const Collection& c = s.collections.at(key);
    struct stat st {};
    if (stat(c.path.c_str(), &st) != 0) return WriteFailure(errno);
    if (!IsWritableCollection(c)) return {WriteError::readOnly, 0};
    dir = c.path;
    id = c.id;
    return {};
  }
  const std::string path = s.root + "/" + folderToMake;
  if (mkdir(path.c_str(), 0700) == 0) {
    SyncDirectory(s.root);  // the new folder's entry, so that a crash cannot lose what goes in it
  } else if (errno != EEXIST) {
    return WriteFailure(errno);
  }
  FileVersion version;
  dir = AdmitEntry(s.root, s.root, folderToMake, EntryType::directory, version);
  if (dir.empty()) return {WriteError::outsideStore, 0};  // a link out of the root, or no folder
  if (access(dir.c_str(), W_OK | X_OK) != 0) return WriteFailure(errno);
  id = folderToMake;
  return {};
}

WriteResult NewItemFolderIn(const std::string& root, ItemKind kind, std::string& dir, std::string& id) {
  const std::string canonical = RealPath(root);
  if (canonical.empty()) return WriteFailure(errno);
  const std::shared_ptr<StoreRootState> state = StateFor(canonical);
  std::lock_guard lock(state->mutex);
  Refresh(*state, false);
  const WriteResult result = PrepareNewItemFolder(*state, kind, "", dir, id);
  if (result.Ok()) Refresh(*state, false);  // a folder made now is a collection from now on
  return result;
}

WriteResult WriteFailure(int sysError) {
  switch (sysError) {
    case EACCES:
    case EPERM:
    case EROFS:
      return {WriteError::noPermission, sysError};
    case ENOSPC:
    case EDQUOT:
      return {WriteError::diskFull, sysError};
    case ENOENT:
    case ENOTDIR:
      return {WriteError::folderMissing, sysError};
    default:
      return {WriteError::other, sysError};
  }
}
