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
// careful program) arrives as IN_MOVED_TO. Each write is logged too (IN_MODIFY), for a file
// kept open while readers look; the feed waits for its close.
constexpr uint32_t kCollectionEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                       IN_ATTRIB | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF;
// The root's own item files (a root that is one calendar) are written in place too.
constexpr uint32_t kRootEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE | IN_MODIFY |
                                 IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Events that change which names a folder holds.
constexpr uint32_t kNameEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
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
  log.NewSession();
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
  log.NewSession();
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
  const bool changed = Drain() || unreported;
  unreported = false;
  return changed;
}

WatchAnswer CStoreWatch::Answer(const std::string& canonicalRoot, const WatchToken& since) {
  if (fd < 0) {
    return {};
  }
  unreported |= Drain();
  if (root.empty() || canonicalRoot != root) {
    return {};
  }
  return log.Since(since);
}

bool CStoreWatch::Drain() {
  if (fd < 0) {
    return false;
  }
  bool changed = false;
  bool rescan = false;
  bool replaced = false;
  bool lost = false;  // the log cannot say what changed: readers must check everything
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
      const bool itemName = e->len > 0 && e->name[0] != '.' && IsItemFileName(e->name);
      const auto folder = watches.find(e->wd);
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
        lost |= folder != watches.end();
        watches.erase(e->wd);
      } else if (folder == watches.end()) {
        continue;
      } else if (e->wd == rootWatch && itemName) {
        // The root's own item files (a root that is one calendar).
        log.Add(root, e->name, (e->mask & kNameEvents) != 0);
        changed = changed || (e->mask & IN_CLOSE_WRITE) || (e->mask & (kNameEvents | IN_ATTRIB));
      } else if (e->wd == rootWatch) {
        // A collection came or went, or metadata of the root; the temporary files of writes
        // into the root matter to no reader.
        if ((e->mask & kNameEvents) && e->len > 0 && (e->name[0] != '.' || (e->mask & IN_ISDIR))) {
          changed = rescan = lost = true;
        }
      } else if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        changed = lost = true;
      } else if (itemName) {
        log.Add(folder->second, e->name, (e->mask & kNameEvents) != 0);
        // Temporary files of atomic writes end otherwise and count only when renamed. A file
        // created empty is being written in place: its IN_CLOSE_WRITE follows.
        if (!(e->mask & IN_MODIFY)) {
          changed = changed || !(e->mask & IN_CREATE) || HasContent(watches, e->wd, e->name);
        }
      }
    }
  }
  if (replaced) {
    WatchRootAgain();
    return true;
  }
  if (lost) {
    log.NewSession();
  }
  if (rescan) {
    WatchCollections();
  }
  return changed;
}
