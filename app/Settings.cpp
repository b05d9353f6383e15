/*
 * Turns config.ini and a skin file into plain settings structs and hands the results to the store,
 * the clock, the language table and the forms. ReadStartupConfig finds the settings directory
 * first, reads config.ini there, and then picks the language file, because that choice depends on
 * both. ChooseStore, UseStartupLanguage and UseStartupClock apply its result afterwards, and the
 * read flag tells them whether config.ini was there at all. ReadSkin works separately and
 * overwrites just the colours that the skin names, so its target must already hold the defaults.
 */
#include "app/Settings.h"

#include "app/ModuleDirectory.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/AppSettings.h"
#include "base/IniFile.h"
#include "pim/store/IItemStore.h"
#include "pim/store/StoreRoot.h"

namespace {

constexpr const char* kConfigSection = "config";

// A colour key and the member it feeds.
template <typename Colors>
struct ColorKey {
  const char* key;
  // A pointer to member rather than an address, so that one static table serves whichever Colors
  // object ReadColors is given.
  COLORREF Colors::*target;
};

// N is deduced from the table, so a row can be added to it without keeping a count in step.
template <typename Colors, size_t N>
void ReadColors(CIniFile& ini, const char* section, const ColorKey<Colors> (&keys)[N], Colors& colors) {
  for (const ColorKey<Colors>& k : keys) {
    const char* value = ini.GetString(section, k.key, "");
    // A missing or empty key leaves the colour that the caller put there. Parsing it anyway would
    // turn it black, as ParseSkinColor gives 0 for an empty text.
    if (*value) colors.*(k.target) = ParseSkinColor(value);
  }
}

// directory + name, else the shipped file of that name, into out (kPathBufferSize bytes); empty
// when name is empty. A file found nowhere keeps directory + name, so that its absence shows
// where it was expected.
void SettingsFilePath(const std::string& directory, const ModuleDirectoryInputs& shipped, const char* name, char* out) {
  // What was found is already a whole path, hence the join with an empty directory. If it does not
  // fit the buffer, the code falls back to directory + name, and if that does not fit either, out
  // ends up empty.
  const std::string found = FindSettingsFile(directory, shipped, name);
  if (found.empty() || !JoinPath("", found.c_str(), out)) JoinPath(directory, name, out);
}

void ReadCalendar(CIniFile& ini, const std::string& directory, const ModuleDirectoryInputs& shipped,
                  CalendarSkin& calendar) {
  static const char* const section = "styles.calendar";
  // Read order of the keys, with their slots.
  static const struct {
    // The slot is an index into CalendarSkin::colors. No key here feeds slots 0 and 4, so these
    // keep their default colours.
    const char* key;
    int slot;
  } slots[] = {
      {"colorGrid", 1},
      {"colorYearMonthBarBg", 2},
      {"colorYearMonthBarText", 3},
      {"colorDayBarBg", 5},
      {"colorDayBarText", 6},
      {"colorDayGridText", 7},
      {"colorDayGridBg", 9},
      {"colorDayGridBgSelected", 10},
      {"colorDayGridBorderToday", 11},
      {"colorDayGridTextSelected", 8},
      {"colorAppointmentIndicator", 12},
      {"colorTaskIndicator", 13},
  };
  for (const auto& s : slots) {
    const char* value = ini.GetString(section, s.key, "");
    if (*value) calendar.colors[s.slot] = ParseSkinColor(value);
  }
  // One buffer serves both pictures in turn, so each path has to be stored before the next
  // SettingsFilePath call overwrites it.
  char path[kPathBufferSize];
  SettingsFilePath(directory, shipped, ini.GetString(section, "backgroundImage", ""), path);
  calendar.backgroundImagePath = CWideString(path);
  SettingsFilePath(directory, shipped, ini.GetString(section, "backgroundImageLandscape", ""), path);
  calendar.backgroundImageLandscapePath = CWideString(path);
  calendar.backgroundImageOpacity = ParseSettingInt(ini.GetString(section, "backgroundImageOpacity", "100"));
  calendar.showGridLines = ParseSettingInt(ini.GetString(section, "showGridLines", "1")) != 0;
}

// A status colour takes values of 2 or more characters; a shadow colour is also switched off by
// the exact word TRANSPARENT (and then parsed all the same, giving 0).
void ReadStatusColor(CIniFile& ini, const char* key, COLORREF& color, int* shadowOn) {
  const char* value = ini.GetString("styles.statusbar", key, "");
  // Returns before anything is written, so a value that is too short keeps both the default colour
  // and the default shadow switch.
  if (std::strlen(value) < 2) return;
  // The comparison is case-sensitive: "transparent" leaves the shadow on, with colour 0 because
  // its length is no colour's. "#102030" switches the shadow on and gives 0x00302010. Colours
  // without a switch pass null.
  if (shadowOn) *shadowOn = std::strcmp(value, "TRANSPARENT") == 0 ? 0 : 1;
  color = ParseSkinColor(value);
}

}  // namespace

