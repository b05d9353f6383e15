// The main window's commands on the headless backend over a March 2008 store: taps, holds and
// keys on the calendar, the context menu's rows and what each choice does.

#include "app/MainCommands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/StartupReadAhead.h"
#include "base/AppSettings.h"
#include "base/Language.h"
#include "calendar/CalendarCtrl.h"
#include "dayview/DayViewForm.h"
#include "forms/AppointmentForm.h"
#include "forms/MenuForm.h"
#include "forms/TaskForm.h"
#include "forms/TextInputForm.h"
#include "platform/kernel/kernel.h"
#include "pim/store/VdirStore.h"
#include "platform/wm/Headless.h"
#include "tests/support/IcsWriter.h"
#include "tests/support/ShippedLanguage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using Choices = std::vector<std::pair<std::string, int>>;

// The seven rows with the shipped English texts; Details only where an appointment starts.
const Choices kFullMenu = {{"Today", 0}, {"New appointment", 1}, {"New task", 6}, {"Details", 2}, {"Cancel", 3},
                           {"Exit", 4},  {"About Pelmora", 5}};
const Choices kMenuWithoutDetails = {{"Today", 0}, {"New appointment", 1}, {"New task", 6}, {"Cancel", 3},
                                     {"Exit", 4},  {"About Pelmora", 5}};

std::string Utf8(const CWideString& text) {
  return WideToUtf8(std::u16string_view(text.GetText(), static_cast<size_t>(text.GetLength())));
}

// The form object of the foreground dialog, or null.
CWindow* ForegroundForm() {
  HWND window = GetForegroundWindow();
  return window ? reinterpret_cast<CWindow*>(GetWindowLongW(window, DWL_USER)) : nullptr;
}

Choices ChoicesOf(const CMenuForm& menu) {
  Choices choices;
  CListItem item;
  for (int i = 0; menu.GetList().GetItem(i, item); ++i) choices.emplace_back(Utf8(item.texts[0]), item.GetData());
  return choices;
}

Choices ChoicesOf(const CItemList& items) {
  Choices choices;
  for (int i = 0; i < items.GetCount(); ++i) choices.emplace_back(Utf8(items.GetText(i)), items.GetValue(i));
  return choices;
}

// A main window whose new-item forms are the test's: each records its date and gives the
// result `newItemForm` returns.
class CommandsMainWindow : public CMainWindow {
 public:
  struct Opened {
    NewItemKind kind;
    int day, month, year;
  };
  // Empty: the real appointment and task forms run.
  std::function<INT_PTR(NewItemKind)> newItemForm = [](NewItemKind) { return INT_PTR{IDCANCEL}; };
  std::vector<Opened> opened;

  using CMainWindow::NewItemKind;

 protected:
  INT_PTR RunNewItemForm(NewItemKind kind, const Date& date) override {
    opened.push_back(Opened{kind, date.day, date.month, date.year});
    return newItemForm ? newItemForm(kind) : CMainWindow::RunNewItemForm(kind, date);
  }
};

// An appointment or a task another program adds to the store: one .ics file.
void WriteItem(const fs::path& folder, const std::string& uid, const std::string& component, const std::string& date) {
  fs::create_directories(folder);
  std::ofstream(folder / (uid + ".ics")) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:"
                                         << component << "\r\nUID:" << uid
                                         << "\r\nDTSTAMP:20080301T000000Z\r\nSUMMARY:" << uid << "\r\nDTSTART:" << date
                                         << "T100000\r\n"
                                         << (component == "VEVENT" ? "DTEND:" + date + "T110000\r\n" : "")
                                         << "END:" << component << "\r\nEND:VCALENDAR\r\n";
}

