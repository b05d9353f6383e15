// Carrying out an import's plan: new files, edits of stored files, cancellations.

#include "pim/store/IcsImport.h"

#include <fcntl.h>
#include <libical/ical.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "pim/store/FileIo.h"
#include "pim/store/IcalHelpers.h"
#include "pim/store/IcsImportParts.h"
#include "pim/store/IcsLossless.h"
#include "pim/store/IcsNewItem.h"
#include "pim/store/StoreCollections.h"
#include "pim/store/VdirStore.h"

namespace {

constexpr int kNameAttempts = 5;

bool SafeFileStem(const std::string& uid) {
  if (uid.empty() || uid.size() > 200 || uid[0] == '.') return false;
  return std::all_of(uid.begin(), uid.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; });
}

// The RECURRENCE-ID of a component as text ("" for a master): what pairs a stored component
// with the incoming one that replaces it.
std::string OccurrenceKeyOf(icalcomponent* comp) {
  icalproperty* rid = icalcomponent_get_first_property(comp, ICAL_RECURRENCEID_PROPERTY);
  const char* text = rid ? icalproperty_get_value_as_string(rid) : nullptr;
  return text ? text : "";
}

bool IsUsersOwnProperty(icalproperty* prop) {
  if (icalproperty_isa(prop) == ICAL_CATEGORIES_PROPERTY) return true;
  if (icalproperty_isa(prop) != ICAL_X_PROPERTY) return false;
  const char* name = icalproperty_get_x_name(prop);
  return name && std::strncmp(name, "X-LIC-", 6) != 0;
}

// Gives an organizer's new version of a component what the user added to the old one: their
// alarms and categories when the new one brings none, and X- properties it does not set.
void KeepUsersOwn(icalcomponent* old, icalcomponent* updated) {
  if (!icalcomponent_get_first_component(updated, ICAL_VALARM_COMPONENT)) {
    for (icalcomponent* alarm : ChildComponents(old, ICAL_VALARM_COMPONENT)) {
      icalcomponent_add_component(updated, icalcomponent_new_clone(alarm));
    }
  }
  std::set<std::string> given;
  for (icalproperty* p = icalcomponent_get_first_property(updated, ICAL_ANY_PROPERTY); p;
       p = icalcomponent_get_next_property(updated, ICAL_ANY_PROPERTY)) {
    if (IsUsersOwnProperty(p)) {
      given.insert(icalproperty_isa(p) == ICAL_X_PROPERTY ? icalproperty_get_x_name(p) : "CATEGORIES");
    }
  }
  std::vector<icalproperty*> kept;
  for (icalproperty* p = icalcomponent_get_first_property(old, ICAL_ANY_PROPERTY); p;
       p = icalcomponent_get_next_property(old, ICAL_ANY_PROPERTY)) {
    if (IsUsersOwnProperty(p) &&
        !given.contains(icalproperty_isa(p) == ICAL_X_PROPERTY ? icalproperty_get_x_name(p) : "CATEGORIES")) {
      kept.push_back(p);
    }
  }
  for (icalproperty* p : kept) icalcomponent_add_property(updated, icalproperty_new_clone(p));
}

// Replaces the item's components in the store file's tree, adding the zones it lacks.
void ReplaceItem(icalcomponent* stored, const ImportItem& item) {
  IcalTree incoming = ParseItem(item);
  if (!incoming) return;
  std::map<std::string, icalcomponent*> old;
  const std::vector<icalcomponent*> previous = ComponentsWithUid(stored, item.uid);
  for (icalcomponent* c : previous) old.emplace(OccurrenceKeyOf(c), c);
  std::set<std::string> have;
  for (icalcomponent* z : ChildComponents(stored, ICAL_VTIMEZONE_COMPONENT)) have.insert(ZoneIdOf(z));
  for (icalcomponent* z : ChildComponents(incoming.get(), ICAL_VTIMEZONE_COMPONENT)) {
    if (!have.count(ZoneIdOf(z))) icalcomponent_add_component(stored, icalcomponent_new_clone(z));
  }
  for (icalcomponent* c : ChildComponents(incoming.get(), ICAL_ANY_COMPONENT)) {
    if (!IsItemKind(icalcomponent_isa(c))) continue;
    icalcomponent* copy = icalcomponent_new_clone(c);
    if (const auto it = old.find(OccurrenceKeyOf(c)); it != old.end()) KeepUsersOwn(it->second, copy);
    icalcomponent_add_component(stored, copy);
  }
  for (icalcomponent* c : previous) Detach(stored, c);
}