ModuleDirectoryInputs NoShippedFolders() { return ModuleDirectoryInputs{}; }

// The constructor below copies sizeof colors bytes, so a default table with fewer entries would be
// read past its end.
static_assert(std::size(kDefaultCalendarColors) == kCalendarColorCount);

// Starts from the full default palette, since ReadCalendar writes a slot only when its key has a
// value.
CalendarSkin::CalendarSkin() { std::memcpy(colors, kDefaultCalendarColors, sizeof colors); }

// Adds no separator, so directory must end in '/' or be empty. out must hold kPathBufferSize
// bytes; after a false return it is an empty string, never a cut path.
bool JoinPath(const std::string& directory, const char* name, char* out) {
  out[0] = 0;
  if (!name || !*name) return false;
  const size_t nameLength = std::strlen(name);
  // Equality is refused too, because the terminating zero needs the last byte.
  if (directory.size() + nameLength >= static_cast<size_t>(kPathBufferSize)) return false;
  std::memcpy(out, directory.data(), directory.size());
  std::memcpy(out + directory.size(), name, nameLength + 1);
  return true;
}

// Accepts 6 characters, or 7 of which the first is skipped whatever it is; any other length gives
// 0, black. For "#FF8000" the digits read as 0xFF8000, and swapping red and blue into COLORREF
// order gives 0x000080FF.
COLORREF ParseSkinColor(const char* text) {
  if (!text) return 0;
  char lower[9] = {};
  size_t length = 0;
  // Counting stops at 8, one more than the longest accepted length, which is enough to reject a
  // longer text. The ninth byte of lower stays zero and terminates the digits for strtoul.
  while (length < 8 && text[length]) {
    lower[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[length])));
    ++length;
  }
  const char* digits = nullptr;
  if (length == 6) digits = lower;
  if (length == 7) digits = lower + 1;
  if (!digits) return 0;
  // strtoul with base 16 reads what "%x" reads: spaces, a sign, a 0x prefix, hex digits.
  const uint32_t v = static_cast<uint32_t>(std::strtoul(digits, nullptr, 16));
  const COLORREF red = (v >> 16) & 0xFF, green = (v >> 8) & 0xFF, blue = v & 0xFF;
  return red | green << 8 | blue << 16;
}

// Reads as far as the digits go: "12 min" gives 12, and a text without a leading number gives 0.
// Callers therefore see 0 for a word such as "yes".
int32_t ParseSettingInt(const char* text) {
  if (!text) return 0;
  const long value = std::strtol(text, nullptr, 10);
  // Where long has 64 bits, a plain cast would wrap a large value: 4294967297 would become 1
  // instead of INT32_MAX.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Uses from_chars because it ignores the C locale: "0.9" stays 0.9 even where the decimal sign is
// a comma. It skips no spaces and takes no '+', so both are handled by hand first. Unreadable or
// out-of-range numbers give 0.0.
double ParseSettingDouble(const char* text) {
  if (!text) return 0.0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  // Takes the sign and steps past it in one expression. from_chars would accept a second '-'
  // itself, so "--5" has to be turned away on the next line.
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text == '+' || *text == '-') return 0.0;  // one sign only, as atof
  double value = 0.0;
  const char* end = text + std::strlen(text);
  if (std::from_chars(text, end, value).ec != std::errc()) return 0.0;
  return negative ? -value : value;
}

StartupConfig ReadStartupConfig() {
  return ReadStartupConfig(CurrentModuleDirectoryInputs(), CurrentLocaleVariables());
}

StartupConfig ReadStartupConfig(const ModuleDirectoryInputs& inputs, const LocaleVariables& variables) {
  StartupConfig startup;
  startup.inputs = inputs;
  startup.directory = FindModuleDirectory(inputs);
  startup.read = ReadConfig(startup.directory, startup.config);
  // Without config.ini the setting is empty, not the "lang.en.txt" that ReadConfig fills in for a
  // missing key, so FindLanguageFile can tell the two cases apart.
  const std::string setting = startup.read ? startup.config.languageFile : "";
  const LanguageChoice choice = FindLanguageFile(setting, startup.directory, inputs, variables);
  startup.languagePath = choice.file;
  startup.languageLocale = choice.locale;
  return startup;
}

