// The settings files in resources/ as the program reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "base/IniFile.h"
#include "base/Language.h"
#include "platform/win32.h"
#include "tests/support/UiHarness.h"

namespace {

// The slash at the end lets callers append a file name directly. An unset variable gives an empty
// string, which the tests that check it turn into a plain message.
std::string ResourceDir() {
  const char* source = std::getenv("PELMORA_SOURCE_DIR");
  return source ? std::string(source) + "/resources/" : std::string();
}

// Binary mode keeps the byte-order mark and each CR LF as they stand in the file. A file that
// can't be opened gives an empty string, which LanguageLines reports through its size check.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every key the program translates.
const char* const kLanguageKeys[] = {
    "context.Today",
    "context.NewAppointment",
    "context.NewTask",
    "context.Details",
    "context.Cancel",
    "context.Exit",
    "context.About",
    "notice.ReadingStore",
    "notice.PreparingStore",
    "notice.StoreBusy",
    "dayview.Appointments",
    "dayview.Tasks",
    "dayview.Allday",
    "dayview.Weekly",
    "dayview.Monthly",
    "dayview.Yearly",
    "dayview.ToggleState",
    "dayview.Delete",
    "dayview.Continued",
    "addmodify.AlldayEvent",
    "addmodify.Once",
    "addmodify.Weekly",
    "addmodify.Monthly",
    "addmodify.Yearly",
    "addmodify.Complete",
    "Minute",
    "Minutes",
    "Hour",
    "Hours",
    "Day",
    "Days",
    "Week",
    "Weeks",
    "Change",
    "Unset",
    "Ok",
    "OK",
    "Cancel",
    "import.Question",
    "import.CancelQuestion",
    "import.Item",
    "import.Items",
    "import.Nothing",
    "import.TooLarge",
    "import.Unreadable",
    "import.NotCalendar",
    "import.NoCalendar",
    "import.NoStore",
    "about.LastSync",
    "about.NeverSynced",
    "about.SyncFailed",
    "about.Version",
    "dayview.Daily",
    "dayview.MonthlyNth",
    "dayview.YearlyNth",
    "addmodify.Daily",
    "addmodify.MonthlyNth",
    "addmodify.YearlyNth",
    "addmodify.Before",
    "remind.Missed",
    "remind.When",
    "remind.Open",
    "remind.Snooze",
    "addmodify.Calendar",
    "dayview.ReadOnly",
    "error.NotSaved",
    "error.ReadOnly",
    "error.NoPermission",
    "error.DiskFull",
    "error.FolderMissing",
    "error.OutsideStore",
    "error.Changed",
    "error.Other",
    "error.StoreUnusable",
    "dayview.Edit",
    "dayview.ThisOccurrence",
    "dayview.AllOccurrences",
    "dayview.ThisAndLater",
    "dayview.Undo",
    "addmodify.EditAppointment",
    "addmodify.EditTask",
    "addmodify.Location",
    "addmodify.Notes",
    "addmodify.Custom",
    "addmodify.AtStart",
    "addmodify.NoReminder",
    "addmodify.OtherReminder",
};

// The file's own lines as key -> value, checking the format on the way.
std::map<std::u16string, std::u16string> LanguageLines(const std::string& bytes, const std::string& name) {
  // The checks here are EXPECT and not ASSERT, because ASSERT returns without a value and this
  // function must return the map. Each step below therefore has to cope with input that has
  // already failed a check.
  std::map<std::u16string, std::u16string> lines;
  EXPECT_GE(bytes.size(), 2u) << name;
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << name << ": byte-order mark";
  // An odd count means half a UTF-16 unit at the end; the loop below would drop that byte without
  // a word.
  EXPECT_EQ(bytes.size() % 2, 0u) << name;
  std::u16string text;
  // Starts past the two bytes of the mark and joins each pair low byte first, so E4 00 becomes
  // 0x00E4. The casts to unsigned char matter where char is signed: E4 would otherwise extend to
  // FFFFFFE4 and spoil the high byte.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  size_t start = 0;
  while (start < text.size()) {
    const size_t cr = text.find(u'\r', start);
    EXPECT_NE(cr, std::u16string::npos) << name << ": last line without CR LF";
    // Without this break, npos + 2 would wrap round to 1 and the scan would begin again near the
    // top of the text.
    if (cr == std::u16string::npos) break;
    EXPECT_EQ(cr + 1 < text.size() ? text[cr + 1] : 0, u'\n') << name << ": CR without LF";
    const std::u16string line = text.substr(start, cr - start);
    // Lines are cut at CR, so an LF left inside one means that some line ended in LF alone.
    EXPECT_EQ(line.find(u'\n'), std::u16string::npos) << name << ": bare LF";
    const size_t equals = line.find(u'=');
    // A line without an equals sign, an empty one included, fails here but does no harm after:
    // npos + 1 wraps to 0, so the whole line becomes both key and value.
    EXPECT_NE(equals, std::u16string::npos) << name;
    std::u16string value;
    for (size_t i = equals + 1; i < line.size(); ++i) {
      // The two characters backslash and n become one newline, so a\nb shrinks from four
      // characters to three. Any other backslash stays, also one at the end of the line. The
      // result is compared with what CLanguage returns, so both must unescape alike.
      if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u'n') {
        value += u'\n';
        ++i;
      } else {
        value += line[i];
      }
    }
    // emplace keeps the first value of a repeated key and returns false in second, which is how a
    // duplicate is noticed.
    EXPECT_TRUE(lines.emplace(line.substr(0, equals), value).second) << name << ": key twice";
    // Steps over CR and LF. After a proper last line, start equals the size of the text and the
    // loop ends.
    start = cr + 2;
  }
  return lines;
}

