#include "pim/store/StoreWrites.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>

#include "pim/store/IcsEdit.h"
#include "pim/store/IcsNewItem.h"
#include "pim/store/StoreCollections.h"

namespace {

// One edit of a file's text: IcsEdit's calls with their arguments bound.
using FileEdit = std::function<IcsEditResult(const std::string& text, time_t now, std::string& newText)>;

// What an item's last write replaced, so that it can be written back.
struct UndoState {
  bool valid = false;
  std::string path;  // canonical
  std::string text;  // the file before the write
  mode_t mode = 0600;
  bool removed = false;  // the write removed the file
  FileVersion after;     // the file as the write left it
};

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
// With `expected`, the file must still be that version (what a form was filled from): a change
// by another program since is refused, not merged. `undo`, when given, keeps what was replaced.
WriteResult RewriteFile(StoreRootState& s, const OidTarget& target, const FileEdit& edit,
                        const FileVersion* expected = nullptr, UndoState* undo = nullptr) {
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
    if (expected && !(version == *expected)) {
      return {WriteError::changed, 0};
    }
    IcsFile parsed;
    std::string error;
    if (!ParseIcsText(text, parsed, error) || !parsed.writable) {
      return {WriteError::other, 0};  // never write what could not be read whole
    }
    const time_t now = time(nullptr);
    std::string newText;
    const IcsEditResult result = edit(text, now, newText);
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
    struct stat st {};
    const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    const auto keepUndo = [&](bool removed) {
      if (!undo) return;
      *undo = UndoState{true, path, text, mode, removed, {}};
      if (!removed) StatVersion(path, undo->after);
    };
    if (result == IcsEditResult::removeFile) {
      if (!unchanged()) {
        if (expected) return {WriteError::changed, 0};
        continue;
      }
      const bool removed = RemoveFileDurably(path) && (path == target.path || RemoveFileDurably(target.path));
      const int removeError = errno;
      if (removed) keepUndo(true);
      reload();
      return removed ? WriteResult{} : WriteFailure(removeError);
    }
    const WriteStatus status = WriteFileAtomically(dir, name, newText, mode, WriteMode::replace, unchanged);
    if (status == WriteStatus::conflict) {
      if (expected) return {WriteError::changed, 0};
      continue;
    }
    const int writeError = errno;
    if (status == WriteStatus::ok) keepUndo(false);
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
    const IcsItemRef ref = target.ref;
    const bool done = complete;
    return RewriteFile(
        *state, target,
        [&](const std::string& text, time_t now, std::string& out) { return EditSetComplete(text, ref, done, now, out); },
        nullptr, &undo);
  }

  WriteResult Delete() override { return DeleteIn(target.ref.hasOccurrence ? EditScope::occurrence : EditScope::all); }

  bool IsOccurrence() const override { return target.ref.hasOccurrence; }

  bool Read(EditScope scope, StoreFields& out) override {
    std::lock_guard lock(state->mutex);
    std::string text;
    if (ReadWholeFile(target.path, kMaxItemFileBytes, text, readVersion) != ReadStatus::ok ||
        !ReadFields(text, RefFor(scope), out)) {
      hasRead = false;
      return false;
    }
    if (const Collection* c = CollectionOfFile(*state, target.path)) out.collection = c->id;
    read = out;
    readScope = scope;
    hasRead = true;
    return true;
  }

  WriteResult Write(const StoreFields& fields, EditScope scope) override {
    std::lock_guard lock(state->mutex);
    if (!hasRead || scope != readScope) {
      return {WriteError::changed, 0};  // the form must show what it writes over
    }
    const std::string zone = LocalZoneName();
    StoreFields same = fields;
    same.collection = read.collection;
    // The item's own reference, its occurrence included: a series edited whole from one
    // occurrence moves by as much as that occurrence did.
    const WriteResult result = same == read ? WriteResult{} : RewriteFile(
        *state, target,
        [&](const std::string& text, time_t now, std::string& out) {
          return EditFields(text, target.ref, scope, read, fields, zone, now, out);
        },
        &readVersion, &undo);
    if (!result.Ok() || fields.collection.empty() || fields.collection == read.collection) {
      return result;
    }
    // The file must still be what the form showed, or what its edit just made of it.
    return MoveTo(fields.collection, same == read ? readVersion : undo.after);
  }