void UseStartupLanguage(CLanguage& table, const StartupConfig& startup) {
  UseLanguage(table, startup.languagePath, startup.languageLocale);
}

void UseStartupClock(const StartupConfig& startup) {
  SetClockChoice(startup.read ? startup.config.timeFormat : ClockChoice::locale);
}

// False means that config was not touched, because the only failure comes before the first
// assignment. Numbers are limited here, so later code can rely on the ranges set by the clamps.
bool ReadConfig(const std::string& directory, ConfigSettings& config) {
  char path[kPathBufferSize];
  CIniFile ini;
  if (!JoinPath(directory, "config.ini", path) || !ini.Read(path)) return false;
  // snprintf cuts a name that is too long for the fixed array but still terminates it.
  std::snprintf(config.skinFile, sizeof config.skinFile, "%s",
                ini.GetString(kConfigSection, "skin", "skin.pelmorablack.ini"));
  config.animationSpeed = ParseSettingInt(ini.GetString(kConfigSection, "animationSpeed", "8"));
  std::snprintf(config.languageFile, sizeof config.languageFile, "%s",
                ini.GetString(kConfigSection, "language", "lang.en.txt"));
  config.showWeekNumber = ParseSettingInt(ini.GetString(kConfigSection, "showWeekNumber", "0"));
  config.showSubjects = ParseSettingInt(ini.GetString(kConfigSection, "showSubjects", "1")) != 0;
  // The key has the opposite sense of the member: "1", the default, keeps the system's task bar,
  // and "0" or a text that is no number turns the own strip on.
  config.ownStatusBar = ParseSettingInt(ini.GetString(kConfigSection, "useWindowsTaskBar", "1")) == 0;
  config.formSlideSpeed = ParseSettingDouble(ini.GetString(kConfigSection, "formSlideSpeed", "0.9"));
  config.defaultDurationMinutes = std::clamp(
      ParseSettingInt(ini.GetString(kConfigSection, "defaultDurationMinutes", "60")), 0, kMaxLeadMinutes);
  const char* reminder = ini.GetString(kConfigSection, "defaultReminderMinutes", "");
  // An empty value has to be caught before parsing, which would make it 0 minutes. Numbers below
  // kNoDefaultReminder are raised to it and so also mean no reminder.
  config.defaultReminderMinutes =
      *reminder ? std::clamp(ParseSettingInt(reminder), kNoDefaultReminder, kMaxLeadMinutes) : kNoDefaultReminder;
  config.timeFormat = ParseClockChoice(ini.GetString(kConfigSection, "timeFormat", "auto"));
  config.storeRoot = ini.GetString(kConfigSection, "store", "");  // whole: a cut path names another folder
  std::snprintf(config.presentation, sizeof config.presentation, "%s",
                ini.GetString(kConfigSection, "presentation", "auto"));
  config.syncCommand = ini.GetString(kConfigSection, "syncCommand", "");
  // A negative interval becomes 0, and a huge one is capped at kMaxSyncIntervalMinutes.
  config.syncIntervalMinutes = std::clamp(ParseSettingInt(ini.GetString(kConfigSection, "syncIntervalMinutes", "15")),
                                          0, kMaxSyncIntervalMinutes);
  config.defaultCalendar = ini.GetString(kConfigSection, "defaultCalendar", "");
  config.defaultTaskList = ini.GetString(kConfigSection, "defaultTaskList", "");
  config.hiddenCalendars = ini.GetString(kConfigSection, "hiddenCalendars", "");
  config.readOnlyCalendars = ini.GetString(kConfigSection, "readOnlyCalendars", "");
  ini.Close();
  return true;
}

void ApplyConfiguredStore(const ConfigSettings& config) {
  // A root that is already set wins over config.ini. The collection settings below are applied in
  // either case.
  if (!config.storeRoot.empty() && !HasStoreRootSetting()) SetStoreRootSetting(config.storeRoot);
  SetCollectionSettings(MakeCollectionSettings(config.defaultCalendar, config.defaultTaskList, config.hiddenCalendars,
                                               config.readOnlyCalendars));
}

// The order gives the command line its precedence: its folder is set first, and
// ApplyConfiguredStore then leaves it alone.
void ChooseStore(const std::string& commandLineStore, const StartupConfig& startup) {
  if (!commandLineStore.empty()) SetStoreRootSetting(commandLineStore);
  if (startup.read) ApplyConfiguredStore(startup.config);
}