// A private settings folder with the shipped English texts, a copy of the March 2008 store of
// the day view's tests, the zone Europe/Berlin, today Wednesday 12 March 2008.
class MainCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path source = std::getenv("PELMORA_SOURCE_DIR");
    fs::create_directories(root / "home");
    fs::copy_file(source / "resources/lang.en.txt", root / "home/lang.en.txt");
    std::ofstream(root / "home/config.ini") << "[config]\nskin=none.ini\n";
    fs::copy(source / "tests/dayview/data/march2008", root / "store", fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(root / "store")) {
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    setenv("PELMORA_HOME", (root / "home").c_str(), 1);
    setenv("PELMORA_STORE", (root / "store").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("POWER_SUPPLY_ROOT", (root / "nopower").c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pelmora-bus", 1);
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    setenv("TZ", "Europe/Berlin", 1);
    tzset();

    ASSERT_TRUE(HeadlessStart(240, 320));
    HeadlessSetWatchdog(60);
    HeadlessSetLocalTime(SYSTEMTIME{2008, 3, 3, 12, 9, 30, 0, 0});
    HeadlessSetIdleHook([this] { OnIdle(); });
    main = std::make_unique<CommandsMainWindow>();
    ASSERT_TRUE(main->CreateAndShow());
    HeadlessPump();
    // The key poller runs on the backend's clock once it sleeps in it: wait for that, so that
    // moving the clock moves the poller in every test.
    for (int i = 0; i < 1000 && HeadlessSleepingThreads() == 0; ++i) usleep(1000);
    ASSERT_EQ(HeadlessSleepingThreads(), 1);
    ASSERT_EQ(Calendar().GetMonth(), 3);
    ASSERT_EQ(Calendar().GetYear(), 2008);
    ASSERT_EQ(Calendar().GetSelectedDay(), 12);
  }
  void TearDown() override {
    main.reset();
    HeadlessStop();
    HeadlessSetWatchdog(0);
    unsetenv("PELMORA_STORE");
    unsetenv("PELMORA_HOME");
    unsetenv("POWER_SUPPLY_ROOT");
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  CCalendarCtrl& Calendar() { return *main->GetCalendar(); }

  // The screen point in the middle of `day`'s cell of the shown month.
  POINT DayPoint(int day) {
    const MonthGeometry g = Calendar().Geometry();
    const RECT cell = g.Cell(g.RowOf(day), g.ColumnOf(day));
    RECT place{};
    GetWindowRect(Calendar().GetHandle(), &place);
    return POINT{place.left + (cell.left + cell.right) / 2, place.top + (cell.top + cell.bottom) / 2};
  }
  void TapDay(int day) {
    const POINT p = DayPoint(day);
    HeadlessTap(p.x, p.y);
    HeadlessPump();
  }
  // Holds a finger on the day past the hold delay and lifts it once the menu is up, as a user
  // does; the script set before runs after the lift.
  void HoldDay(int day) {
    const POINT p = DayPoint(day);
    steps.insert(steps.begin() + static_cast<long>(nextStep), [p] { HeadlessPointerUp(p.x, p.y); });
    HeadlessPointerDown(p.x, p.y);
    HeadlessAdvance(400);
    HeadlessPump();
  }

  // Steps run one at a time whenever a dialog's loop waits; a step that does nothing lets the
  // clock run to the next timer (the slide's start).
  void Script(std::vector<std::function<void()>> next) {
    steps = std::move(next);
    nextStep = 0;
  }
  void OnIdle() {
    if (nextStep < steps.size()) {
      const std::function<void()> step = steps[nextStep++];
      step();
      return;
    }
    if (CWindow* form = ForegroundForm()) {
      ADD_FAILURE() << "a form still runs after the script's " << steps.size() << " steps: " << typeid(*form).name();
      EndDialog(form->GetHandle(), IDCANCEL);
    }
  }
  bool ScriptDone() const { return nextStep == steps.size(); }

  // A step that, once a filled menu is in front, notes its rows and chooses `value` with the
  // keys (Down to its row, then Return); nothing while no filled menu is in front.
  std::function<void()> Choose(int value) {
    return [this, value] {
      auto* menu = dynamic_cast<CMenuForm*>(ForegroundForm());
      if (!menu || menu->GetList().GetCount() == 0) {
        --nextStep;  // try again at the next wait
        HeadlessAdvance(10);
        return;
      }
      menus.push_back(ChoicesOf(*menu));
      const CListCtrl& list = menu->GetList();
      int row = 0;
      while (row < list.GetCount() && list.GetItemData(row) != value) ++row;
      ASSERT_LT(row, list.GetCount()) << "no row of value " << value;
      for (int i = 0; i < row; ++i) menu->OnKeyDown(VK_DOWN, 0);
      menu->OnKeyDown(VK_RETURN, 0);
    };
  }
  // A step that waits for a form of type Form to be in front, then runs `then` on it.
  template <class Form>
  std::function<void()> With(std::function<void(Form&)> then) {
    return [this, then] {
      auto* form = dynamic_cast<Form*>(ForegroundForm());
      if (!form) {
        --nextStep;
        HeadlessAdvance(10);
        return;
      }
      then(*form);
    };
  }

  TempDir dir;
  const fs::path root = dir.Root();
  std::unique_ptr<CommandsMainWindow> main;
  std::vector<std::function<void()>> steps;
  size_t nextStep = 0;
  std::vector<Choices> menus;
};

TEST(ContextMenuTable, SevenRowsInOrderDetailsOnlyWhereTheDateHoldsAnAppointment) {
  EXPECT_EQ(ChoicesOf(BuildContextMenu(CLanguage::Untranslated(), true)), (Choices{{"context.Today", 0},
                                                                                   {"context.NewAppointment", 1},
                                                                                   {"context.NewTask", 6},
                                                                                   {"context.Details", 2},
                                                                                   {"context.Cancel", 3},
                                                                                   {"context.Exit", 4},
                                                                                   {"context.About", 5}}));
  const ShippedLanguage english;
  EXPECT_EQ(ChoicesOf(BuildContextMenu(english, true)), kFullMenu);
  EXPECT_EQ(ChoicesOf(BuildContextMenu(english, false)), kMenuWithoutDetails);
}

TEST_F(MainCommandsTest, FixtureHoldsTheDaysTheTestsNeed) {
  // 14 March: a task, no appointment; 20 March: nothing; 12 March: both.
  EXPECT_FALSE(Calendar().HasAppointmentOn({2008, 3, 14}));
  EXPECT_TRUE(Calendar().HasTask({2008, 3, 14}));
  EXPECT_FALSE(Calendar().HasAppointmentOn({2008, 3, 20}));
  EXPECT_FALSE(Calendar().HasTask({2008, 3, 20}));
  EXPECT_TRUE(Calendar().HasAppointmentStarting({2008, 3, 12}));
  EXPECT_TRUE(Calendar().HasTask({2008, 3, 12}));
}

// An appointment is on every day it covers, not only on the day it starts: a tap opens the day
// view there and the menu offers Details. On 27 March the conference neither starts nor ends; the
// trip from February is not among the month's own (which the calendar's marks are drawn from),
// and still counts on 1 March.
TEST_F(MainCommandsTest, ADayAnAppointmentRunsIntoOpensTheDayViewAndOffersDetails) {
  std::ofstream(root / "store/calendar/trip.ics")
      << ics::Calendar(ics::Event("trip", "20080228T090000", "20080302T180000", "Trip"));
  std::ofstream(root / "store/calendar/conference.ics")
      << ics::Calendar(ics::Event("conference", "20080326T090000", "20080328T170000", "Conference"));
  Calendar().ReloadItems();
  for (int day : {27, 1}) {
    SCOPED_TRACE(day);
    ASSERT_FALSE(Calendar().HasAppointmentStarting({2008, 3, day}));
    ASSERT_FALSE(Calendar().HasTask({2008, 3, day}));
    ASSERT_TRUE(Calendar().HasAppointmentOn({2008, 3, day}));
    // The day view, or (the fault) the menu in its place, which is closed so the test goes on.
    int shownDay = 0;
    bool menuInstead = false;
    Script({[&] {
      CWindow* form = ForegroundForm();
      if (auto* view = dynamic_cast<CDayViewForm*>(form)) {
        shownDay = view->date.day;
        view->EndModal(IDCANCEL);
      } else if (auto* menu = dynamic_cast<CMenuForm*>(form)) {
        menuInstead = true;
        menu->EndModal(IDCANCEL);
      } else {
        --nextStep;
        HeadlessAdvance(10);
      }
    }});
    TapDay(day);
    EXPECT_TRUE(ScriptDone());
    EXPECT_FALSE(menuInstead);
    EXPECT_EQ(shownDay, day);
    menus.clear();
    Script({Choose(kCommandCancel)});
    HoldDay(day);
    EXPECT_TRUE(ScriptDone());
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], kFullMenu);
  }
}

