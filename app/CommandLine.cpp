/*
 * Turns argv into a ProgramOptions, or into a one-line reason why it cannot. The parser walks the
 * arguments once, splits "--opt=value" and lets helper methods fetch, check and store each value.
 * These helpers share the current index, option name and value as members, so a value has to be
 * taken before it is stored. The first failure ends the pass, and rules between options are
 * checked only after the loop, which lets options come in any order.
 */
#include "app/CommandLine.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace {

using Mode = ProgramOptions::Mode;

// Reads "480x800" in two steps: the first strtol stops at the x with 480, the second has to stop
// at the end of the text with 800. "480x" fails because the second finds no digits, "480x800px"
// because text is left over.
bool ParseSize(const std::string& text, ProgramOptions* options) {
  char* end = nullptr;
  long w = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  long h = std::strtol(rest, &end, 10);
  if (end == rest || *end != '\0') return false;
  // Checked while still long: a number too big for strtol comes back as its largest or smallest
  // value and fails here, before the casts to int. The options stay untouched on failure.
  if (w < kMinRenderSize || h < kMinRenderSize || w > kMaxRenderSize || h > kMaxRenderSize) return false;
  options->width = static_cast<int>(w);
  options->height = static_cast<int>(h);
  return true;
}

// A relative store folder is taken from the working folder; "~" and "~/..." stay for the store
// to expand, as it does for the configuration key. Empty when the working folder is unknown.
std::string AbsoluteStorePath(const std::string& value) {
  // Only "~" alone or before a slash is left as it is; "~name/x" counts as a relative path and
  // goes below the working folder.
  if (value == "~" || value.starts_with("~/") || value.starts_with('/')) return value;
  // With an error code, absolute() reports an unknown working folder here instead of throwing.
  std::error_code failed;
  std::filesystem::path absolute = std::filesystem::absolute(value, failed);
  return failed ? std::string() : absolute.string();
}

// One pass over argv; each Take* fetches an option's value, each Set* checks and stores it.
class Parser {
 public:
  Parser(int argc, const char* const* argv, ProgramOptions* options, std::string* error)
      : argc(argc), argv(argv), options(options), error(error) {}

  bool Run() {
    *options = ProgramOptions{};
    // Remembered until after the loop, because --size may come before the --render it needs.
    bool sizeGiven = false;
    for (i = 1; i < argc; ++i) {
      std::string_view arg = argv[i];
      // Otherwise the value of an earlier "--store=/a" would still be there for the next option.
      inlineValue.reset();
      if (arg.starts_with("--")) {
        // Cut at the first '=' only, so "--store=/a=b" gives the value "/a=b". Arguments without
        // "--" are not cut, so a file named "a=b.ics" keeps its name.
        if (size_t eq = arg.find('='); eq != std::string_view::npos) {
          inlineValue = std::string(arg.substr(eq + 1));
          arg = arg.substr(0, eq);
        }
      }
      name = std::string(arg);
      if (arg == "--help" || arg == "-h" || arg == "--version") {
        if (inlineValue) return Fail("option '" + name + "' takes no value");
        // Set directly, not through SetMode, so help and version win over an action given earlier.
        // Arguments after them are not looked at, and the checks below the loop are skipped.
        options->mode = arg == "--version" ? Mode::version : Mode::help;
        return true;
      }
      bool ok = false;
      if (arg == "--list") {
        ok = SetMode(Mode::list) && TakeListDates();
      } else if (arg == "--calendars") {
        if (inlineValue) return Fail("option '--calendars' takes no value");
        ok = SetMode(Mode::calendars);
      } else if (arg == "--store") {
        ok = TakeValue("a folder") && SetStore();
      } else if (arg == "--date") {
        ok = TakeValue("a date YYYY-MM-DD") && SetDate();
      } else if (arg == "--render") {
        // The value is taken first; `value` is copied at once because the next option overwrites
        // it.
        ok = TakeValue("a file name") && SetMode(Mode::render);
        if (ok) options->renderFile = value;
      } else if (arg == "--size") {
        ok = TakeValue("a size WxH") && SetSize();
        sizeGiven = true;
      } else if (arg == "--import") {
        ok = TakeValue("a calendar file") && SetMode(Mode::import);
        if (ok) options->importFile = value;
      } else if (arg.empty() || arg[0] != '-' || arg == "-") {
        // A calendar file to open, as a file manager or mail program passes it.
        if (!options->openFile.empty()) return Fail("only one calendar file can be opened at a time");
        // The mode stays run. The check after the loop relies on this to refuse a file together
        // with another action, whichever came first.
        options->openFile = std::string(arg);
        ok = true;
      } else {
        return Fail("unknown option '" + std::string(argv[i]) + "' (try --help)");
      }
      if (!ok) return false;
    }
    if (sizeGiven && options->mode != Mode::render) return Fail("option '--size' needs '--render'");
    if (!options->openFile.empty() && options->mode != Mode::run)
      return Fail("a calendar file is opened by the calendar only (use --import to add it without a window)");
    return true;
  }