// Resolves the root afresh instead of taking a reason from the caller, and prints one line even
// when StoreRootProblem has nothing to say.
void ReportStoreUnavailable(std::FILE* err) {
  const StoreRootChoice root = ResolveStoreRoot();
  std::string problem = StoreRootProblem(root);
  if (problem.empty()) problem = "the store " + root.path + " cannot be used";  // e.g. a default place not made
  std::fprintf(err, "pelmora: %s\n", problem.c_str());
}

bool ReadSkin(const std::string& directory, const char* skinFile, SkinSettings& skin,
              const ModuleDirectoryInputs& shipped) {
  char path[kPathBufferSize];
  CIniFile ini;
  SettingsFilePath(directory, shipped, skinFile, path);
  // Leaves before anything is stored, so a skin that is unnamed or unreadable keeps the caller's
  // values throughout.
  if (!path[0] || !ini.Read(path)) return false;

  ReadCalendar(ini, directory, shipped, skin.calendar);

  static const ColorKey<ContextMenuColors> contextMenu[] = {
      {"colorBorder", &ContextMenuColors::colorBorder},
      {"colorBg", &ContextMenuColors::colorBg},
      {"colorText", &ContextMenuColors::colorText},
      {"colorTextSelected", &ContextMenuColors::colorTextSelected},
      {"colorSelectionMark", &ContextMenuColors::colorSelectionMark},
  };
  ReadColors(ini, "styles.contextmenu", contextMenu, skin.shared.contextMenu);

  // colorText sits between colorBg2 and colorSelectionMark in the read order.
  static const ColorKey<DetailViewColors> detailBefore[] = {
      {"colorBorder", &DetailViewColors::colorBorder},
      {"colorBg", &DetailViewColors::colorBg},
      {"colorBg2", &DetailViewColors::colorBg2},
  };
  static const ColorKey<DetailViewColors> detailAfter[] = {
      {"colorSelectionMark", &DetailViewColors::colorSelectionMark},
      {"colorDateHeaderBg", &DetailViewColors::colorDateHeaderBg},
      {"colorDateHeaderText", &DetailViewColors::colorDateHeaderText},
  };
  ReadColors(ini, "styles.detailview", detailBefore, skin.shared.detailView);
  // Kept as text and not parsed to a COLORREF, so it cannot be a row in the tables around it.
  const char* detailText = ini.GetString("styles.detailview", "colorText", "");
  if (*detailText) skin.detailTextColor = CWideString(detailText);
  ReadColors(ini, "styles.detailview", detailAfter, skin.shared.detailView);

  static const ColorKey<AddModifyFormColors> addModify[] = {
      {"colorBg", &AddModifyFormColors::colorBg},
      {"colorBg2", &AddModifyFormColors::colorBg2},
      {"colorText", &AddModifyFormColors::colorText},
      {"colorTextSel", &AddModifyFormColors::colorTextSel},
      {"colorBgSel", &AddModifyFormColors::colorBgSel},
      {"colorHeaderBg", &AddModifyFormColors::colorHeaderBg},
      {"colorHeaderText", &AddModifyFormColors::colorHeaderText},
      {"colorButtonBg", &AddModifyFormColors::colorButtonBg},
      {"colorButtonText", &AddModifyFormColors::colorButtonText},
  };
  ReadColors(ini, "styles.addmodifyform", addModify, skin.shared.addModifyForm);

  static const ColorKey<InputFormColors> inputForms[] = {
      {"colorBg", &InputFormColors::colorBg},
      {"colorItemBg", &InputFormColors::colorItemBg},
      {"colorItemText", &InputFormColors::colorItemText},
      {"colorButtonBg", &InputFormColors::colorButtonBg},
      {"colorButtonText", &InputFormColors::colorButtonText},
  };
  ReadColors(ini, "styles.inputforms", inputForms, skin.shared.inputForms);

  StatusColors& status = skin.status;
  ReadStatusColor(ini, "colorBg", status.background, nullptr);
  ReadStatusColor(ini, "colorBgGradient", status.gradient, nullptr);
  ReadStatusColor(ini, "colorText", status.text, nullptr);
  ReadStatusColor(ini, "colorMeters", status.meters, nullptr);
  // Only the two shadow colours pass a switch; the four above are drawn without one.
  ReadStatusColor(ini, "colorTextShadow", status.textShadow, &status.textShadowOn);
  ReadStatusColor(ini, "colorMetersShadow", status.metersShadow, &status.metersShadowOn);
  ini.Close();
  return true;
}

// Hands the forms their part of the skin only; the calendar and status strip colours stay in
// SkinSettings.
void SkinIntoFormContext(const SkinSettings& skin, FormContext& context) {
  context.skin = skin.shared;
  context.detailTextColor = skin.detailTextColor;
}
