// Reference pictures of the appointment and task forms with a record filled in through the
// forms themselves, in English, in the shipped dark (default) and light skins, at 240 x 320 and
// 480 x 800; and in French, Russian and Japanese (their dates too) at 240 x 320.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Settings.h"
#include "base/Language.h"
#include "forms/AppointmentForm.h"
#include "forms/TaskForm.h"
#include "platform/wm/Headless.h"
#include "tests/calendar/CalendarHarness.h"
#include "tests/forms/RecordFormDriver.h"
#include "tests/support/Golden.h"
#include "tests/support/ScriptFonts.h"
#include "tests/support/ShippedLanguage.h"
#include "tests/support/UiHarness.h"

namespace {

using namespace record_forms_test;
using pelmora::test::UiHarness;

struct FormPicture {
  const char* name;
  const char* skin;
  int width, height;
  const char* language = "en";
  const char* locale = "en_GB.UTF-8";
  bool English() const { return std::string(language) == "en"; }
};

void PrintTo(const FormPicture& c, std::ostream* out) { *out << c.name; }

const FormPicture kPictures[] = {
    {"dark_240x320", "skin.pelmorablack.ini", 240, 320},
    {"light_240x320", "skin.pelmoralight.ini", 240, 320},
    {"dark_480x800", "skin.pelmorablack.ini", 480, 800},
    {"light_480x800", "skin.pelmoralight.ini", 480, 800},
    {"dark_fr_240x320", "skin.pelmorablack.ini", 240, 320, "fr", "fr_FR.UTF-8"},
    {"dark_ru_240x320", "skin.pelmorablack.ini", 240, 320, "ru", "ru_RU.UTF-8"},
    {"dark_ja_240x320", "skin.pelmorablack.ini", 240, 320, "ja", "ja_JP.UTF-8"},
    {"dark_720x1440", "skin.pelmorablack.ini", 720, 1440},
};

// Japanese needs its CJK face; Latin and Cyrillic are drawn from the same faces as before.
const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new pelmora::test::ScriptFontsEnvironment);

class RecordFormPicture : public ::testing::TestWithParam<FormPicture> {
 protected:
  void SetUp() override {
    if (std::string(GetParam().language) == "ja" && !pelmora::test::ScriptFontInstalled(pelmora::test::kCjkFont))
      GTEST_SKIP() << pelmora::test::MissingFont(pelmora::test::kCjkFont, "fonts-wqy-microhei");
  }

  // After the harness, which starts from the built-in settings.
  void UseSkin() {
    const std::string resources = std::string(PELMORA_TEST_SOURCE_DIR) + "/resources/";
    SkinSettings skin;
    ASSERT_TRUE(ReadSkin(resources, GetParam().skin, skin));
    SkinIntoFormContext(skin, pelmora::test::HarnessFormContext());
    std::copy(skin.calendar.colors, skin.calendar.colors + kCalendarColorCount,
              pelmora::test::HarnessFormContext().calendarColors);
  }

  // Runs `steps` on `form`, then compares the screen with forms/<prefix>_<name>.
  void Compare(UiHarness& ui, CRecordForm& form, Steps steps, const std::string& prefix) {
    std::vector<uint32_t> screen;
    RECT list{};
    steps.push_back([&] {
      list = RectOf(form.GetList().GetHandle());
      HeadlessPump();
      screen = ui.Screen();
      TapCentre(form.GetCancelButton());
    });
    EXPECT_EQ(ui.RunModal(form, steps), IDCANCEL);
    const FormPicture& c = GetParam();
    ASSERT_EQ(screen.size(), static_cast<size_t>(c.width) * c.height);
    // The skin is the one asked for: its header and row colours where the form puts them.
    auto at = [&](int x, int y) {
      const uint32_t p = screen[static_cast<size_t>(y) * c.width + x];
      return static_cast<COLORREF>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF));
    };
    const AddModifyFormColors& colors = pelmora::test::HarnessFormContext().skin.addModifyForm;
    EXPECT_EQ(at(c.width - 4, 2), colors.colorHeaderBg);
    // The first two rows in their colours, at the edge where no text reaches; a list scrolled to
    // its last row (the appointment form at 240 x 320) has its scroll strip there instead.
    if (form.GetList().GetFirstVisible() == 0) {
      EXPECT_EQ(at(c.width - 4, list.top + form.GetList().GetRowHeight() / 2), colors.colorBg);
      EXPECT_EQ(at(c.width - 4, list.top + form.GetList().GetRowHeight() * 3 / 2), colors.colorBg2);
    }
    // Text is drawn by FreeType: a few grey levels on glyph edges.
    EXPECT_TRUE(pelmora::test::MatchesGolden("forms/" + prefix + "_" + c.name, screen.data(), c.width, c.height,
                                             c.width, {.maxChannelDiff = 64, .maxDifferingPixels = 200}));
  }
};

TEST_P(RecordFormPicture, AppointmentForm) {
  calendar_test::TempStore store;
  const ShippedLanguage words(GetParam().language);
  UiHarness ui(
      {.width = GetParam().width, .height = GetParam().height, .locale = GetParam().locale, .language = &words});
  UseSkin();
  CAppointmentForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, 0, u"Dentist, Dr. Wei\u00DF"));
  Append(steps, EnterSubject(ui, form, 1, u"Hauptstra\u00DFe 5"));  // the location
  steps.push_back([&] { TapRow(form, 5); });  // end: 11:30, an hour past the new one's
  Append(steps, ChooseDate(ui, {}));
  Append(steps, ChooseTime(ui, +1));
  steps.push_back([&] { TapRow(form, 6); });  // reminder: an hour before
  Append(steps, ChooseMenuRow(ui, kHourBeforeRow));
  steps.push_back([&] { TapRow(form, 7); });  // weekly, and the row stays selected
  steps.push_back([&] {
    if (!GetParam().English()) return;
    EXPECT_EQ(RowTexts(form), (std::vector<std::string>{"Dentist, Dr. Wei\u00DF", "Location: Hauptstra\u00DFe 5", "Notes", "All-day event", "12/03/2008 09:30",
                                                        "12/03/2008 11:30", "1 hour before", "Weekly"}));
  });
  Compare(ui, form, steps, "appointment");
  EXPECT_TRUE(FilesIn(store.root / "calendar").empty());
}

TEST_P(RecordFormPicture, TaskForm) {
  calendar_test::TempStore store;
  const ShippedLanguage words(GetParam().language);
  UiHarness ui(
      {.width = GetParam().width, .height = GetParam().height, .locale = GetParam().locale, .language = &words});
  UseSkin();
  CTaskForm form{pelmora::test::HarnessFormContext()};
  form.SetDate({2008, 3, 12});
  Steps steps = {[] {}};
  Append(steps, EnterSubject(ui, form, 0, u"Renew passport"));
  Append(steps, EnterNotes(form, 1, u"Old one"));
  steps.push_back([&] { TapRow(form, 2); });  // complete
  steps.push_back([] { HeadlessAdvance(CRecordForm::kTapThrottleMs + 1); });
  steps.push_back([&] { TapRow(form, 3); });  // due a week later, and the row stays selected
  Append(steps, ChooseDate(ui, {VK_DOWN}));
  steps.push_back([&] {
    if (!GetParam().English()) return;
    EXPECT_EQ(RowTexts(form), (std::vector<std::string>{"Renew passport", "Notes: Old one", "Completed", "19/03/2008"}));
  });
  Compare(ui, form, steps, "task");
  EXPECT_TRUE(FilesIn(store.root / "tasks").empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordFormPicture, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
