#pragma once
// What the program tells the platform before its first window: the presentation path the user
// asked for, and its own font aliases.

#include <string>

#include "app/Settings.h"
#include "platform/backend/Presentation.h"

// The environment variable that forces a presentation path, over config.ini's `presentation`.
constexpr const char* kPresentationVariable = "PELMORA_PRESENTATION";

struct PresentationSetting {
  PresentationRequest request = PresentationRequest::automatic;
  std::string requestedBy;  // "PELMORA_PRESENTATION=gpu", "config.ini presentation=software"; empty for auto
  std::string warning;      // one line for stderr when a value was not understood
};

// `environment` (null when unset) wins over `configured`; a value neither auto, software nor gpu
// is reported in the warning and skipped.
PresentationSetting ResolvePresentationSetting(const char* configured, const char* environment);

// Hands the setting of config and the environment to the SDL backend's next start.
void RequestPresentation(const ConfigSettings& config);

// With PELMORA_DEBUG=1, one line on stderr: the presentation path taken and why.
void ReportPresentation();

// Adds the shipped fonts.conf (found as the settings files are) to the font configuration, so
// that the handheld's face names resolve to faces of similar width. Before the first text.
void UseShippedFonts();
