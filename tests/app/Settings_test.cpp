/*
 * Checks how the text of the settings files becomes values. The parsers for colours, numbers and
 * paths are called directly; ReadConfig, ReadSkin and ReadStartupConfig read small files that each
 * test writes to a temporary folder. The tables show where a default, a limit or an empty result
 * takes the place of the written value, which differs between keys. Tests that change the store
 * root setting or the environment reset them at their end, because both belong to the whole
 * process.
 */
#include "app/Settings.h"
#include "app/ModuleDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pim/store/StoreRoot.h"
#include "platform/kernel/kernel.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The results fit reading one hexadecimal number as strtol does, then swapping red and blue, since
// a COLORREF keeps red in its low byte: "#ABCDEF" gives 0xEFCDAB. Six characters are read whole;
// with seven the first is dropped, whether '#' or '$'; other lengths give black. "12zz56" stops at
// the z and is 0x000012, a blue of 0x12, hence 0x120000. "#12345" has six characters, so its '#'
// is read as a digit and ends the number at once.
TEST(ParseSkinColor, LengthsAndDigits) {
  const struct {
    const char* text;
    COLORREF color;
  } cases[] = {
      {"#FF0000", 0x0000FF},
      {"ff0000", 0x0000FF},
      {"#00ff00", 0x00FF00},
      {"00FF00", 0x00FF00},
      {"#ABCDEF", 0xEFCDAB},
      {"$abcdef", 0xEFCDAB},
      {"#0000fF", 0xFF0000},
      {"TRANSPARENT", 0},
      {"#FF00001", 0},
      {"12345678", 0},
      {"123456789", 0},
      {"12345", 0},
      {"1", 0},
      {"", 0},
      {nullptr, 0},
      {"#12345", 0},
      {"12zz56", 0x120000},
      {"0x00ff", 0xFF0000},
      {" abcde", 0xDEBC0A},
      {"#gg0000", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSkinColor(c.text), c.color) << (c.text ? c.text : "null");
}

// Reading stops at the first character that does not fit, so "1e2" is 1 as an integer but 100 as a
// real number, and a decimal comma ends both. Text without a number and null give 0. Integers out
// of range are held at the ends of int32_t: 99999999999 becomes INT32_MAX.
TEST(SettingNumbers, ReadLikeAtoiAndAtof) {
  const struct {
    const char* text;
    int32_t integer;
    double real;
  } cases[] = {
      {"8", 8, 8.0},
      {"00", 0, 0.0},
      {"abc", 0, 0.0},
      {" 12x", 12, 12.0},
      {"-3", -3, -3.0},
      {"+4", 4, 4.0},
      {"0.9", 0, 0.9},
      {"1,5", 1, 1.0},
      {"1e2", 1, 100.0},
      {"--1", 0, 0.0},
      {"", 0, 0.0},
      {nullptr, 0, 0.0},
      {"99999999999", INT32_MAX, 99999999999.0},
      {"-99999999999", INT32_MIN, -99999999999.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSettingInt(c.text), c.integer) << (c.text ? c.text : "null");
    EXPECT_DOUBLE_EQ(ParseSettingDouble(c.text), c.real) << (c.text ? c.text : "null");
  }
}

TEST(JoinPath, RefusesWhatDoesNotFit) {
  // The longest path has 259 characters, which with the closing null fills 260.
  char out[kPathBufferSize];
  EXPECT_TRUE(JoinPath("/a/", "b.ini", out));
  EXPECT_STREQ(out, "/a/b.ini");
  const std::string directory(250, 'd');
  // No separator is put between the parts: 250 + 9 characters give exactly 259. The directory must
  // therefore bring its own slash, as "/a/" does above.
  EXPECT_TRUE(JoinPath(directory, "123456789", out));  // 259 characters
  EXPECT_EQ(std::strlen(out), 259u);
  EXPECT_FALSE(JoinPath(directory, "1234567890", out));  // 260
  // A refused path leaves an empty string and not a shortened one, which could name another file.
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(JoinPath("/a/", "", out));
  EXPECT_FALSE(JoinPath("/a/", nullptr, out));
}

// The settings of a config.ini holding `lines` in its config section.
ConfigSettings ConfigOf(const std::string& lines) {
  // The folder is needed only while ReadConfig runs; the settings are returned by value. An empty
  // `lines` gives a file with just the section header, which is how the tables below test absent
  // keys.
  TempDir dir;
  dir.WriteFile("config.ini", "[config]\n" + lines);
  ConfigSettings config;
  EXPECT_TRUE(ReadConfig(dir.Path(""), config));
  return config;
}

// Covers only the six settings listed; store, sync, clock and appointment settings have tests of
// their own. The names are compared exactly, so a blank at the end counts.
void ExpectConfig(const ConfigSettings& c, const char* skin, const char* language, int animationSpeed,
                  int showWeekNumber, bool ownStatusBar, double formSlideSpeed) {
  EXPECT_STREQ(c.skinFile, skin);
  EXPECT_STREQ(c.languageFile, language);
  EXPECT_EQ(c.animationSpeed, animationSpeed);
  EXPECT_EQ(c.showWeekNumber, showWeekNumber);
  EXPECT_EQ(c.ownStatusBar, ownStatusBar);
  EXPECT_DOUBLE_EQ(c.formSlideSpeed, formSlideSpeed);
}

TEST(ReadConfig, MissingFileLeavesNamesEmpty) {
  TempDir dir;
  ConfigSettings config;
  EXPECT_FALSE(ReadConfig(dir.Path(""), config));
  // Only the names differ from a file without keys: they stay empty, while the numbers have the
  // same defaults as in the next test.
  ExpectConfig(config, "", "", 8, 0, false, 0.9);
}

TEST(ReadConfig, AbsentKeysTakeTheirDefaults) {
  TempDir dir;
  // Written with CRLF line ends and a comment line, neither of which may count as a key or spoil
  // the defaults.
  dir.WriteFile("config.ini", "[config]\r\n; nothing set\r\n");
  ConfigSettings config;
  ASSERT_TRUE(ReadConfig(dir.Path(""), config));
  ExpectConfig(config, "skin.pelmorablack.ini", "lang.en.txt", 8, 0, false, 0.9);
}

TEST(ReadConfig, KeysAreParsed) {
  const ConfigSettings config = ConfigOf(
      "skin=skin.mine.ini\nanimationSpeed=12\nlanguage=lang.de.txt ;German\n"
      "showWeekNumber=1\nuseWindowsTaskBar=1\nformSlideSpeed=0.75\n");
  // The comment is cut, and nothing is trimmed.
  ExpectConfig(config, "skin.mine.ini", "lang.de.txt ", 12, 1, false, 0.75);
}

TEST(ReadConfig, StoreFolderGoesToTheStoreUnlessTheCommandLineChoseOne) {
  TempDir dir;
  dir.WriteFile("config.ini", "[config]\nstore=/srv/calendar\n");
  ConfigSettings config;
  ASSERT_TRUE(ReadConfig(dir.Path(""), config));
  EXPECT_EQ(config.storeRoot, "/srv/calendar");
  // A long folder is taken whole, never cut into the name of another one.
  const std::string deep = "/srv/" + std::string(300, 'd') + "/calendar";
  dir.WriteFile("config.ini", "[config]\nstore=" + deep + "\n");
  ConfigSettings longer;
  ASSERT_TRUE(ReadConfig(dir.Path(""), longer));
  EXPECT_EQ(longer.storeRoot, deep);
  // The setting is shared by the whole process, so it is cleared first: ApplyConfiguredStore gives
  // way to a folder that is already set, as the second half of this check shows.
  SetStoreRootSetting("");
  ApplyConfiguredStore(config);
  EXPECT_EQ(ResolveStoreRoot().path, "/srv/calendar");
  SetStoreRootSetting("/chosen/on/the/command/line");
  ApplyConfiguredStore(config);
  EXPECT_EQ(ResolveStoreRoot().path, "/chosen/on/the/command/line");
  // Cleared again, or tests that run later in this process would see the folder from above.
  SetStoreRootSetting("");
}

// The command is kept as written, with its quotes and blanks. The interval is held between 0 and
// kMaxSyncIntervalMinutes, so -3 becomes 0, and it is read even when no command is set. Without
// the key it is 15.
TEST(ReadConfig, SyncKeys) {
  const struct {
    const char* lines;
    const char* command;
    int interval;
  } cases[] = {
      {"", "", 15},
      {"syncCommand=vdirsyncer -c '/home/a b/vdirsyncer' sync\n", "vdirsyncer -c '/home/a b/vdirsyncer' sync", 15},
      {"syncCommand=vdirsyncer sync\nsyncIntervalMinutes=5\n", "vdirsyncer sync", 5},
      {"syncIntervalMinutes=0\n", "", 0},
      {"syncIntervalMinutes=-3\n", "", 0},
      {"syncIntervalMinutes=99999999999\n", "", kMaxSyncIntervalMinutes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const ConfigSettings config = ConfigOf(c.lines);
    EXPECT_EQ(config.syncCommand, c.command);
    EXPECT_EQ(config.syncIntervalMinutes, c.interval);
  }
}

// An absent duration gives 60 and a negative one 0. For the reminder 0 is a real choice, so an
// empty or negative value gives kNoDefaultReminder instead of 0. Both values are cut at
// kMaxLeadMinutes.
TEST(ReadConfig, NewAppointmentLengthAndReminder) {
  const struct {
    const char* lines;
    int length, reminder;
  } cases[] = {
      {"", 60, kNoDefaultReminder},
      {"defaultDurationMinutes=0\ndefaultReminderMinutes=\n", 0, kNoDefaultReminder},
      {"defaultDurationMinutes=90\ndefaultReminderMinutes=10\n", 90, 10},
      {"defaultReminderMinutes=0\n", 60, 0},
      {"defaultDurationMinutes=-5\ndefaultReminderMinutes=-20\n", 0, kNoDefaultReminder},
      {"defaultDurationMinutes=99999999\ndefaultReminderMinutes=99999999\n", kMaxLeadMinutes, kMaxLeadMinutes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const ConfigSettings config = ConfigOf(c.lines);
    EXPECT_EQ(config.defaultDurationMinutes, c.length);
    EXPECT_EQ(config.defaultReminderMinutes, c.reminder);
  }
}

// The value has to be exactly "12" or "24". "12h" would read as 12 by the rules for numbers, but
// here it leaves the clock to the locale, as any unknown word does.
TEST(ReadConfig, TimeFormatForcesAClockOrKeepsTheLocales) {
  const struct {
    const char* lines;
    ClockChoice clock;
  } cases[] = {{"", ClockChoice::locale},
               {"timeFormat=auto\n", ClockChoice::locale},
               {"timeFormat=12\n", ClockChoice::twelveHour},
               {"timeFormat=24\n", ClockChoice::twentyFourHour},
               {"timeFormat=13\n", ClockChoice::locale},
               {"timeFormat=12h\n", ClockChoice::locale}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(ConfigOf(c.lines).timeFormat, c.clock);
  }
}

// An empty value reads as zero and turns the strip on, while an absent key leaves it off, as
// AbsentKeysTakeTheirDefaults checks. "useWindowsTaskBar=" and no such line are thus different
// settings.
TEST(ReadConfig, TaskBarValueThatReadsAsZeroTurnsOnTheOwnStrip) {
  const struct {
    const char* value;
    bool own;
  } cases[] = {{"0", true}, {"00", true}, {"abc", true}, {"", true}, {"1", false}, {"2", false}, {"-1", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ConfigOf(std::string("useWindowsTaskBar=") + c.value + "\n").ownStatusBar, c.own) << c.value;
  }
}

// The colours are numbered so that a key stored in the wrong place shows. In the calendar section
// all three bytes repeat the slot number; in the others the red byte holds the section number and
// the place of the key, so #230000 is section 2, key 3. The detail view's colorText is a word on
// purpose, since that value is kept as text.
const char* const kFullSkin =
    "[styles.calendar]\n"
    "colorGrid=#010101\ncolorYearMonthBarBg=#020202\ncolorYearMonthBarText=#030303\n"
    "colorDayBarBg=#050505\ncolorDayBarText=#060606\ncolorDayGridText=#070707\n"
    "colorDayGridTextSelected=#080808\ncolorDayGridBg=#090909\ncolorDayGridBgSelected=#0A0A0A\n"
    "colorDayGridBorderToday=#0B0B0B\ncolorAppointmentIndicator=#0C0C0C\ncolorTaskIndicator=#0D0D0D\n"
    "backgroundImage=portrait.png\nbackgroundImageLandscape=\nbackgroundImageOpacity=40\nshowGridLines=0\n"
    "[styles.contextmenu]\n"
    "colorBorder=#110000\ncolorBg=#120000\ncolorText=#130000\ncolorTextSelected=#140000\n"
    "colorSelectionMark=#150000\n"
    "[styles.detailview]\n"
    "colorBorder=#210000\ncolorBg=#220000\ncolorBg2=#230000\ncolorText=red\ncolorSelectionMark=#250000\n"
    "colorDateHeaderBg=#260000\ncolorDateHeaderText=#270000\n"
    "[styles.addmodifyform]\n"
    "colorBg=#310000\ncolorBg2=#320000\ncolorText=#330000\ncolorTextSel=#340000\ncolorBgSel=#350000\n"
    "colorHeaderBg=#360000\ncolorHeaderText=#370000\ncolorButtonBg=#380000\ncolorButtonText=#390000\n"
    "[styles.inputforms]\n"
    "colorBg=#410000\ncolorItemBg=#420000\ncolorItemText=#430000\ncolorButtonBg=#440000\n"
    "colorButtonText=#450000\n"
    "[styles.statusbar]\n"
    "colorBg=#510000\ncolorBgGradient=#520000\ncolorText=#530000\ncolorMeters=#540000\n"
    "colorTextShadow=TRANSPARENT\ncolorMetersShadow=transparent\n";

TEST(ReadSkin, EveryKeyReachesItsTarget) {
  TempDir dir;
  dir.WriteFile("skin.ini", kFullSkin);
  SkinSettings skin;
  ASSERT_TRUE(ReadSkin(dir.Path(""), "skin.ini", skin));

  const CalendarSkin& cal = skin.calendar;
  // Slots 0 and 4 have no key in the skin, so they must still hold the built-in colours.
  EXPECT_EQ(cal.colors[0], kDefaultCalendarColors[0]);
  EXPECT_EQ(cal.colors[4], kDefaultCalendarColors[4]);
  // With three equal bytes the swap of red and blue changes nothing: slot 10 was written as
  // #0A0A0A and reads as 10 * 0x010101.
  for (int slot : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13})
    EXPECT_EQ(cal.colors[slot], static_cast<COLORREF>(slot * 0x010101)) << slot;
  EXPECT_FALSE(cal.showGridLines);
  EXPECT_EQ(cal.backgroundImageOpacity, 40);
  // The name is put behind the skin's own folder. No such picture was written, so the path does
  // not depend on the file being there.
  EXPECT_EQ(CWideString(cal.backgroundImagePath), CWideString((dir.Path("") + "portrait.png").c_str()).GetText());
  EXPECT_EQ(cal.backgroundImageLandscapePath.GetLength(), 0);

  const SkinColors& s = skin.shared;
  const COLORREF menu[] = {s.contextMenu.colorBorder, s.contextMenu.colorBg, s.contextMenu.colorText,
                           s.contextMenu.colorTextSelected, s.contextMenu.colorSelectionMark};
  // 0x24 stands in the place of colorText, which is no COLORREF, so that the colours after it keep
  // their numbers.
  const COLORREF detail[] = {
      s.detailView.colorBorder,        s.detailView.colorBg,           s.detailView.colorBg2,           0x24,
      s.detailView.colorSelectionMark, s.detailView.colorDateHeaderBg, s.detailView.colorDateHeaderText};
  const COLORREF form[] = {
      s.addModifyForm.colorBg,         s.addModifyForm.colorBg2,      s.addModifyForm.colorText,
      s.addModifyForm.colorTextSel,    s.addModifyForm.colorBgSel,    s.addModifyForm.colorHeaderBg,
      s.addModifyForm.colorHeaderText, s.addModifyForm.colorButtonBg, s.addModifyForm.colorButtonText};
  const COLORREF input[] = {s.inputForms.colorBg, s.inputForms.colorItemBg, s.inputForms.colorItemText,
                            s.inputForms.colorButtonBg, s.inputForms.colorButtonText};
  // Section n's key k was written as #nk0000, which is red n*16+k.
  auto check = [](const COLORREF* colors, size_t count, COLORREF section) {
    // k counts from 0 and the keys from 1, hence the + 1: the third colour of section 2 is 2 * 16
    // + 2 + 1 = 35 = 0x23.
    for (size_t k = 0; k < count; ++k) EXPECT_EQ(colors[k], section * 16 + k + 1) << section << "/" << k;
  };
  check(menu, std::size(menu), 1);
  check(detail, std::size(detail), 2);
  check(form, std::size(form), 3);
  check(input, std::size(input), 4);
  EXPECT_EQ(skin.detailTextColor, u"red");

  const StatusColors& st = skin.status;
  EXPECT_EQ(st.background, 0x51u);
  EXPECT_EQ(st.gradient, 0x52u);
  EXPECT_EQ(st.text, 0x53u);
  EXPECT_EQ(st.meters, 0x54u);
  EXPECT_EQ(st.textShadowOn, 0);  // the exact word switches the shadow off
  EXPECT_EQ(st.textShadow, 0u);
  EXPECT_EQ(st.metersShadowOn, 1);  // any other spelling keeps it, in black
  EXPECT_EQ(st.metersShadow, 0u);
}

// What counts as too short depends on the section: for the calendar only an empty value keeps the
// default, while the status bar also ignores a single character.
TEST(ReadSkin, EmptyAndShortValuesKeepTheDefaults) {
  TempDir dir;
  dir.WriteFile("skin.ini",
                "[styles.calendar]\ncolorGrid=x\ncolorDayBarBg=\ncolorTaskIndicator=00FF00;comment\n"
                "[styles.contextmenu]\ncolorBg=\n"
                "[styles.detailview]\ncolorText=\n"
                "[styles.statusbar]\ncolorBg=1\ncolorText=\ncolorTextShadow=T\ncolorMeters=ab\n");
  SkinSettings skin;
  // A colour that no default has, so the check below can tell an untouched shadow from one that
  // was set again.
  skin.status.textShadow = 0x123456;
  ASSERT_TRUE(ReadSkin(dir.Path(""), "skin.ini", skin));
  EXPECT_EQ(skin.calendar.colors[1], 0u);  // one character: parsed, black
  EXPECT_EQ(skin.calendar.colors[5], kDefaultCalendarColors[5]);
  // The comment after ';' is cut before the length is looked at; otherwise the value would be too
  // long and read as black.
  EXPECT_EQ(skin.calendar.colors[13], 0x00FF00u);
  // The file has no key for the opacity. Reading a skin then sets 100, while without a file it
  // stays 0, as MissingFileChangesNothing shows.
  EXPECT_EQ(skin.calendar.backgroundImageOpacity, 100);
  EXPECT_TRUE(skin.calendar.showGridLines);
  EXPECT_EQ(skin.calendar.backgroundImagePath.GetLength(), 0);
  EXPECT_EQ(skin.shared.contextMenu.colorBg, 0xFFFFFFu);
  EXPECT_EQ(skin.detailTextColor, u"#000000");
  EXPECT_EQ(skin.status.background, 0x800000u);  // one character is ignored here
  EXPECT_EQ(skin.status.text, 0xFFFFFFu);
  EXPECT_EQ(skin.status.textShadow, 0x123456u);
  EXPECT_EQ(skin.status.textShadowOn, 1);
  EXPECT_EQ(skin.status.meters, 0u);  // two characters count, and parse as 0
}

TEST(ReadSkin, MissingFileChangesNothing) {
  TempDir dir;
  SkinSettings skin;
  EXPECT_FALSE(ReadSkin(dir.Path(""), "skin.pelmorablack.ini", skin));
  // ReadConfig leaves skinFile empty when there is no config.ini, so an empty name has to be
  // refused like a missing file.
  EXPECT_FALSE(ReadSkin(dir.Path(""), "", skin));
  EXPECT_EQ(std::memcmp(skin.calendar.colors, kDefaultCalendarColors, sizeof skin.calendar.colors), 0);
  EXPECT_EQ(skin.calendar.backgroundImageOpacity, 0);
  EXPECT_EQ(skin.calendar.backgroundImagePath.GetLength(), 0);
  EXPECT_EQ(skin.detailTextColor, u"#000000");
}

TEST(ReadSkin, PicturePathsThatDoNotFitAreDropped) {
  // A directory of about 150 characters holds the skin; a 127-character picture name then makes
  // a path over 259 characters.
  TempDir root;
  // Path only names the folder, so it is created below. The slash is part of `dir` because
  // ReadSkin puts the file name directly behind it.
  const std::string dir = root.Path(std::string(140, 'p')) + "/";
  ASSERT_TRUE(fs::create_directory(dir));
  // 123 + 4 = 127 characters. With the 141 or more of `dir` the path has at least 268.
  const std::string longName = std::string(123, 'n') + ".png";
  std::ofstream(dir + "skin.ini", std::ios::binary)
      << "[styles.calendar]\nbackgroundImage=" + longName + "\nbackgroundImageLandscape=l.png\n";
  SkinSettings skin;
  ASSERT_TRUE(ReadSkin(dir, "skin.ini", skin));
  // The length of the temporary folder varies between machines. These two checks make sure that
  // the short name still fits and the long one does not, or the results below would prove nothing.
  ASSERT_LT(dir.size() + 6, 259u);
  ASSERT_GT(dir.size() + longName.size(), 259u);
  // Only the path that is too long is dropped; the landscape picture of the same skin is kept.
  EXPECT_EQ(skin.calendar.backgroundImagePath.GetLength(), 0);
  EXPECT_EQ(skin.calendar.backgroundImageLandscapePath, CWideString((dir + "l.png").c_str()).GetText());
}

TEST(SkinIntoFormContext, SharedColoursGoToTheForms) {
  SkinSettings skin;
  skin.shared.addModifyForm.colorBgSel = 0x123456;
  skin.detailTextColor = u"blue";
  FormContext context;
  SkinIntoFormContext(skin, context);
  EXPECT_EQ(context.skin.addModifyForm.colorBgSel, 0x123456u);
  EXPECT_EQ(context.detailTextColor, u"blue");
  // A second call replaces all that the first one put there: the selection colour returns to its
  // default, 0xFF0000, which is blue in a COLORREF.
  SkinIntoFormContext(SkinSettings(), context);
  EXPECT_EQ(context.skin.addModifyForm.colorBgSel, 0xFF0000u);
}

// The real lookup: with no home settings, the test executable's directory once it holds a
// config.ini.
TEST(ModuleDirectory, FindsTheExecutablesDirectory) {
  const char* names[] = {"PELMORA_HOME", "XDG_CONFIG_HOME", "HOME"};
  // Holds copies, because the pointers from getenv may become invalid once the variables are
  // changed. Variables that are not set are not listed, so they end up unset again and not empty.
  std::vector<std::pair<const char*, std::string>> saved;
  for (const char* name : names) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
  }
  TempDir emptyHome;
  unsetenv("PELMORA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", emptyHome.Path("").c_str(), 1);

  // On Linux /proc/self/exe is a link to the running program; canonical follows it to the real
  // folder of the test executable.
  const std::string exeDir = fs::canonical("/proc/self/exe").parent_path().string() + "/";
  const std::string config = exeDir + "config.ini";
  // A config.ini that is already beside the executable must survive the test: only one that was
  // made here is removed, and the step without the file is checked only when there was none.
  const bool existed = fs::exists(config);
  if (!existed) {
    // With no config.ini in the home folder or beside the executable, the data folder fixed at
    // build time is the last choice.
    EXPECT_EQ(GetModuleDirectory(), std::string(PELMORA_DATADIR) + "/");
    std::ofstream(config) << "[config]\n";
  }
  EXPECT_EQ(GetModuleDirectory(), exeDir);
  if (!existed) fs::remove(config);

  setenv("PELMORA_HOME", "/somewhere", 1);
  // PELMORA_HOME wins over the executable's folder and is taken without a config.ini being there;
  // a missing slash at the end is added.
  EXPECT_EQ(GetModuleDirectory(), "/somewhere/");
  // Everything is unset first, so that the loop after it needs to set only what existed before.
  for (const char* name : names) unsetenv(name);
  for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);
}

}  // namespace

