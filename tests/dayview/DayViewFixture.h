#pragma once
// The day view on the headless backend over a copy of a store fixture (tests/dayview/data), with
// the shipped English texts, the zone Europe/Berlin and today 12 March 2008.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Language.h"
#include "dayview/DayViewForm.h"
#include "forms/MenuForm.h"
#include "forms/RecordForm.h"
#include "pim/PimSession.h"
#include "platform/kernel/kernel.h"
#include "tests/support/ShippedLanguage.h"
#include "tests/support/TempDir.h"
#include "tests/support/UiHarness.h"

namespace dayview_test {

namespace fs = std::filesystem;

inline std::string Utf8(const CWideString& text) {
  return WideToUtf8(std::u16string_view(text.GetText(), static_cast<size_t>(text.GetLength())));
}

// A private copy of tests/dayview/data/<name>, named by $PELMORA_STORE while it lives.
class StoreCopy {
 public:
  explicit StoreCopy(const std::string& name) {
    fs::copy(fs::path(std::getenv("PELMORA_SOURCE_DIR")) / "tests/dayview/data" / name, Store(),
             fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(Store())) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    setenv("PELMORA_STORE", Store().c_str(), 1);
    setenv("XDG_CACHE_HOME", (Root() / "cache").c_str(), 1);
  }
  ~StoreCopy() {
    unsetenv("PELMORA_STORE");
    unsetenv("XDG_CACHE_HOME");
  }
  fs::path Store() const { return Root() / "store"; }
  const fs::path& Root() const { return dir.Root(); }

 private:
  TempDir dir;
};

// What a row of the list shows, as a test compares it.
struct Row {
  std::string kind;  // "header", "appt", "task"
  std::string text;  // column 0 (the markup of an appointment)
  int data = 0;
  bool checked = false;
  bool selectable = true;
  COLORREF back = 0;
  bool markup = false;
};

inline std::vector<Row> RowsOf(const CListCtrl& list) {
  std::vector<Row> rows;
  CListItem item;
  for (int i = 0; list.GetItem(i, item); ++i) {
    const std::string tag = Utf8(item.GetTag());
    rows.push_back(Row{tag.empty() ? "header" : tag, Utf8(item.texts[0]), item.GetData(), item.IsChecked() != 0,
                       item.selectable != 0, item.backColor, item.markup != 0});
  }
  return rows;
}

// The form object behind the foreground dialog, when it is a menu.
inline CMenuForm* ForegroundMenu() {
  HWND window = GetForegroundWindow();
  return window ? dynamic_cast<CMenuForm*>(reinterpret_cast<CWindow*>(GetWindowLongW(window, DWL_USER))) : nullptr;
}

// The subjects of the appointments whose start falls on `day` of March 2008, as the store gives
// them.
inline std::vector<std::string> SubjectsOn(int day) {
  CPimSession session;
  AppointmentList appointments;
  session.QueryAppointments({2008, 3, day}, {2008, 3, day}, appointments, RecordText::withSubjects);
  std::vector<std::string> subjects;
  for (const AppointmentRecord& a : appointments) subjects.push_back(Utf8(a.subject));
  return subjects;
}

// The record form in front, once it has slid in over the day view.
inline CRecordForm* ForegroundRecordForm() {
  HWND window = GetForegroundWindow();
  return window ? dynamic_cast<CRecordForm*>(reinterpret_cast<CWindow*>(GetWindowLongW(window, DWL_USER))) : nullptr;
}

using Choices = std::vector<std::pair<std::string, int>>;

// The (text, value) rows of a menu.
inline std::vector<std::pair<std::string, int>> ChoicesOf(const CMenuForm& menu) {
  std::vector<std::pair<std::string, int>> choices;
  CListItem item;
  for (int i = 0; menu.GetList().GetItem(i, item); ++i) {
    choices.emplace_back(Utf8(item.texts[0]), item.GetData());
  }
  return choices;
}

// Taps the menu's row of `value`; false when it has none.
inline bool TapChoice(const CMenuForm& menu, int value) {
  const CListCtrl& list = menu.GetList();
  RECT r{};
  GetWindowRect(list.GetHandle(), &r);
  for (int i = 0; i < list.GetCount(); ++i) {
    if (list.GetItemData(i) == value) {
      HeadlessTap((r.left + r.right) / 2, r.top + i * list.GetRowHeight() + list.GetRowHeight() / 2);
      return true;
    }
  }
  return false;
}

// Runs a day view of `day` March 2008 over ui; the steps run once it has slid in and filled its
// list.
inline INT_PTR RunDayView(pelmora::test::UiHarness& ui, CDayViewForm& form, int day,
                          std::vector<std::function<void()>> steps) {
  form.date = {2008, 3, day};
  steps.insert(steps.begin(), [] {});
  return ui.RunModal(form, std::move(steps));
}

class DayViewTest : public ::testing::Test {
 protected:
  static constexpr int kListTop = 29;
  static constexpr int kRowHeight = 32;