TEST_F(MainCommandsTest, TapOnADayWithOnlyATaskOpensTheDayViewAndHoldShowsTheMenuWithoutDetails) {
  int shownDay = 0;
  Script({With<CDayViewForm>([&](CDayViewForm& view) {
    shownDay = view.date.day;
    EXPECT_EQ(view.date.month, 3);
    EXPECT_EQ(view.date.year, 2008);
    view.EndModal(IDCANCEL);
  })});
  TapDay(14);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(shownDay, 14);
  EXPECT_TRUE(menus.empty());

  Script({Choose(kCommandCancel)});
  HoldDay(14);
  EXPECT_TRUE(ScriptDone());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], kMenuWithoutDetails);
  EXPECT_EQ(Calendar().GetSelectedDay(), 14);
}

TEST_F(MainCommandsTest, TapOnAnEmptyDayShowsTheMenuAndHoldOnABusyDayOffersDetails) {
  Script({Choose(kCommandCancel)});
  TapDay(20);
  EXPECT_TRUE(ScriptDone());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], kMenuWithoutDetails);

  // Details opens the day view of the held day; Return opens the same menu.
  int shownDay = 0;
  Script({Choose(kCommandDetails), With<CDayViewForm>([&](CDayViewForm& view) {
            shownDay = view.date.day;
            view.EndModal(IDCANCEL);
          })});
  HoldDay(12);
  EXPECT_TRUE(ScriptDone());
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[1], kFullMenu);
  EXPECT_EQ(shownDay, 12);

  Script({Choose(kCommandCancel)});
  SendMessageW(main->GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
  HeadlessPump();
  ASSERT_EQ(menus.size(), 3u);
  EXPECT_EQ(menus[2], kFullMenu);
}