 private:
  bool Fail(const std::string& reason) {
    *error = reason;
    // Returned by the callers as their own result, so that a check can fail in one statement.
    return false;
  }

  // The value after '=' or the next argument, whatever it looks like; never empty.
  bool TakeValue(const char* what) {
    // An inline value wins even when empty: "--store=" fails below and does not reach for the next
    // argument.
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < argc) {
      // Moving the shared index makes the loop in Run skip the value. As anything is accepted,
      // "--store --list" names a folder "--list".
      value = argv[++i];
    } else {
      value.clear();
    }
    if (value.empty()) return Fail("option '" + name + "' needs " + what);
    return true;
  }

  // Mode::run means that no action was chosen yet. Repeating the same action passes, while --list
  // followed by --calendars fails.
  bool SetMode(Mode mode) {
    if (options->mode != Mode::run && options->mode != mode)
      return Fail("option '" + name + "' cannot be combined with the other actions");
    options->mode = mode;
    return true;
  }

  bool ParseDay(const std::string& text, Date& day) {
    if (!ParseIsoDate(text, day)) return Fail("'" + text + "' is not a date YYYY-MM-DD");
    return true;
  }

  bool SetDate() { return ParseDay(value, options->date); }

  bool SetStore() {
    options->storePath = AbsoluteStorePath(value);
    if (options->storePath.empty()) return Fail("the folder '" + value + "' cannot be made absolute");
    return true;
  }

  bool SetSize() {
    if (!ParseSize(value, options))
      return Fail("'" + value + "' is not a size WxH between " + std::to_string(kMinRenderSize) + " and " +
                  std::to_string(kMaxRenderSize) + " pixels");
    return true;
  }

  // FROM after '=' or as the next argument, then TO when the next argument is no option.
  bool TakeListDates() {
    // Only the first character is looked at, so any argument without a leading '-' counts as a
    // date. "--list 2024-05-01 a.ics" therefore fails with a.ics as a bad TO.
    auto nextIsValue = [&] { return i + 1 < argc && argv[i + 1][0] != '-'; };
    std::string from;
    if (inlineValue) {
      from = *inlineValue;
    } else if (nextIsValue()) {
      from = argv[++i];
    }
    if (from.empty()) return Fail("option '--list' needs a date FROM (and may take a date TO)");
    if (!ParseDay(from, options->listFrom)) return false;
    // Set before the optional TO is looked for: "--list 2024-05-01" alone covers that one day, and
    // equal ends pass the range check.
    options->listTo = options->listFrom;
    if (nextIsValue() && !ParseDay(argv[++i], options->listTo)) return false;
    if (options->listTo < options->listFrom) return Fail("the range of '--list' ends before it starts");
    return true;
  }

  int argc;
  const char* const* argv;
  ProgramOptions* options;
  std::string* error;
  // Index of the argument in hand; TakeValue and TakeListDates move it past what they use.
  int i = 0;
  std::string name;
  // Empty optional means no '=' was given, which differs from an empty value: "--help=" is refused
  // as well.
  std::optional<std::string> inlineValue;
  std::string value;
};

}  // namespace

// Resets *options before parsing, and on failure may leave it partly filled. *error is written
// only on failure.
bool ParseCommandLine(int argc, const char* const* argv, ProgramOptions* options, std::string* error) {
  return Parser(argc, argv, options, error).Run();
}

const char* UsageText() {
  return "Usage: pelmora [OPTION]... [FILE.ics]\n"
         "A finger-operated month calendar over your iCalendar store. With FILE.ics it asks\n"
         "whether to add the file's appointments and tasks, then opens the month of the first.\n"
         "\n"
         "  --store PATH          use the store at PATH (default $PELMORA_STORE or ~/.local/share/pelmora)\n"
         "  --date YYYY-MM-DD     open the calendar on that date instead of today\n"
         "  --render FILE.png     paint the main window once without a display and write it to FILE.png\n"
         "  --size WxH            screen size for --render (default 480x800)\n"
         "  --list FROM [TO]      print the appointments and tasks from FROM to TO (YYYY-MM-DD)\n"
         "  --calendars           print the store's calendars, one per line\n"
         "  --import FILE.ics     add the items of a calendar file to the store, without a window\n"
         "  --help                show this help and exit\n"
         "  --version             show the version and exit\n"
         "\n"
         "An option's value may also follow an equals sign: --store=PATH, --list=FROM.\n"
         "Settings are read from config.ini in $PELMORA_HOME, ~/.config/pelmora/, the program's\n"
         "folder or the installed data folder, the first that has one.\n";
}