// The generated language files the tree ships: one for each source in resources/lang/.
std::vector<std::string> ShippedLanguageFiles() {
  std::vector<std::string> names;
  // A source such as en.txt in lang/ stands for the generated lang.en.txt one level up, so a
  // source whose generated file is missing fails when the tests load it.
  for (const auto& entry : std::filesystem::directory_iterator(ResourceDir() + "lang"))
    names.push_back("lang." + entry.path().filename().string());
  // Directory order is unspecified; sorting keeps the order of checks and messages the same on
  // each machine.
  std::sort(names.begin(), names.end());
  return names;
}

// Counts "%s" only, going on two characters after each hit, so "%s, %s" gives 2 and a text without
// one gives 0.
size_t Placeholders(const std::u16string& text) {
  size_t count = 0;
  for (size_t at = text.find(u"%s"); at != std::u16string::npos; at = text.find(u"%s", at + 2)) ++count;
  return count;
}

bool IsPluralForm(const std::string& key) {
  for (const char* suffix : {".Few", ".Many"}) {
    const size_t n = std::strlen(suffix);
    // The length test keeps the subtraction from wrapping below zero, and being strict it rejects
    // a key that is nothing but the suffix. "Hours.Few" passes, "Hours" does not.
    if (key.size() > n && key.compare(key.size() - n, n, suffix) == 0) return true;
  }
  return false;
}

// Works in two stages: the English file is held against kLanguageKeys, then each shipped file
// against the English one, both as raw lines and through CLanguage. A new key therefore has to go
// into the list and into every language file.
TEST(ShippedFiles, LanguageFilesTranslateEveryKeyFromItsOwnLine) {
  const std::string dir = ResourceDir();
  ASSERT_FALSE(dir.empty()) << "PELMORA_SOURCE_DIR is not set";
  const std::vector<std::string> names = ShippedLanguageFiles();
  // A lower bound, so that a nearly empty directory can't pass by leaving the loop below little to
  // check.
  ASSERT_GE(names.size(), 16u);
  const std::map<std::u16string, std::u16string> english = LanguageLines(ReadBytes(dir + "lang.en.txt"), "en");
  // The English file holds the program's keys and their plural forms, and no other.
  std::map<std::u16string, std::u16string> unused = english;
  for (const char* key : kLanguageKeys) {
    const std::u16string wideKey(CWideString(key).GetText());
    // erase returns how many entries went, so 0 means the file lacks the key. A key listed twice
    // in kLanguageKeys also fails here, since the second erase finds nothing.
    EXPECT_EQ(unused.erase(wideKey), 1u) << "lang.en.txt lacks " << key;
    // Plural forms are optional at this point, so the result of erase is ignored; removing them
    // keeps them out of the leftovers counted below.
    unused.erase(wideKey + u".Few");
    unused.erase(wideKey + u".Many");
  }
  EXPECT_TRUE(unused.empty()) << "lang.en.txt has " << unused.size() << " keys the program does not use";

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string path = dir + name;
    const std::map<std::u16string, std::u16string> lines = LanguageLines(ReadBytes(path), name);
    CLanguage table;
    ASSERT_EQ(table.Load(CWideString(path.c_str()).GetText()), 1) << path;
    for (const auto& [wideKey, englishText] : english) {
      // Narrowing one unit at a time is right only for ASCII, which the program's keys are.
      const std::string key(wideKey.begin(), wideKey.end());
      const auto line = lines.find(wideKey);
      // ASSERT, because line is dereferenced in the checks that follow.
      ASSERT_NE(line, lines.end()) << name << " lacks " << key;
      EXPECT_FALSE(line->second.empty()) << key;
      // The lookup must land on the key's own line, not on a longer key ending in it.
      EXPECT_EQ(std::u16string(table.Translate(key.c_str()).GetText()), line->second) << key;
      // A dotted key equal to its text was left untranslated. Undotted keys such as "Minutes" may
      // rightly be their own text in English, and "Hours.Few" has a dot only through its suffix,
      // so both are let off.
      if (wideKey.find(u'.') != std::u16string::npos && !IsPluralForm(key)) {
        EXPECT_NE(line->second, wideKey) << key;
      }
      // A text puts in what the English one does.
      EXPECT_EQ(Placeholders(line->second), Placeholders(englishText)) << key;
    }
    // The loop above found each English key in this file; this one looks the other way, so
    // together they demand the same set of keys.
    for (const auto& entry : lines)
      EXPECT_TRUE(english.count(entry.first))
          << "a key the English file lacks: " << std::string(entry.first.begin(), entry.first.end());
  }
}

