#pragma once
// A store laid out as vdirsyncer lays out three calendars of a server: each a folder with its
// `displayname` and `color` files beside its items. In display-name order: Family (no colour;
// an appointment and a task), Personal (#3366cc; an appointment) and Work (#cc3333; an
// appointment and a task), all on Wednesday 12 March 2008. The index lives outside the store.
// And how a test sees the platform's message box that tells of a refused write, and how it runs
// a part of itself as a user who may not write (tests run as root).

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pim/store/IItemStore.h"
#include "platform/win32.h"
#include "tests/support/ExternalProgram.h"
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

  // Who owns the store when a test runs as nobody.
  enum class Owner { root, nobody };

  // Runs this test program's test `test` as the user nobody, who may read the store and write
  // it only when it owns it; the child finds the store through UseNobodyChildStore. The
  // child's exit code; its output in *out.
  int RunAsNobody(const std::string& test, Owner owner, std::string* out) const {
    fs::permissions(dir.Root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    if (owner == Owner::nobody) {
      EXPECT_EQ(chown(Store().c_str(), kNobody, kNogroup), 0);
      for (const auto& entry : fs::recursive_directory_iterator(Store()))
        EXPECT_EQ(chown(entry.path().c_str(), kNobody, kNogroup), 0) << entry.path();
    }
    return pelmora::test::RunForOutput({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                        fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + test},
                                       {{kChildStore, Store().string()}}, out);
  }
  // Why RunAsNobody cannot be done here; empty when it can.
  static std::string NobodyUnavailable() {
    if (geteuid() != 0) return "needs root to start a child as nobody";
    if (!pelmora::test::OnPath("setpriv")) return "setpriv (util-linux) is not installed";
    return "";
  }
  // In the child RunAsNobody started: names the parent's store by $PELMORA_STORE (the test
  // environment gives every test process a home and no store of its own) and returns true.
  static bool UseNobodyChildStore() {
    const char* store = std::getenv(kChildStore);
    if (!store) return false;
    setenv("PELMORA_STORE", store, 1);
    return true;
  }
  static bool IsNobodyChild() { return std::getenv(kChildStore) != nullptr; }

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
  static constexpr const char* kChildStore = "PELMORA_TEST_NOBODY_STORE";
  static constexpr uid_t kNobody = 65534;
  static constexpr gid_t kNogroup = 65534;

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