  WriteResult DeleteIn(EditScope scope) override {
    std::lock_guard lock(state->mutex);
    const std::vector<std::string> copies =
        scope == EditScope::all || !target.ref.hasOccurrence ? CopiesOf(target) : std::vector<std::string>{};
    const IcsItemRef ref = RefFor(scope);
    const FileEdit edit = [&](const std::string& text, time_t now, std::string& out) {
      return scope == EditScope::thisAndLater ? EditDeleteFrom(text, ref, now, out) : EditDelete(text, ref, now, out);
    };
    WriteResult done = RewriteFile(*state, target, edit, nullptr, &undo);
    if (done.Ok()) {
      if (scope != EditScope::occurrence) OidForget(oid);
      // An outranked copy in another file would show in the deleted item's place.
      IcsItemRef whole = target.ref;
      whole.hasOccurrence = false;
      for (const std::string& path : copies) {
        const FileEdit removeCopy = [&](const std::string& text, time_t now, std::string& out) {
          return EditDelete(text, whole, now, out);
        };
        if (const WriteResult result = RewriteFile(*state, {path, whole}, removeCopy); !result.Ok()) {
          done = result;
        }
      }
    }
    return done;
  }

  WriteResult Undo() override {
    std::lock_guard lock(state->mutex);
    if (!undo.valid) return {WriteError::other, 0};
    const auto slash = undo.path.rfind('/');
    const std::string dir = undo.path.substr(0, slash);
    const std::string name = undo.path.substr(slash + 1);
    FileVersion now;
    const bool exists = StatVersion(undo.path, now);
    if (undo.removed ? exists : !(exists && now == undo.after)) {
      return {WriteError::changed, 0};  // another program wrote since: never overwritten
    }
    const FileVersion expected = undo.after;
    const bool removed = undo.removed;
    const WriteStatus status = WriteFileAtomically(
        dir, name, undo.text, undo.mode, removed ? WriteMode::createNew : WriteMode::replace, [&] {
          FileVersion current;
          return removed || (StatVersion(undo.path, current) && current == expected);
        });
    if (status == WriteStatus::conflict) return {WriteError::changed, 0};
    if (status != WriteStatus::ok) return WriteFailure(errno);
    undo.valid = false;
    Refresh(*state, false);
    Reload(*state, undo.path);
    return {};
  }

 private:
  // The item as one occurrence or as a whole.
  IcsItemRef RefFor(EditScope scope) const {
    IcsItemRef ref = target.ref;
    if (scope == EditScope::all) ref.hasOccurrence = false;
    return ref;
  }

  // Writes the item, as its file holds it now, into another collection under the same UID,
  // then removes it here: a crash between the two leaves it in both, never in neither.
  WriteResult MoveTo(const std::string& collection, const FileVersion& expected) {
    std::string key;
    if (!FindCollectionById(*state, collection, key)) return {WriteError::folderMissing, ENOENT};
    const Collection& to = state->collections.at(key);
    if (!IsWritableCollection(to)) return {WriteError::readOnly, 0};
    std::string text;
    FileVersion version;
    if (ReadWholeFile(target.path, kMaxItemFileBytes, text, version) != ReadStatus::ok) return WriteFailure(errno);
    if (!(version == expected)) return {WriteError::changed, 0};
    IcsItemRef whole = target.ref;
    whole.hasOccurrence = false;
    std::string moved;
    if (!ExtractItem(text, whole, moved)) return {WriteError::other, 0};
    const std::string name = target.path.substr(target.path.rfind('/') + 1);
    WriteStatus status = WriteFileAtomically(to.path, name, moved, 0600, WriteMode::createNew, nullptr);
    if (status == WriteStatus::conflict) {
      status = WriteFileAtomically(to.path, NewUid() + ".ics", moved, 0600, WriteMode::createNew, nullptr);
    }
    if (status != WriteStatus::ok) return WriteFailure(errno);
    const FileEdit remove = [&](const std::string& current, time_t now, std::string& out) {
      return EditDelete(current, whole, now, out);
    };
    const WriteResult removed = RewriteFile(*state, {target.path, whole}, remove, &version);
    undo.valid = false;  // two files changed: no single write takes it back
    Refresh(*state, false);
    if (removed.Ok()) OidForget(oid);
    return removed;
  }

  // The other files of the target's collection holding a master of the same item.
  std::vector<std::string> CopiesOf(const OidTarget& of) const {
    std::vector<std::string> paths;
    const Collection* c = CollectionOfFile(*state, of.path);
    if (!c) return paths;
    IcsItem wanted;
    wanted.kind = of.ref.kind;
    wanted.idKey = of.ref.idKey;
    wanted.hasMaster = true;
    const size_t wantedHash = CopyKeyHash(wanted);
    for (const auto& [name, entry] : c->files) {
      const std::string path = PathIn(c->path, name);
      if (path == of.path) continue;
      // A file still in the index is decoded only when its record may hold the item.
      if (OnlyInIndex(*state, entry) &&
          !(state->index->View().FlagsAt(entry.indexed) & kIndexedManyCopyKeys) &&
          state->index->View().CopyHashAt(entry.indexed) != wantedHash) {
        continue;
      }
      const std::shared_ptr<const IcsFile> file = ItemsOf(*state, entry);
      if (!file) continue;
      for (const IcsItem& item : file->items) {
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
  bool hasRead = false;
  EditScope readScope = EditScope::all;
  StoreFields read;
  FileVersion readVersion;
  UndoState undo;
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