  DayViewTest() : DayViewTest(Options(240, 320, "en_GB.UTF-8")) {}
  // The forms speak the shipped English.
  explicit DayViewTest(pelmora::test::UiOptions options) : ui(Speaking(english, options)) {}

  static pelmora::test::UiOptions Options(int width, int height, const char* locale) {
    pelmora::test::UiOptions options;
    options.width = width;
    options.height = height;
    options.locale = locale;
    options.zone = "Europe/Berlin";
    return options;
  }
  static pelmora::test::UiOptions Speaking(const CLanguage& language, pelmora::test::UiOptions options) {
    options.language = &language;
    return options;
  }

  INT_PTR RunDay(CDayViewForm& form, int day, std::vector<std::function<void()>> steps) {
    return RunDayView(ui, form, day, std::move(steps));
  }

  // A tap on the middle of row `row` of the list (the form is on the task bar's line).
  void TapRow(int row) const {
    HeadlessTap(100, ui.Options().taskBarHeight + kListTop + row * kRowHeight + kRowHeight / 2);
  }

  // The day's items in the store, as the list would show them: (tag, object id, complete).
  static std::vector<std::tuple<std::string, int, bool>> StoreItems(int day) {
    CPimSession session;
    AppointmentList appointments;
    TaskList tasks;
    session.QueryAppointmentsCovering({2008, 3, day}, {2008, 3, day}, appointments, RecordText::withSubjects);
    session.QueryTasks({2008, 3, day}, {2008, 3, day}, tasks, RecordText::withSubjects);
    std::vector<std::tuple<std::string, int, bool>> items;
    for (const AppointmentRecord& a : appointments) items.emplace_back("appt", a.oid, false);
    for (const TaskRecord& t : tasks) items.emplace_back("task", t.oid, t.complete != 0);
    return items;
  }
  // The same of the list's entries.
  static std::vector<std::tuple<std::string, int, bool>> ListItems(const CListCtrl& list) {
    std::vector<std::tuple<std::string, int, bool>> items;
    for (const Row& r : RowsOf(list)) {
      if (r.kind != "header") items.emplace_back(r.kind, r.data, r.checked);
    }
    return items;
  }

  // A step that, once a menu has slid in, notes its choices and taps the row of `value`; it
  // does nothing while no filled menu is in front, so the clock runs on to the next timer.
  std::function<void()> Choose(int value) {
    return [this, value] {
      CMenuForm* menu = ForegroundMenu();
      if (menu && menu->GetList().GetCount() > 0) {
        menus.push_back(ChoicesOf(*menu));
        EXPECT_TRUE(TapChoice(*menu, value)) << value;
      }
    };
  }
  // A tap on a row, then two chances for the menu it opens to be served.
  void TapAndChoose(std::vector<std::function<void()>>& steps, int row, int value) {
    steps.push_back([this, row] { TapRow(row); });
    steps.push_back(Choose(value));
    steps.push_back(Choose(value));
  }
  // Two steps that tap the row of `value` once the menu `expected` is in front, the first time
  // only: menus of other choices in front are left alone.
  void Pick(std::vector<std::function<void()>>& steps, const Choices& expected, int value) {
    auto done = std::make_shared<bool>(false);
    const auto step = [this, expected, value, done] {
      CMenuForm* menu = ForegroundMenu();
      if (*done) {
        HeadlessAdvance(1);  // not idle: the clock does not jump to the next timer
        return;
      }
      if (!menu || ChoicesOf(*menu) != expected) return;
      *done = true;
      menus.push_back(expected);
      EXPECT_TRUE(TapChoice(*menu, value)) << value;
    };
    steps.push_back(step);
    steps.push_back(step);
  }
  void TapAndPick(std::vector<std::function<void()>>& steps, int row, const Choices& expected, int value) {
    steps.push_back([this, row] { TapRow(row); });
    Pick(steps, expected, value);
  }
  // Lets the throttle of the last accepted tap run out.
  static std::function<void()> Wait() {
    return [] { HeadlessAdvance(600); };
  }

  StoreCopy store{"march2008"};
  const ShippedLanguage english;
  pelmora::test::UiHarness ui;
  std::vector<Choices> menus;  // every menu that was shown, in order
};

}  // namespace dayview_test