// An email address as attendees are matched: without "mailto:", in lower case.
std::string Address(icalproperty* attendee) {
  const char* value = icalproperty_get_attendee(attendee);
  std::string text = value ? value : "";
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (text.rfind("mailto:", 0) == 0) text.erase(0, 7);
  return text;
}

// Sets the PARTSTAT of every stored attendee that answers in the reply; what was set, as
// "address ANSWER" lines, or empty when the reply names none of the item's attendees.
std::string ApplyReply(icalcomponent* stored, const ImportItem& item) {
  IcalTree incoming = ParseItem(item);
  if (!incoming) return "";
  std::string said;
  for (icalcomponent* reply : ChildComponents(incoming.get(), ICAL_ANY_COMPONENT)) {
    if (!IsItemKind(icalcomponent_isa(reply))) continue;
    for (icalcomponent* comp : ComponentsWithUid(stored, item.uid)) {
      if (OccurrenceKeyOf(comp) != OccurrenceKeyOf(reply)) continue;
      for (icalproperty* answer = icalcomponent_get_first_property(reply, ICAL_ATTENDEE_PROPERTY); answer;
           answer = icalcomponent_get_next_property(reply, ICAL_ATTENDEE_PROPERTY)) {
        icalparameter* partstat = icalproperty_get_first_parameter(answer, ICAL_PARTSTAT_PARAMETER);
        if (!partstat) continue;
        for (icalproperty* attendee = icalcomponent_get_first_property(comp, ICAL_ATTENDEE_PROPERTY); attendee;
             attendee = icalcomponent_get_next_property(comp, ICAL_ATTENDEE_PROPERTY)) {
          if (Address(attendee) != Address(answer)) continue;
          icalparameter* own = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
          if (own && icalparameter_get_partstat(partstat) != ICAL_PARTSTAT_X) {
            icalparameter_set_partstat(own, icalparameter_get_partstat(partstat));  // in its place
          } else {
            icalproperty_remove_parameter_by_kind(attendee, ICAL_PARTSTAT_PARAMETER);
            icalproperty_add_parameter(attendee, icalparameter_new_clone(partstat));
          }
          const char* value = icalparameter_get_xvalue(partstat);
          const char* text = value ? value : icalparameter_enum_to_string(icalparameter_get_partstat(partstat));
          said += (said.empty() ? "" : ", ") + Address(attendee) + " " + (text ? text : "");
        }
      }
    }
  }
  return said;
}

// Cancels what the item names in the store file's tree: the whole item, or the occurrences
// its components name by RECURRENCE-ID (an EXDATE on the master, their overrides removed).
void CancelItem(icalcomponent* stored, const ImportItem& item) {
  IcalTree incoming = ParseItem(item);
  std::vector<icalcomponent*> cancelled;
  if (incoming) {
    for (icalcomponent* c : ChildComponents(incoming.get(), ICAL_ANY_COMPONENT)) {
      if (IsItemKind(icalcomponent_isa(c))) cancelled.push_back(c);
    }
  }
  const std::vector<icalcomponent*> comps = ComponentsWithUid(stored, item.uid);
  const bool wholeItem = cancelled.empty() || std::any_of(cancelled.begin(), cancelled.end(),
                                                          [](icalcomponent* c) { return !HasRecurrenceId(c); });
  if (wholeItem) {
    for (icalcomponent* c : comps) Detach(stored, c);
    return;
  }
  icalcomponent* master = nullptr;
  for (icalcomponent* c : comps) {
    if (!HasRecurrenceId(c)) master = c;
  }
  for (icalcomponent* c : cancelled) {
    const icaltimetype rid = icalcomponent_get_recurrenceid(c);
    for (icalcomponent* s : comps) {
      if (HasRecurrenceId(s) && icaltime_compare(icalcomponent_get_recurrenceid(s), rid) == 0) Detach(stored, s);
    }
    if (master) {
      icalproperty* ridProp = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
      icalproperty* exdate = icalproperty_new_exdate(rid);
      if (icalparameter* tzid = icalproperty_get_first_parameter(ridProp, ICAL_TZID_PARAMETER)) {
        icalproperty_add_parameter(exdate, icalparameter_new_clone(tzid));
      }
      icalcomponent_add_property(master, exdate);
    }
  }
}