// Where a text stands at 240 x 320, in the font the program gives that place (Tahoma, which the
// test fonts resolve to DejaVu Sans as the shipped fonts.conf does), and the width it has there.
struct TextPlace {
  const char* what;
  // Passed on as a positive lfHeight, which GDI takes as the height of the character cell, not of
  // the letters alone.
  int fontHeight;
  int weight;
  // The widest a text may be in pixels, the limit itself included. The sums in the table come to
  // 150 for the menu, 197 for a form row, 153 for a check row, 108 for a button and 223 for the
  // day view.
  int width;
  std::vector<const char*> keys;
};

// MenuForm: 160 wide (a third less than the screen), a 1-pixel frame, text from x 6 to 2 pixels
// short of the edge, bold 18. RecordForm: a 26-pixel icon column, 9 for the scroll strip, text
// from 6 in, semibold 18; a check row's box takes 44 more. Buttons: half the screen less 4 and
// 4 each side, bold 16. Day view: the whole width less the strip, 6 and 2, normal 14.
const TextPlace kTextPlaces[] = {
    {"menu",
     18,
     FW_BOLD,
     160 - 2 - 6 - 2,
     {"context.Today", "context.NewAppointment", "context.NewTask", "context.Details", "context.Cancel", "context.Exit",
      "context.About", "dayview.ToggleState", "dayview.Delete", "Change", "Unset", "Cancel", "dayview.Edit",
      "dayview.ThisOccurrence", "dayview.AllOccurrences", "dayview.ThisAndLater", "addmodify.NoReminder",
      "addmodify.OtherReminder", "addmodify.AtStart"}},
    {"form row",
     18,
     FW_SEMIBOLD,
     240 - 26 - 9 - 6 - 2,
     {"addmodify.Once", "addmodify.Daily", "addmodify.Weekly", "addmodify.Monthly", "addmodify.MonthlyNth",
      "addmodify.Yearly", "addmodify.YearlyNth", "addmodify.Calendar", "addmodify.Location", "addmodify.Notes",
      "addmodify.Custom", "addmodify.EditAppointment", "addmodify.EditTask", "addmodify.AtStart"}},
    {"check row", 18, FW_SEMIBOLD, 240 - 26 - 9 - 6 - 2 - 44, {"addmodify.AlldayEvent", "addmodify.Complete"}},
    {"button", 16, FW_BOLD, 240 / 2 - 4 - 8, {"Ok", "OK", "Cancel"}},
    {"day view",
     14,
     FW_NORMAL,
     240 - 9 - 6 - 2,
     {"dayview.Appointments", "dayview.Tasks", "dayview.ReadOnly", "dayview.Undo", "dayview.Allday", "dayview.Daily", "dayview.Weekly",
      "dayview.Monthly", "dayview.MonthlyNth", "dayview.Yearly", "dayview.YearlyNth"}},
};

