// The settings files in resources/ as the program reads them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "base/IniFile.h"
#include "base/Language.h"

namespace {

std::string ResourceDir() {
  const char* source = std::getenv("PELMORA_SOURCE_DIR");
  return source ? std::string(source) + "/resources/" : std::string();
}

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
    "dayview.Appointments",
    "dayview.Tasks",
    "dayview.Allday",
    "dayview.Weekly",
    "dayview.Monthly",
    "dayview.Yearly",
    "dayview.ToggleState",
    "dayview.Delete",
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
    "about.LastSync",
    "about.NeverSynced",
    "about.SyncFailed",
    "addmodify.Calendar",
    "dayview.ReadOnly",
    "error.NotSaved",
    "error.ReadOnly",
    "error.NoPermission",
    "error.DiskFull",
    "error.FolderMissing",
    "error.Changed",
    "error.Other",
    "error.StoreUnusable",
};

// The file's own lines as key -> value, checking the format on the way.
std::map<std::u16string, std::u16string> LanguageLines(const std::string& bytes, const std::string& name) {
  std::map<std::u16string, std::u16string> lines;
  EXPECT_GE(bytes.size(), 2u) << name;
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << name << ": byte-order mark";
  EXPECT_EQ(bytes.size() % 2, 0u) << name;
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  size_t start = 0;
  while (start < text.size()) {
    const size_t cr = text.find(u'\r', start);
    EXPECT_NE(cr, std::u16string::npos) << name << ": last line without CR LF";
    if (cr == std::u16string::npos) break;
    EXPECT_EQ(cr + 1 < text.size() ? text[cr + 1] : 0, u'\n') << name << ": CR without LF";
    const std::u16string line = text.substr(start, cr - start);
    EXPECT_EQ(line.find(u'\n'), std::u16string::npos) << name << ": bare LF";
    const size_t equals = line.find(u'=');
    EXPECT_NE(equals, std::u16string::npos) << name;
    std::u16string value;
    for (size_t i = equals + 1; i < line.size(); ++i) {
      if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u'n') {
        value += u'\n';
        ++i;
      } else {
        value += line[i];
      }
    }
    EXPECT_TRUE(lines.emplace(line.substr(0, equals), value).second) << name << ": key twice";
    start = cr + 2;
  }
  return lines;
}

TEST(ShippedFiles, LanguageFilesTranslateEveryKeyFromItsOwnLine) {
  const std::string dir = ResourceDir();
  ASSERT_FALSE(dir.empty()) << "PELMORA_SOURCE_DIR is not set";
  for (const char* name : {"lang.en.txt", "lang.de.txt"}) {
    const std::string path = dir + name;
    std::map<std::u16string, std::u16string> lines = LanguageLines(ReadBytes(path), name);
    CLanguage table;
    ASSERT_EQ(table.Load(CWideString(path.c_str()).GetText()), 1) << path;
    for (const char* key : kLanguageKeys) {
      const std::u16string wideKey(CWideString(key).GetText());
      const auto line = lines.find(wideKey);
      ASSERT_NE(line, lines.end()) << name << " lacks " << key;
      EXPECT_FALSE(line->second.empty()) << name << " " << key;
      // The lookup must land on the key's own line, not on a longer key ending in it.
      EXPECT_EQ(std::u16string(table.Translate(key).GetText()), line->second) << name << " " << key;
      if (wideKey.find(u'.') != std::u16string::npos) {
        EXPECT_NE(line->second, wideKey) << name << " " << key;
      }
      lines.erase(line);
    }
    EXPECT_TRUE(lines.empty()) << name << " has " << lines.size() << " keys the program does not use";
  }
}

TEST(ShippedFiles, ConfigHoldsEveryKeyWithItsDefaultAndAComment) {
  const std::string dir = ResourceDir();
  ASSERT_FALSE(dir.empty()) << "PELMORA_SOURCE_DIR is not set";
  ConfigSettings config;
  ASSERT_TRUE(ReadConfig(dir, config));
  EXPECT_STREQ(config.skinFile, "skin.pelmorablack.ini");
  EXPECT_STREQ(config.languageFile, "lang.en.txt");
  EXPECT_EQ(config.animationSpeed, 8);
  EXPECT_EQ(config.showWeekNumber, 0);
  EXPECT_FALSE(config.ownStatusBar);
  EXPECT_DOUBLE_EQ(config.formSlideSpeed, 0.9);
  EXPECT_STREQ(config.storeRoot, "");
  EXPECT_STREQ(config.presentation, "auto");
  EXPECT_EQ(config.syncCommand, "");
  EXPECT_EQ(config.syncIntervalMinutes, 15);

  std::istringstream lines(ReadBytes(dir + "config.ini"));
  std::string line, previous;
  std::vector<std::string> keys;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != ';' && line[0] != '[') {
      keys.push_back(line.substr(0, line.find('=')));
      EXPECT_EQ(previous.substr(0, 1), ";") << "no comment above " << line;
    }
    previous = line;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"skin", "animationSpeed", "language", "showWeekNumber", "useWindowsTaskBar",
                                            "formSlideSpeed", "store", "snoozeMinutes", "missedReminderHours",
                                            "presentation", "syncCommand", "syncIntervalMinutes"}));
}

struct SkinSection {
  const char* name;
  std::vector<const char*> keys;
};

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
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
  };
  const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
  return la > lb ? la / lb : lb / la;
}

TEST(ShippedFiles, SkinsSetEveryKeyAndReadWell) {
  const std::string dir = ResourceDir();
  ASSERT_FALSE(dir.empty()) << "PELMORA_SOURCE_DIR is not set";
  for (const char* name : {"skin.pelmorablack.ini", "skin.pelmoralight.ini"}) {
    CIniFile ini;
    ASSERT_EQ(ini.Read((dir + name).c_str()), 1) << name;
    static const char absent[] = "";
    for (const SkinSection& section : kSkinSections) {
      for (const char* key : section.keys) {
        const std::string value = [&] {
          const char* v = ini.GetString(section.name, key, absent);
          EXPECT_NE(v, absent) << name << " [" << section.name << "] lacks " << key;
          return std::string(v);
        }();
        const bool colour = std::string(key).rfind("color", 0) == 0;
        if (colour && value != "TRANSPARENT") {
          EXPECT_EQ(value.size(), 7u) << name << " " << key << "=" << value;
          EXPECT_EQ(value.substr(0, 1), "#") << name << " " << key;
          EXPECT_EQ(value.find_first_not_of("#0123456789ABCDEFabcdef"), std::string::npos) << name << " " << key;
        }
      }
    }

    SkinSettings skin;
    ASSERT_TRUE(ReadSkin(dir, name, skin)) << name;
    EXPECT_EQ(skin.calendar.backgroundImageOpacity, 100);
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
    for (const auto& p : pairs) EXPECT_GE(Contrast(p.text, p.background), 4.5) << name << ": " << p.what;
    // The day view's text colour goes into markup: it must be a colour the text reads on.
    const std::u16string detail(skin.detailTextColor.GetText());
    ASSERT_EQ(detail.size(), 7u);
    const std::string narrow(detail.begin(), detail.end());
    EXPECT_GE(Contrast(ParseSkinColor(narrow.c_str()), s.detailView.colorBg), 4.5) << name << ": day view";
  }
}

}  // namespace