namespace {

// A config.ini copied alone into ~/.config/pelmora keeps the shipped look: the skin it names,
// the skin's picture and the language come from the shipped folder; the user's own copy of a
// file wins over the shipped one.
TEST(StartupConfig, AConfigCopiedAloneFindsTheShippedSkinLanguageAndPictures) {
  TempDir home, shipped;
  // Kept in a variable because in.home below stores only a pointer to its text; a temporary string
  // would be gone before ReadStartupConfig reads it.
  const std::string homeDir = home.Path("");
  home.WriteFile(".config/pelmora/config.ini", "[config]\nskin=skin.test.ini\nlanguage=lang.de.txt\n");
  shipped.WriteFile("config.ini", "[config]\n");
  shipped.WriteFile("skin.test.ini", "[styles.calendar]\ncolorGrid=#00ff00\nbackgroundImage=paper.png\n");
  shipped.WriteFile("paper.png", "png");
  // Holds just the byte order mark of UTF-16 little endian. This test checks only which file is
  // chosen and for which locale, not its texts.
  shipped.WriteFile("lang.de.txt", std::string("\xFF\xFE", 2));
  ModuleDirectoryInputs in;
  in.home = homeDir.c_str();
  in.dataDirectory = shipped.Path("");
  // The locale asks for English, but config.ini names lang.de.txt: the file named there wins, and
  // languageLocale "de" is taken from its name.
  const StartupConfig startup = ReadStartupConfig(in, LocaleVariables{"", "", "en_US.UTF-8"});
  ASSERT_TRUE(startup.read);
  EXPECT_EQ(startup.directory, homeDir + ".config/pelmora/");
  EXPECT_EQ(startup.languagePath, shipped.Path("lang.de.txt"));
  EXPECT_EQ(startup.languageLocale, "de");

  SkinSettings skin;
  // Looked for only beside config.ini, as before, the skin is not found.
  EXPECT_FALSE(ReadSkin(startup.directory, startup.config.skinFile, skin));
  // Passing startup.inputs lets ReadSkin go on to the shipped folder when the skin is not beside
  // config.ini.
  ASSERT_TRUE(ReadSkin(startup.directory, startup.config.skinFile, skin, startup.inputs));
  EXPECT_EQ(skin.calendar.colors[1], 0x00FF00u);
  EXPECT_EQ(std::u16string(skin.calendar.backgroundImagePath.GetText()), Utf8ToWide(shipped.Path("paper.png")));
  home.WriteFile(".config/pelmora/paper.png", "mine");
  // Only the picture was added to the home folder. The skin still comes from the shipped one, so
  // each file is looked up for itself and not taken from the folder of the skin.
  ASSERT_TRUE(ReadSkin(startup.directory, startup.config.skinFile, skin, startup.inputs));
  EXPECT_EQ(std::u16string(skin.calendar.backgroundImagePath.GetText()),
            Utf8ToWide(homeDir + ".config/pelmora/paper.png"));

  // auto picks the file of LC_MESSAGES in the shipped folder.
  home.WriteFile(".config/pelmora/config.ini", "[config]\nlanguage=auto\n");
  // LC_MESSAGES goes before LANG. There is no file for de_CH, so the one for plain "de" is used,
  // while languageLocale keeps the full "de_CH.UTF-8" and so the country as well.
  const StartupConfig automatic = ReadStartupConfig(in, LocaleVariables{"", "de_CH.UTF-8", "en_US.UTF-8"});
  EXPECT_EQ(automatic.languagePath, shipped.Path("lang.de.txt"));
  EXPECT_EQ(automatic.languageLocale, "de_CH.UTF-8");
}

}  // namespace