// The width of text in the given font, through the text layer the program draws with.
int TextWidth(HDC dc, int fontHeight, int weight, const CWideString& text) {
  LOGFONTW logFont{};
  logFont.lfHeight = fontHeight;
  logFont.lfWeight = weight;
  lstrcpynW(logFont.lfFaceName, u"Tahoma", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&logFont);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  // With a null fit pointer the maximum extent of 0 is no limit, so size receives the width of the
  // whole text.
  GetTextExtentExPointW(dc, text.GetText(), text.GetLength(), 0, nullptr, nullptr, &size);
  // The old font goes back before the delete: a font should not be deleted while a device context
  // holds it, and the same context serves the next measurement.
  SelectObject(dc, old);
  DeleteObject(font);
  return size.cx;
}

TEST(ShippedFiles, EveryTextFitsItsPlaceAt240x320) {
  // Declared ahead of the device context so that it outlives it: locals are destroyed when the
  // test returns, after ReleaseDC has run.
  pelmora::test::UiHarness ui;
  HDC dc = GetDC(nullptr);
  // The comparison that follows guards the rest of the test: a measure that gave 0 or one fixed
  // width for everything could stay under each limit below and prove nothing.
  ASSERT_NE(dc, nullptr);
  // The measure is the program's: a long English text is wider than a short one.
  EXPECT_GT(TextWidth(dc, 18, FW_BOLD, u"New appointment"), TextWidth(dc, 18, FW_BOLD, u"Today") + 40);
  for (const std::string& name : ShippedLanguageFiles()) {
    CLanguage table;
    ASSERT_EQ(table.Load(CWideString((ResourceDir() + name).c_str()).GetText()), 1) << name;
    for (const TextPlace& place : kTextPlaces) {
      for (const char* key : place.keys) {
        const CWideString text = table.Translate(key);
        EXPECT_LE(TextWidth(dc, place.fontHeight, place.weight, text), place.width)
            << name << " " << place.what << " " << key << ": " << WideToUtf8(text.GetText());
      }
    }
    // The reminder row (normal 11): a lead of hours and minutes.
    CWideString lead = u"23 ";
    // In languages with several plurals, 23 takes the few form and 59 the many form, so the row is
    // built from words that can really stand together.
    lead += table.Translate("Hours.Few");
    lead += u", 59 ";
    lead += table.Translate("Minutes.Many");
    CWideString reminder = table.Translate("addmodify.Before");
    const std::u16string pattern(reminder.GetText());
    const size_t at = pattern.find(u"%s");
    // The position is used to cut the pattern in two; at npos the cut would not split it around a
    // placeholder, so the test stops here.
    ASSERT_NE(at, std::u16string::npos) << name;
    // The lead takes the place of the first "%s": a pattern like "%s before" becomes the hours and
    // minutes followed by " before".
    const std::u16string row = pattern.substr(0, at) + lead.GetText() + pattern.substr(at + 2);
    EXPECT_LE(TextWidth(dc, 11, FW_NORMAL, CWideString(row.c_str())), 240 - 26 - 9 - 6 - 2)
        << name << " reminder row: " << WideToUtf8(row);
    // The reminder menu's longest leads, in the menu's font: any form of the word after the
    // widest count the menu has with it.
    const struct {
      // Ends in a space, as the word is appended straight to it.
      const char16_t* count;
      std::vector<const char*> words;
    } leads[] = {{u"30 ", {"Minutes", "Minutes.Few", "Minutes.Many"}},
                 {u"2 ", {"Hour", "Hours", "Hours.Few", "Hours.Many", "Day", "Days", "Days.Few", "Days.Many"}}};
    for (const auto& lead : leads) {
      for (const char* word : lead.words) {
        CWideString text = lead.count;
        text += table.Translate(word);
        EXPECT_LE(TextWidth(dc, 18, FW_BOLD, text), 160 - 2 - 6 - 2) << name << " menu lead: " << WideToUtf8(text.GetText());
      }
    }
  }
  ReleaseDC(nullptr, dc);
}

