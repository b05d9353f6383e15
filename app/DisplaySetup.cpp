/*
 * Settles how the program presents its windows and which font aliases it uses, before the first
 * window and text. The environment and the configuration are reduced to one request with its
 * origin, which is handed to the platform. Problems go to stderr and do not stop the program.
 */
#include "app/DisplaySetup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ModuleDirectory.h"
#include "platform/win32.h"

// Takes the first source with a valid value, environment first. With "fast" in the environment and
// "gpu" in config.ini, the warning names the variable and the request is gpu.
PresentationSetting ResolvePresentationSetting(const char* configured, const char* environment) {
  PresentationSetting setting;
  const struct {
    const char* value;
    std::string source;
  } sources[] = {
      {environment, std::string(kPresentationVariable) + "="},
      {configured, "config.ini presentation="},
  };
  for (const auto& s : sources) {
    // An empty value counts as unset.
    if (!s.value || !*s.value) continue;
    PresentationRequest request;
    if (!ParsePresentationRequest(s.value, &request)) {
      setting.warning +=
          (setting.warning.empty() ? "" : "; ") + s.source + s.value + " is not auto, software or gpu and is ignored";
      continue;
    }
    setting.request = request;
    // A valid auto names no requester but still ends the search, so auto in the environment
    // overrides gpu in config.ini.
    if (request != PresentationRequest::automatic) setting.requestedBy = s.source + s.value;
    break;
  }
  return setting;
}

void RequestPresentation(const ConfigSettings& config) {
  const PresentationSetting setting =
      ResolvePresentationSetting(config.presentation, std::getenv(kPresentationVariable));
  if (!setting.warning.empty()) std::fprintf(stderr, "pelmora: %s\n", setting.warning.c_str());
  SetPresentationRequest(setting.request, setting.requestedBy);
}

void ReportPresentation() {
  const char* debug = std::getenv("PELMORA_DEBUG");
  if (!debug || std::strcmp(debug, "1") != 0) return;
  std::fprintf(stderr, "pelmora: presentation: %s\n", CurrentPresentation().reason.c_str());
}

void UseShippedFonts() {
  const std::string path = FindProgramFile(CurrentModuleDirectoryInputs(), "fonts.conf");
  if (path.empty()) return;  // the system's own choice of faces stands
  if (!AddFontConfigurationFile(path.c_str()))
    std::fprintf(stderr, "pelmora: the font aliases of %s could not be read\n", path.c_str());
}