// Another program adds an item to the day while the form runs: it shows on the calendar only
// when the month was reloaded.
TEST_F(MainCommandsTest, NewItemFormsReloadTheMonthOnlyWhenTheyStored) {
  struct Case {
    const char* what;
    int32_t command;
    CommandsMainWindow::NewItemKind kind;
    INT_PTR result;
    int day;
  };
  const Case cases[] = {
      {"appointment cancelled", kCommandNewAppointment, CommandsMainWindow::NewItemKind::appointment, IDCANCEL, 20},
      {"appointment saved", kCommandNewAppointment, CommandsMainWindow::NewItemKind::appointment, IDOK, 21},
      {"task cancelled", kCommandNewTask, CommandsMainWindow::NewItemKind::task, IDCANCEL, 24},
      {"task saved", kCommandNewTask, CommandsMainWindow::NewItemKind::task, IDOK, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool appointment = c.kind == CommandsMainWindow::NewItemKind::appointment;
    const std::string date = "200803" + std::to_string(c.day);
    main->newItemForm = [&](CommandsMainWindow::NewItemKind) {
      WriteItem(root / "store" / (appointment ? "calendar" : "tasks"), "added-" + date,
                appointment ? "VEVENT" : "VTODO", date);
      return c.result;
    };
    main->opened.clear();
    Script({Choose(c.command)});
    HoldDay(c.day);
    EXPECT_TRUE(ScriptDone());
    ASSERT_EQ(main->opened.size(), 1u);
    EXPECT_EQ(main->opened[0].kind, c.kind);
    EXPECT_EQ(main->opened[0].day, c.day);
    EXPECT_EQ(main->opened[0].month, 3);
    EXPECT_EQ(main->opened[0].year, 2008);
    const bool shown =
        appointment ? Calendar().HasAppointmentStarting({2008, 3, c.day}) : Calendar().HasTask({2008, 3, c.day});
    EXPECT_EQ(shown, c.result == IDOK);
  }
}

// The same with the real forms: a subject typed and Ok stores the item and the month shows it;
// Cancel stores nothing and the month stays as it was, although another program wrote meanwhile.
TEST_F(MainCommandsTest, TheRealFormsStoreOnOkAndCancelLeavesTheMonth) {
  main->newItemForm = nullptr;
  auto tapCentre = [](HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    HeadlessTap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  // Steps that wait for the form of type Form to fill its rows, then save it with `subject`
  // (or cancel it when there is none).
  auto fill = [&]<class Form>(Form*, const char16_t* subject) {
    std::vector<std::function<void()>> more{With<Form>([this](Form& form) {
      if (form.GetList().GetCount() == 0) {  // still sliding in
        --nextStep;
        HeadlessAdvance(10);
      }
    })};
    if (!subject) {
      more.push_back(With<Form>([&](Form& form) { tapCentre(form.GetCancelButton()); }));
      return more;
    }
    more.push_back(With<Form>([](Form& form) {
      RECT list{};
      GetWindowRect(form.GetList().GetHandle(), &list);
      HeadlessTap((list.left + list.right) / 2, list.top + form.GetList().GetRowHeight() / 2);  // the subject row
    }));
    more.push_back(With<CTextInputForm>([](CTextInputForm&) { HeadlessAdvance(500); }));  // its slide
    more.push_back(With<CTextInputForm>([subject](CTextInputForm&) { HeadlessType(subject); }));
    more.push_back(With<CTextInputForm>([](CTextInputForm& text) { text.OnKeyDown(VK_RETURN, 0); }));
    more.push_back(With<Form>([&](Form& form) {
      HeadlessAdvance(CRecordForm::kTapThrottleMs + 1);
      tapCentre(form.GetOkButton());
    }));
    return more;
  };
  auto script = [&](int32_t command, std::vector<std::function<void()>> formSteps) {
    std::vector<std::function<void()>> all{Choose(command)};
    all.insert(all.end(), formSteps.begin(), formSteps.end());
    Script(std::move(all));
  };

  script(kCommandNewAppointment, fill(static_cast<CAppointmentForm*>(nullptr), u"Lunch with Anna"));
  HoldDay(20);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(Calendar().HasAppointmentStarting({2008, 3, 20}));

  script(kCommandNewTask, fill(static_cast<CTaskForm*>(nullptr), u"Buy tickets"));
  HoldDay(21);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(Calendar().HasTask({2008, 3, 21}));

  std::vector<std::function<void()>> cancel = fill(static_cast<CAppointmentForm*>(nullptr), nullptr);
  cancel.insert(cancel.begin() + 1, [this] { WriteItem(root / "store/calendar", "meanwhile", "VEVENT", "20080324"); });
  script(kCommandNewAppointment, cancel);
  HoldDay(24);
  EXPECT_TRUE(ScriptDone());
  EXPECT_FALSE(Calendar().HasAppointmentStarting({2008, 3, 24}));

  // What the store holds: the two new items with their subjects, on their days.
  CPimSession session;
  AppointmentList appointments;
  TaskList tasks;
  session.QueryAppointments({2008, 3, 20}, {2008, 3, 21}, appointments, RecordText::withSubjects);
  session.QueryTasks({2008, 3, 20}, {2008, 3, 21}, tasks, RecordText::withSubjects);
  ASSERT_EQ(appointments.GetCount(), 1);
  EXPECT_EQ(Utf8(appointments[0].subject), "Lunch with Anna");
  EXPECT_EQ(appointments[0].start.wDay, 20);
  ASSERT_EQ(tasks.GetCount(), 1);
  EXPECT_EQ(Utf8(tasks[0].subject), "Buy tickets");
  EXPECT_EQ(tasks[0].start.wDay, 21);
}

// The day view may change the store whatever it ends with, so the month is reloaded after it.
TEST_F(MainCommandsTest, TheDayViewIsFollowedByAReloadWhateverItsResult) {
  Script({With<CDayViewForm>([&](CDayViewForm& view) {
    WriteItem(root / "store/calendar", "added-meanwhile", "VEVENT", "20080314");
    view.EndModal(IDCANCEL);
  })});
  TapDay(14);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(Calendar().HasAppointmentStarting({2008, 3, 14}));
}

// With the store followed (as the running program does after its first frame), another
// program's write shows in the open day view without closing it.
TEST_F(MainCommandsTest, TheOpenDayViewFollowsOtherProgramsWrites) {
  main->FollowStore();
  auto listHas = [](const CDayViewForm& view, const std::string& part) {
    CListItem item;
    for (int i = 0; view.GetList().GetItem(i, item); ++i) {
      if (Utf8(item.texts[0]).find(part) != std::string::npos) return true;
    }
    return false;
  };
  bool before = true, after = false;
  int tries = 0;
  Script({With<CDayViewForm>([&](CDayViewForm& view) {
            if (view.GetList().GetCount() == 0) {  // still sliding in
              --nextStep;
              HeadlessAdvance(10);
              return;
            }
            before = listHas(view, "added-by-another");
            WriteItem(root / "store/calendar", "added-by-another", "VEVENT", "20080314");
          }),
          With<CDayViewForm>([&](CDayViewForm& view) {
            after = listHas(view, "added-by-another");
            if (!after && ++tries < 500) {  // the change feed is read on its own thread
              --nextStep;
              usleep(5000);
              HeadlessAdvance(10);
              return;
            }
            view.EndModal(IDCANCEL);
          })});
  TapDay(14);
  EXPECT_TRUE(ScriptDone());
  EXPECT_FALSE(before);
  EXPECT_TRUE(after) << "not refilled after " << tries << " tries";
}

TEST_F(MainCommandsTest, LeavingTheMenuWithoutChoosingDoesNothing) {
  // The menu ends from outside, as a dialog closed by the window system would.
  Script({Choose(kCommandCancel)});
  steps[0] = [this, choose = steps[0]] {
    auto* menu = dynamic_cast<CMenuForm*>(ForegroundForm());
    if (menu && menu->GetList().GetCount() > 0) {
      menu->EndModal(IDCANCEL);
    } else {
      choose();  // waits as Choose does
    }
  };
  TapDay(20);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(main->opened.empty());
  EXPECT_FALSE(HeadlessQuitPending());
  EXPECT_TRUE(keyPollRunning);
  EXPECT_EQ(Calendar().GetSelectedDay(), 20);
  EXPECT_EQ(Calendar().GetMonth(), 3);

  // Cancel, the menu's own row, does nothing either.
  Script({Choose(kCommandCancel)});
  TapDay(20);
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(main->opened.empty());
  EXPECT_FALSE(HeadlessQuitPending());
  EXPECT_EQ(Calendar().GetSelectedDay(), 20);
}

TEST_F(MainCommandsTest, TodaySelectsTodayAndAboutRunsTheAboutBox) {
  // A month away first: Today comes back to 12 March.
  Calendar().SetDate({2008, 3, 31});
  Script({Choose(kCommandToday)});
  SendMessageW(main->GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_EQ(Calendar().GetMonth(), 4);
  SendMessageW(main->GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
  HeadlessPump();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(Calendar().GetYear(), 2008);
  EXPECT_EQ(Calendar().GetMonth(), 3);
  EXPECT_EQ(Calendar().GetSelectedDay(), 12);

  bool aboutShown = false;
  Script({Choose(kCommandAbout), With<CAboutBox>([&](CAboutBox& about) {
            aboutShown = true;
            about.EndModal(IDOK);
          })});
  SendMessageW(main->GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
  HeadlessPump();
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(aboutShown);
  EXPECT_FALSE(HeadlessQuitPending());
}

// Return pressed on the main window opens the menu; the key poller, which carries keys to the
// form in front, still finds it held there (the person has not let go yet): it must not choose
// in the menu too. Released and pressed again, it does.
TEST_F(MainCommandsTest, TheReturnThatOpensTheMenuDoesNotAlsoChooseInIt) {
  Calendar().SetDate({2008, 3, 20});
  HeadlessPump();
  bool stillOpen = false;
  Script({[] { HeadlessAdvance(400); },  // held over several polls
          [&] {
            auto* menu = dynamic_cast<CMenuForm*>(ForegroundForm());
            stillOpen = menu && menu->GetChosenValue() == CMenuForm::kNothingChosen;
            HeadlessKeyUp(VK_RETURN);
            HeadlessAdvance(200);
          },
          [] { HeadlessKeyPress(VK_RETURN); }, [] { HeadlessAdvance(200); }});
  HeadlessKeyDown(VK_RETURN);
  HeadlessPump();
  EXPECT_TRUE(ScriptDone());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(ForegroundForm(), nullptr);
  EXPECT_EQ(Calendar().GetSelectedDay(), 12);  // the second press chose Today
}

// A new appointment chosen with the keys opens with its first row selected, for the keys to go
// on with; chosen by touch it opens with none, as before.
TEST_F(MainCommandsTest, AFormOpenedFromTheKeyboardStartsWithItsFirstRowSelected) {
  main->newItemForm = nullptr;
  Calendar().SetDate({2008, 3, 20});
  HeadlessPump();
  int selected = -2;
  auto noteSelection = With<CAppointmentForm>([&](CAppointmentForm& form) {
    if (form.GetList().GetCount() == 0) {  // still sliding in
      --nextStep;
      HeadlessAdvance(10);
      return;
    }
    selected = form.GetList().GetSelection();
    HeadlessKeyPress(VK_ESCAPE);
  });
  Script({[] { HeadlessAdvance(400); },  // the menu's slide
          [] {
            HeadlessKeyPress(VK_DOWN);  // New appointment
            HeadlessAdvance(200);
          },
          [] {
            HeadlessKeyPress(VK_RETURN);
            HeadlessAdvance(200);
          },
          noteSelection});
  HeadlessKeyPress(VK_RETURN);
  HeadlessPump();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(ForegroundForm(), nullptr);

  selected = -2;
  auto tapNewAppointment = [this] {
    auto* menu = dynamic_cast<CMenuForm*>(ForegroundForm());
    if (!menu || menu->GetList().GetCount() == 0) {
      --nextStep;
      HeadlessAdvance(10);
      return;
    }
    HeadlessAdvance(400);  // on its line
    RECT list{};
    GetWindowRect(menu->GetList().GetHandle(), &list);
    HeadlessTap((list.left + list.right) / 2, list.top + menu->GetList().GetRowHeight() * 3 / 2);
  };
  Script({tapNewAppointment, noteSelection});
  HoldDay(21);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(selected, -1);
}

TEST_F(MainCommandsTest, ExitEndsTheLoopAndTheDestructorStopsTheKeyPoller) {
  Script({Choose(kCommandExit)});
  TapDay(20);
  EXPECT_TRUE(ScriptDone());
  int code = -1;
  EXPECT_TRUE(HeadlessQuitPending(&code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(keyPollRunning);
  // The loop a user's run ends in: GetMessageW gives 0 at once.
  MSG msg{};
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);

  // The poller still sleeps on the backend's clock (nothing moved it since); the destructor
  // returns only once it has ended.
  ASSERT_EQ(HeadlessSleepingThreads(), 1);
  main.reset();
  EXPECT_EQ(HeadlessSleepingThreads(), 0);
}

TEST_F(MainCommandsTest, ArrowKeysMoveTheSelectedDayAcrossMonths) {
  struct Case {
    int startDay, startMonth;
    WPARAM key;
    int day, month, year;
  };
  const Case cases[] = {
      {31, 3, VK_RIGHT, 1, 4, 2008}, {1, 3, VK_LEFT, 29, 2, 2008}, {12, 3, VK_RIGHT, 13, 3, 2008},
      {12, 3, VK_LEFT, 11, 3, 2008}, {12, 3, VK_UP, 5, 3, 2008},   {12, 3, VK_DOWN, 19, 3, 2008},
      {3, 3, VK_UP, 25, 2, 2008},    {28, 3, VK_DOWN, 4, 4, 2008}, {31, 12, VK_RIGHT, 1, 1, 2009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startDay << "/" << c.startMonth << " key " << c.key);
    Calendar().SetDate({2008, c.startMonth, c.startDay});
    HeadlessPump();
    SendMessageW(main->GetHandle(), WM_KEYDOWN, c.key, 0);
    HeadlessPump();
    EXPECT_EQ(Calendar().GetSelectedDay(), c.day);
    EXPECT_EQ(Calendar().GetMonth(), c.month);
    EXPECT_EQ(Calendar().GetYear(), c.year);
  }
  // The screen follows: 1 April's cell carries the selection colour, 2 April's does not
  // (bottom-left corners, away from the item marks).
  Calendar().SetDate({2008, 3, 31});
  HeadlessPump();
  SendMessageW(main->GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
  HeadlessPump();
  COLORREF colors[CCalendarCtrl::kColorCount];
  Calendar().GetColors(colors);
  const COLORREF selected = colors[CCalendarCtrl::kColorSelectedBg];
  auto cornerOf = [&](int day) {
    const MonthGeometry g = Calendar().Geometry();
    const RECT cell = g.Cell(g.RowOf(day), g.ColumnOf(day));
    return HeadlessScreenPixel(cell.left + 3, cell.bottom - 3);
  };
  EXPECT_EQ(cornerOf(1), selected);
  EXPECT_NE(cornerOf(2), selected);
}

// Notifications of other windows, and other codes of the calendar, do nothing.
TEST_F(MainCommandsTest, OnlyTheCalendarsTapAndHoldCount) {
  NMHDR stranger{main->GetHandle(), 0, 0x8195};
  SendMessageW(main->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&stranger));
  NMHDR otherCode{Calendar().GetHandle(), 0, 0x8194};
  SendMessageW(main->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&otherCode));
  HeadlessPump();
  EXPECT_TRUE(menus.empty());
  EXPECT_EQ(ForegroundForm(), nullptr);

  Script({Choose(kCommandCancel)});
  NMHDR hold{Calendar().GetHandle(), 0, 0x8195};
  SendMessageW(main->GetHandle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&hold));
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(menus.size(), 1u);
}

// While the store is read behind the first frame (the read-ahead's build held here), the new-item
// commands say so in a message box and open no form: the form would wait for the store's lock
// with the window frozen. Once the read ends they open their forms again.
TEST_F(MainCommandsTest, WhileTheStoreIsReadTheNewItemCommandsSaySoAndOpenNothing) {
  main.reset();  // the fixture's window read the store itself
  ResetStoreCacheForTesting();
  std::promise<void> held;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  CStartupReadAhead readAhead;
  // Destroyed in this order: the window, the held build let go, the read-ahead.
  struct Ending {
    std::unique_ptr<CommandsMainWindow>& window;
    std::promise<void>& release;
    ~Ending() {
      window.reset();
      try {
        release.set_value();
      } catch (const std::future_error&) {
      }
    }
  } ending{main, release};
  readAhead.SetBuildBehindFilesForTesting(1);
  readAhead.SetBuildHoldForTesting([&] {
    held.set_value();
    released.wait();
  });
  readAhead.Start(2008, 3);
  main = std::make_unique<CommandsMainWindow>();
  main->SetReadAhead(&readAhead);
  ASSERT_TRUE(main->CreateAndShow());
  HeadlessPump();
  ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_TRUE(main->IsReadingStore());

  // A step that waits for the message box (in front, and no form) and closes it.
  int boxes = 0;
  const auto closeBox = [&] {
    HWND front = GetForegroundWindow();
    if (!front || front == main->GetHandle() || ForegroundForm()) {
      --nextStep;
      HeadlessAdvance(10);
      return;
    }
    ++boxes;
    HeadlessKeyPress(VK_ESCAPE);
  };
  // The platform's message box also writes its caption and text on stderr.
  testing::internal::CaptureStderr();
  for (const int32_t command : {kCommandNewAppointment, kCommandNewTask}) {
    SCOPED_TRACE(command);
    Script({Choose(command), closeBox});
    HoldDay(20);
    EXPECT_TRUE(ScriptDone());
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(main->opened.empty());
  EXPECT_EQ(boxes, 2);
  const std::string busy = "Pelmora: " + Utf8(main->GetFormContext().Translate("notice.StoreBusy")) + "\n";
  EXPECT_EQ(said, busy + busy);

  release.set_value();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (main->IsReadingStore() && std::chrono::steady_clock::now() < deadline) {
    HeadlessPump();
    usleep(1000);
  }
  ASSERT_FALSE(main->IsReadingStore());
  Script({Choose(kCommandNewAppointment)});
  HoldDay(20);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(main->opened.size(), 1u);
}

}  // namespace