// Reads config.ini twice: through ReadConfig for the values the program gets, then as plain lines
// for what a reader of the file sees. A changed default or a new key has to be followed here as
// well as in the file.
TEST(ShippedFiles, ConfigHoldsEveryKeyWithItsDefaultAndAComment) {
  const std::string dir = ResourceDir();
  ASSERT_FALSE(dir.empty()) << "PELMORA_SOURCE_DIR is not set";
  ConfigSettings config;
  ASSERT_TRUE(ReadConfig(dir, config));
  EXPECT_STREQ(config.skinFile, "skin.pelmorablack.ini");
  EXPECT_STREQ(config.languageFile, "auto");
  EXPECT_EQ(config.animationSpeed, 8);
  EXPECT_EQ(config.showWeekNumber, 0);
  EXPECT_FALSE(config.ownStatusBar);
  EXPECT_DOUBLE_EQ(config.formSlideSpeed, 0.9);
  EXPECT_EQ(config.storeRoot, "");
  EXPECT_STREQ(config.presentation, "auto");
  EXPECT_EQ(config.syncCommand, "");
  EXPECT_EQ(config.syncIntervalMinutes, 15);
  EXPECT_EQ(config.defaultDurationMinutes, 60);
  EXPECT_EQ(config.defaultReminderMinutes, kNoDefaultReminder);
  EXPECT_EQ(config.timeFormat, ClockChoice::locale);
  // The four strings joined are empty only if each of them is.
  EXPECT_EQ(config.defaultCalendar + config.defaultTaskList + config.hiddenCalendars + config.readOnlyCalendars, "");

  std::istringstream lines(ReadBytes(dir + "config.ini"));
  std::string line, previous;
  std::vector<std::string> keys;
  while (std::getline(lines, line)) {
    // What is neither empty, a comment nor a section head counts as a key. The bytes were read in
    // binary, so a CR stays on the line, and a blank line ending in CR LF would count as a key
    // too.
    if (!line.empty() && line[0] != ';' && line[0] != '[') {
      keys.push_back(line.substr(0, line.find('=')));
      // substr on an empty string gives an empty string, so a key on the very first line fails the
      // check instead of throwing.
      EXPECT_EQ(previous.substr(0, 1), ";") << "no comment above " << line;
    }
    // Updated for blank lines and section heads too, so the comment must stand directly above its
    // key with nothing between.
    previous = line;
  }
  // Comparing whole vectors also fixes the order and catches a key that is missing, extra or
  // repeated.
  EXPECT_EQ(keys, (std::vector<std::string>{"skin", "animationSpeed", "language", "showWeekNumber", "showSubjects",
                                            "useWindowsTaskBar", "formSlideSpeed", "store", "defaultCalendar", "defaultTaskList",
                                            "hiddenCalendars", "readOnlyCalendars", "snoozeMinutes", "missedReminderHours",
                                            "presentation", "syncCommand", "syncIntervalMinutes",
                                            "defaultDurationMinutes", "defaultReminderMinutes", "timeFormat"}));
}

struct SkinSection {
  const char* name;
  std::vector<const char*> keys;
};

// Keys are looked up per section, since names such as colorBg occur in several. Those beginning
// with "color" also have their format checked; for the others it is enough here to be present.
const SkinSection kSkinSections[] = {
    {"styles.calendar",
     {"colorGrid", "colorYearMonthBarBg", "colorYearMonthBarText", "colorDayBarBg", "colorDayBarText",
      "colorDayGridText", "colorDayGridBg", "colorDayGridBgSelected", "colorDayGridBorderToday",
      "colorDayGridTextSelected", "colorAppointmentIndicator", "colorTaskIndicator", "backgroundImage",
      "backgroundImageLandscape", "backgroundImageOpacity", "showGridLines"}},
    {"styles.contextmenu", {"colorBorder", "colorBg", "colorText", "colorTextSelected", "colorSelectionMark"}},
    {"styles.detailview",
     {"colorBorder", "colorBg", "colorBg2", "colorText", "colorSelectionMark", "colorDateHeaderBg",
      "colorDateHeaderText"}},
    {"styles.addmodifyform",
     {"colorBg", "colorBg2", "colorText", "colorTextSel", "colorBgSel", "colorHeaderBg", "colorHeaderText",
      "colorButtonBg", "colorButtonText"}},
    {"styles.inputforms", {"colorBg", "colorItemBg", "colorItemText", "colorButtonBg", "colorButtonText"}},
    {"styles.statusbar",
     {"colorBg", "colorBgGradient", "colorText", "colorMeters", "colorTextShadow", "colorMetersShadow"}},
};

