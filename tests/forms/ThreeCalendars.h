#pragma once
// A store laid out as vdirsyncer lays out three calendars of a server: each a folder with its
// `displayname` and `color` files beside its items. In display-name order: Family (no colour;
// an appointment and a task), Personal (#3366cc; an appointment) and Work (#cc3333; an
// appointment and a task), all on Wednesday 12 March 2008. The index lives outside the store.
// And how a test sees the platform's message box that tells of a refused write.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pim/store/IItemStore.h"
#include "platform/win32.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/TempDir.h"

namespace calendars_test {

namespace fs = std::filesystem;

class ThreeCalendars {
 public:
  ThreeCalendars() {
    Calendar("family", "Family", "");
    Calendar("personal", "Personal", "#3366cc");
    Calendar("work", "Work", "#cc3333");
    Item("family", "school", ics::Event("school", "20080312T080000", "20080312T083000", "School run"));
    Item("family", "shoes", ics::Task("shoes", "20080312", "Buy shoes"));
    Item("personal", "gym", ics::Event("gym", "20080312T180000", "20080312T190000", "Gym"));
    Item("work", "review", ics::Event("review", "20080312T100000", "20080312T110000", "Review"));
    Item("work", "slides", ics::Task("slides", "20080312", "Slides"));
    setenv("PELMORA_STORE", Store().c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir.Root() / "cache").c_str(), 1);
    SetCollectionSettings({});
  }
  ~ThreeCalendars() {
    SetCollectionSettings({});
    unsetenv("PELMORA_STORE");
    unsetenv("XDG_CACHE_HOME");
  }
  ThreeCalendars(const ThreeCalendars&) = delete;
  ThreeCalendars& operator=(const ThreeCalendars&) = delete;

  // The collections readOnlyCalendars names, as config.ini would set them.
  static void ReadOnly(std::vector<std::string> ids) {
    CollectionSettings settings;
    settings.readOnly = std::move(ids);
    SetCollectionSettings(settings);
  }

  fs::path Store() const { return dir.Root() / "store"; }
  fs::path Folder(const std::string& id) const { return Store() / id; }
  std::string Path(const std::string& id, const std::string& uid) const { return (Folder(id) / (uid + ".ics")).string(); }
  // The names of the .ics files in a collection, sorted.
  std::vector<std::string> Files(const std::string& id) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(Folder(id), error))
      if (entry.path().extension() == ".ics") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Read(const std::string& id, const std::string& uid) const {
    return dir.ReadFile("store/" + id + "/" + uid + ".ics");
  }
  void Item(const std::string& id, const std::string& uid, const std::string& component) const {
    dir.WriteFile("store/" + id + "/" + uid + ".ics", ics::Calendar(component));
  }

 private:
  void Calendar(const std::string& id, const std::string& name, const std::string& color) const {
    dir.WriteFile("store/" + id + "/displayname", name + "\n");
    if (!color.empty()) dir.WriteFile("store/" + id + "/color", color + "\n");
  }

  TempDir dir;
};

// The platform's message box is in front: a dialog that is not `below` and carries no form
// object in its dialog user word (every form of the program does).
inline bool MessageBoxInFront(HWND below) {
  HWND front = GetForegroundWindow();
  return front && front != below && GetWindowLongW(front, DWL_USER) == 0;
}

}  // namespace calendars_test
