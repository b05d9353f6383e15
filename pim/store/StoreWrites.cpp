#include "pim/store/StoreWrites.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "pim/store/IcsEdit.h"
#include "pim/store/IcsNewItem.h"
#include "pim/store/StoreCollections.h"

namespace {

enum class Edit { complete, incomplete, remove };

// The collection a file lies in directly; null when it is in none.
const Collection* CollectionOfFile(const StoreRootState& s, const std::string& path) {
  const std::string dir = path.substr(0, path.rfind('/'));
  for (const auto& [key, c] : s.collections) {
    if (c.path == dir) return &c;
  }
  return nullptr;
}

WriteResult FolderWritable(const std::string& dir) {
  return access(dir.c_str(), W_OK | X_OK) == 0 ? WriteResult{} : WriteFailure(errno);
}

// Applies an edit to the file's current text and writes it back only over the very text it
// was applied to; a file changed in between is read again and the edit applied again.
// A file linked from inside the root is changed where it lies, so that the link stays a link
// and the file it names is never left behind stale; nothing outside the root is read or written.
WriteResult RewriteFile(StoreRootState& s, const OidTarget& target, Edit edit) {
  const std::string path = RealPath(target.path);
  if (path.empty()) {
    return WriteFailure(errno);
  }
  if (!IsInside(s.root, path)) {
    return {WriteError::other, EXDEV};
  }
  if (const Collection* c = CollectionOfFile(s, target.path); c && !IsWritableCollection(*c)) {
    if (const WriteResult folder = FolderWritable(c->path); !folder.Ok()) return folder;
    return {WriteError::readOnly, 0};
  }
  const auto slash = path.rfind('/');
  const std::string dir = path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  const std::string linkDir = target.path.substr(0, target.path.rfind('/'));
  if (WriteResult folder = FolderWritable(dir); !folder.Ok()) return folder;
  if (WriteResult folder = FolderWritable(linkDir); !folder.Ok()) return folder;
  const auto reload = [&] {
    Reload(s, target.path);
    if (path != target.path) {
      Reload(s, path);
    }
  };
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    std::string text;
    FileVersion version;
    if (ReadWholeFile(path, kMaxItemFileBytes, text, version) != ReadStatus::ok) {
      return WriteFailure(errno);
    }
    IcsFile parsed;
    std::string error;
    if (!ParseIcsText(text, parsed, error) || !parsed.writable) {
      return {WriteError::other, 0};  // never write what could not be read whole
    }
    const time_t now = time(nullptr);
    std::string newText;
    const IcsEditResult result = edit == Edit::remove
                                     ? EditDelete(text, target.ref, now, newText)
                                     : EditSetComplete(text, target.ref, edit == Edit::complete, now, newText);
    const auto unchanged = [&] {
      FileVersion current;
      return StatVersion(path, current) && current == version;
    };
    if (result == IcsEditResult::notFound) {
      return {};  // gone already (another program removed it): nothing is left to change
    }
    if (result == IcsEditResult::failed) {
      return {WriteError::other, 0};
    }
    if (result == IcsEditResult::removeFile) {
      if (!unchanged()) {
        continue;
      }
      const bool removed = RemoveFileDurably(path) && (path == target.path || RemoveFileDurably(target.path));
      const int removeError = errno;
      reload();
      return removed ? WriteResult{} : WriteFailure(removeError);
    }
    struct stat st {};
    const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    const WriteStatus status = WriteFileAtomically(dir, name, newText, mode, WriteMode::replace, unchanged);
    if (status == WriteStatus::conflict) {
      continue;
    }
    const int writeError = errno;
    reload();
    return status == WriteStatus::ok ? WriteResult{} : WriteFailure(writeError);
  }
  return {WriteError::changed, 0};
}

class CStoredItem : public IStoredItem {
 public:
  CStoredItem(std::shared_ptr<StoreRootState> state, OidTarget target, uint32_t oid)
      : state(std::move(state)), target(std::move(target)), oid(oid) {}

  void PutComplete(bool value) override {
    hasComplete = true;
    complete = value;
  }

  WriteResult Save() override {
    if (!hasComplete) {
      return {};
    }
    std::lock_guard lock(state->mutex);
    return RewriteFile(*state, target, complete ? Edit::complete : Edit::incomplete);
  }

  WriteResult Delete() override {
    std::lock_guard lock(state->mutex);
    const std::vector<std::string> copies = target.ref.hasOccurrence ? std::vector<std::string>{} : CopiesOf(target);
    WriteResult done = RewriteFile(*state, target, Edit::remove);
    if (done.Ok()) {
      OidForget(oid);
      // An outranked copy in another file would show in the deleted item's place.
      for (const std::string& path : copies) {
        if (const WriteResult result = RewriteFile(*state, {path, target.ref}, Edit::remove); !result.Ok()) {
          done = result;
        }
      }
    }
    return done;
  }

 private:
  // The other files of the target's collection holding a master of the same item.
  std::vector<std::string> CopiesOf(const OidTarget& of) const {
    std::vector<std::string> paths;
    const Collection* c = CollectionOfFile(*state, of.path);
    if (!c) return paths;
    for (const auto& [name, entry] : c->files) {
      const std::string path = c->path + "/" + name;
      if (!entry.file || path == of.path) continue;
      for (const IcsItem& item : entry.file->items) {
        if (item.hasMaster && item.kind == of.ref.kind && item.idKey == of.ref.idKey) {
          paths.push_back(path);
          break;
        }
      }
    }
    return paths;
  }

  std::shared_ptr<StoreRootState> state;
  OidTarget target;
  uint32_t oid;
  bool hasComplete = false;
  bool complete = false;
};

}  // namespace

WriteResult SaveNewItem(StoreRootState& s, const NewStoreItem& item) {
  std::string dir;
  std::string id;
  if (const WriteResult prepared = PrepareNewItemFolder(s, item.kind, item.collection, dir, id); !prepared.Ok()) {
    return prepared;
  }
  const std::string zone = LocalZoneName();
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    const std::string uid = NewUid();
    std::string text;
    if (!BuildNewItemText(item, uid, zone, time(nullptr), text)) {
      return {WriteError::other, 0};
    }
    const WriteStatus status = WriteFileAtomically(dir, uid + ".ics", text, 0600, WriteMode::createNew, nullptr);
    if (status == WriteStatus::conflict) {
      continue;
    }
    if (status != WriteStatus::ok) {
      return WriteFailure(errno);
    }
    // A folder made just now is a new collection even where the root's time does not move
    // (FAT folders through FUSE).
    const bool known = std::any_of(s.collections.begin(), s.collections.end(),
                                   [&](const auto& entry) { return entry.second.path == dir; });
    Refresh(s, !known);
    Reload(s, dir + "/" + uid + ".ics");
    return {};
  }
  return {WriteError::changed, 0};
}

std::unique_ptr<IStoredItem> MakeStoredItem(std::shared_ptr<StoreRootState> state, OidTarget target, uint32_t oid) {
  return std::make_unique<CStoredItem>(std::move(state), std::move(target), oid);
}