// WCAG contrast ratio of two COLORREFs.
double Contrast(COLORREF a, COLORREF b) {
  auto luminance = [](COLORREF c) {
    auto channel = [](unsigned v) {
      const double s = v / 255.0;
      // Undoes the sRGB curve, which is a straight line near black and a power above it, to get
      // linear light.
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
  };
  const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
  // The lighter colour goes on top, so the order of the arguments doesn't matter. Black and white
  // give 1.05 / 0.05 = 21, two equal colours give 1, and the 0.05 keeps the divisor above zero.
  return la > lb ? la / lb : lb / la;
}

TEST(ShippedFiles, SkinsSetEveryKeyAndReadWell) {
  const std::string dir = ResourceDir();
  ASSERT_FALSE(dir.empty()) << "PELMORA_SOURCE_DIR is not set";
  for (const char* name : {"skin.pelmorablack.ini", "skin.pelmoralight.ini"}) {
    CIniFile ini;
    ASSERT_EQ(ini.Read((dir + name).c_str()), 1) << name;
    // Serves as a marker by its address. EXPECT_NE on two char pointers compares the pointers, so
    // a key that is there with an empty value is told apart from a missing one, as long as
    // GetString hands back the very default it was given.
    static const char absent[] = "";
    for (const SkinSection& section : kSkinSections) {
      for (const char* key : section.keys) {
        const std::string value = [&] {
          const char* v = ini.GetString(section.name, key, absent);
          EXPECT_NE(v, absent) << name << " [" << section.name << "] lacks " << key;
          return std::string(v);
        }();
        // rfind with position 0 tests only the start of the key: colorGrid matches,
        // backgroundImage and showGridLines do not.
        const bool colour = std::string(key).rfind("color", 0) == 0;
        if (colour && value != "TRANSPARENT") {
          // Seven characters are the "#" and six hex digits.
          EXPECT_EQ(value.size(), 7u) << name << " " << key << "=" << value;
          EXPECT_EQ(value.substr(0, 1), "#") << name << " " << key;
          EXPECT_EQ(value.find_first_not_of("#0123456789ABCDEFabcdef"), std::string::npos) << name << " " << key;
        }
      }
    }

    SkinSettings skin;
    ASSERT_TRUE(ReadSkin(dir, name, skin)) << name;
    EXPECT_EQ(skin.calendar.backgroundImageOpacity, 100);
    // The pairs below pick calendar colours by index, so a change in the order of that array must
    // be followed there.
    const COLORREF* cal = skin.calendar.colors;
    const SkinColors& s = skin.shared;
    const struct {
      const char* what;
      COLORREF text, background;
    } pairs[] = {
        {"month bar", cal[3], cal[2]},
        {"weekday bar", cal[6], cal[5]},
        {"day numbers", cal[7], cal[9]},
        {"selected day", cal[8], cal[10]},
        {"menu", s.contextMenu.colorText, s.contextMenu.colorBg},
        {"menu selection", s.contextMenu.colorTextSelected, s.contextMenu.colorSelectionMark},
        {"day view header", s.detailView.colorDateHeaderText, s.detailView.colorDateHeaderBg},
        {"form rows", s.addModifyForm.colorText, s.addModifyForm.colorBg},
        {"form rows 2", s.addModifyForm.colorText, s.addModifyForm.colorBg2},
        {"form selection", s.addModifyForm.colorTextSel, s.addModifyForm.colorBgSel},
        {"form header", s.addModifyForm.colorHeaderText, s.addModifyForm.colorHeaderBg},
        {"form buttons", s.addModifyForm.colorButtonText, s.addModifyForm.colorButtonBg},
        {"input items", s.inputForms.colorItemText, s.inputForms.colorItemBg},
        {"input buttons", s.inputForms.colorButtonText, s.inputForms.colorButtonBg},
        {"status strip", skin.status.text, skin.status.background},
        {"status gradient", skin.status.text, skin.status.gradient},
    };
    // 4.5 is the WCAG AA minimum for text of normal size. Grey #777777 on white just misses it:
    // its luminance is about 0.184, and 1.05 / 0.234 gives about 4.48.
    for (const auto& p : pairs) EXPECT_GE(Contrast(p.text, p.background), 4.5) << name << ": " << p.what;
    // The day view's text colour goes into markup: it must be a colour the text reads on.
    const std::u16string detail(skin.detailTextColor.GetText());
    // Checked before the text is narrowed and parsed, so that a wrong length stops the test
    // instead of feeding the contrast check a meaningless colour.
    ASSERT_EQ(detail.size(), 7u);
    const std::string narrow(detail.begin(), detail.end());
    EXPECT_GE(Contrast(ParseSkinColor(narrow.c_str()), s.detailView.colorBg), 4.5) << name << ": day view";
  }
}

}  // namespace