std::string ParentDir(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void AddNew(const std::string& root, ImportItem& item) {
  std::string dir;
  std::string id;
  const WriteResult place = NewItemFolderIn(root, item.isTask ? ItemKind::todo : ItemKind::event, dir, id);
  if (place.error == WriteError::readOnly) {
    Refuse(item, "the calendar " + id + " is read-only");
    return;
  }
  if (place.error == WriteError::outsideStore) {
    Refuse(item, "its calendar folder is not a folder of the store or leads outside the store");
    return;
  }
  if (!place.Ok()) {
    Refuse(item, "no calendar of the store can take it: " + std::string(std::strerror(place.sysError)));
    return;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string stem = attempt == 0 && SafeFileStem(item.uid) ? item.uid : NewUid();
    const WriteStatus status =
        WriteFileAtomically(dir, stem + ".ics", item.itemText, 0600, WriteMode::createNew, nullptr);
    if (status == WriteStatus::ok) return;
    if (status == WriteStatus::failed) {
      Refuse(item, "it could not be written to " + dir + ": " + std::strerror(errno));
      return;
    }
  }
  Refuse(item, "it could not be written to " + dir);
}

// Edits the stored file the plan read; refused when another program changed it meanwhile.
// Only what the edit changes is written: the file's other lines stay as they are.
void EditStored(ImportItem& item) {
  std::string text;
  FileVersion version;
  if (ReadWholeFile(item.existingPath, kMaxItemFileBytes, text, version) != ReadStatus::ok ||
      !(version == item.existingVersion)) {
    Refuse(item, "its file in the store changed while importing");
    return;
  }
  CLosslessEdit edit;
  if (!edit.Begin(text)) {
    Refuse(item, "its file in the store cannot be read");
    return;
  }
  icalcomponent* stored = edit.Root();
  if (item.isReply) {
    const std::string said = ApplyReply(stored, item);
    if (said.empty()) {
      Refuse(item, "the reply names none of the item's attendees");
      return;
    }
    item.reason = said;
  } else if (item.action == ImportAction::update) {
    ReplaceItem(stored, item);
  } else {
    CancelItem(stored, item);
  }
  const std::string path = item.existingPath;
  const FileVersion expected = item.existingVersion;
  auto stillCurrent = [&] {
    FileVersion now;
    return StatVersion(path, now) && now == expected;
  };
  if (!HasContent(stored)) {
    if (!stillCurrent() || !RemoveFileDurably(path)) Refuse(item, "its file in the store could not be removed");
    return;
  }
  std::string newText;
  struct stat st {};
  const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;  // a rewrite keeps the mode
  if (!edit.Finish(newText)) {
    Refuse(item, "its file in the store holds lines this program cannot rewrite without losing them");
    return;
  }
  if (WriteFileAtomically(ParentDir(path), BaseName(path), newText, mode, WriteMode::replace, stillCurrent) !=
      WriteStatus::ok) {
    Refuse(item, "its file in the store could not be rewritten");
  }
}

// Cancels the item in every store file that holds it: "removed" is said only when no copy is
// left that would show it again.
void RemoveEveryCopy(ImportItem& item) {
  EditStored(item);
  for (const StoredCopy& copy : item.otherCopies) {
    if (item.action != ImportAction::remove) return;
    ImportItem other = item;
    other.existingPath = copy.path;
    other.existingVersion = copy.version;
    EditStored(other);
    if (other.action == ImportAction::refuse) Refuse(item, "a copy of it stays in " + copy.path + ": " + other.reason);
  }
}

// Holds an exclusive lock on the store's folder itself (flock), which every process that names
// the folder, by whatever path, meets. Without one (a filesystem without locks) imports are
// not kept apart.
class StoreFolderLock {
 public:
  explicit StoreFolderLock(const std::string& root) : fd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd >= 0 && flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~StoreFolderLock() {
    if (fd >= 0) close(fd);
  }
  StoreFolderLock(const StoreFolderLock&) = delete;
  StoreFolderLock& operator=(const StoreFolderLock&) = delete;

 private:
  int fd;
};

}  // namespace

void ApplyImport(const std::string& root, ImportPlan& plan) {
  // Two imports of the same file at once would both add every item: under the lock the plan
  // is made again, so the second finds what the first wrote.
  const StoreFolderLock lock(root);
  ReplanImport(root, plan);
  for (ImportItem& item : plan.items) {
    switch (item.action) {
      case ImportAction::add:
        AddNew(root, item);
        break;
      case ImportAction::update:
        EditStored(item);
        break;
      case ImportAction::remove:
        RemoveEveryCopy(item);
        break;
      case ImportAction::unchanged:
      case ImportAction::refuse:
        break;
    }
  }
}
