#include "pim/store/StoreWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pim/store/FileIo.h"
#include "pim/store/StoreRoot.h"

namespace {

// What changes an item file: closed after writing, renamed in or out, removed, or linked to
// its name (the store's own new files: a complete temporary file gets a second name, which
// arrives as IN_CREATE only). A rename over an existing name (the atomic writes of every
// careful program) arrives as IN_MOVED_TO.
constexpr uint32_t kCollectionEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF;
// The root's own item files (a root that is one calendar) are written in place too.
constexpr uint32_t kRootEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// In the root's parent only names matter: the root's own coming and going.
constexpr uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;

// Whether the named file in a watched folder holds anything now.
bool HasContent(const std::unordered_map<int, std::string>& watches, int wd, const char* name) {
  const auto folder = watches.find(wd);
  struct stat st {};
  return folder != watches.end() && stat((folder->second + "/" + name).c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

CStoreWatch::~CStoreWatch() { Stop(); }

bool CStoreWatch::Start() {
  Stop();
  rootPath = ResolveStoreRoot().path;
  root = rootPath.empty() ? "" : RealPath(rootPath);
  if (root.empty()) {
    return false;
  }
  fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The parent first: a root replaced between the two watches is then still seen coming back.
  const size_t slash = rootPath.rfind('/');
  parentWatch = inotify_add_watch(fd, slash == 0 ? "/" : rootPath.substr(0, slash).c_str(), kParentEvents);
  Watch(root, true);
  if (rootWatch < 0) {
    Stop();
    return false;
  }
  WatchCollections();
  return true;
}

void CStoreWatch::Stop() {
  if (fd >= 0) {
    close(fd);
  }
  fd = -1;
  rootWatch = -1;
  parentWatch = -1;
  watches.clear();
}

void CStoreWatch::WatchRootAgain() {
  for (const auto& [wd, path] : watches) {
    inotify_rm_watch(fd, wd);  // a moved root's watches would follow it to its new place
  }
  watches.clear();
  rootWatch = -1;
  root = RealPath(rootPath);
  if (!root.empty()) {
    Watch(root, true);
    WatchCollections();
  }
}

void CStoreWatch::Watch(const std::string& path, bool isRoot) {
  const int wd = inotify_add_watch(fd, path.c_str(), isRoot ? kRootEvents : kCollectionEvents | IN_ONLYDIR);
  if (wd < 0) {
    return;
  }
  if (isRoot) {
    rootWatch = wd;
  }
  watches[wd] = path;
}

void CStoreWatch::WatchCollections() {
  for (const std::string& name : ListFolder(root)) {
    // A collection linked from the root is watched where it lies; adding a watch twice is harmless.
    const std::string path = RealPath(root + "/" + name);
    if (!path.empty() && IsInside(root, path) && path != root) {
      Watch(path, false);
    }
  }
}

bool CStoreWatch::TakeChanges() {
  if (fd < 0) {
    return false;
  }
  bool changed = false;
  bool rescan = false;
  bool replaced = false;
  const std::string rootName = rootPath.substr(rootPath.rfind('/') + 1);
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      break;
    }
    for (ssize_t pos = 0; pos < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + pos);
      pos += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        changed = replaced = true;  // events were lost: assume everything changed
      } else if (e->wd == parentWatch) {
        if (e->mask & IN_IGNORED) {
          parentWatch = -1;
        } else if (e->len > 0 && rootName == e->name) {
          replaced = true;
        }
      } else if (e->wd == rootWatch && (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) {
        replaced = true;
      } else if (e->mask & IN_IGNORED) {
        watches.erase(e->wd);
      } else if (e->wd == rootWatch && (e->mask & IN_CLOSE_WRITE)) {
        changed = changed || (e->len > 0 && e->name[0] != '.' && IsItemFileName(e->name));
      } else if (e->wd == rootWatch) {
        changed = rescan = true;  // a collection came or went, or an item file of the root
      } else if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        changed = true;
      } else if (e->len > 0 && e->name[0] != '.' && IsItemFileName(e->name)) {
        // Temporary files of atomic writes end otherwise and count only when renamed. A file
        // created empty is being written in place: its IN_CLOSE_WRITE follows.
        changed = changed || !(e->mask & IN_CREATE) || HasContent(watches, e->wd, e->name);
      }
    }
  }
  if (replaced) {
    WatchRootAgain();
    return true;
  }
  if (rescan) {
    WatchCollections();
  }
  return changed;
}
