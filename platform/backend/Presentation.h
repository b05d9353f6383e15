#pragma once
// How the SDL backend shows the screen picture, chosen once at start: through the window's own
// surface, with no OpenGL loaded at all, or through an accelerated renderer that waits for the
// vertical blank. A software OpenGL (Mesa's llvmpipe, softpipe, swrast) costs about 85 MB of
// resident memory only to copy a picture that is already made, so it never gets the renderer
// unless asked for.

#include <functional>
#include <optional>
#include <string>

enum class PresentationPath { windowSurface, renderer };

// What the user asked for; automatic lets the graphics driver decide.
enum class PresentationRequest { automatic, windowSurface, renderer };

// "auto", "software" (the window surface) or "gpu" (the accelerated renderer), any case; an
// empty text is automatic. False for any other text, *request untouched.
bool ParsePresentationRequest(const char* text, PresentationRequest* request);

// Everything the choice depends on.
struct PresentationInputs {
  PresentationRequest request = PresentationRequest::automatic;
  std::string requestedBy;  // where a forced request came from, for the reason
  bool renderNode = false;  // a GPU render node (/dev/dri/renderD*) can be opened
  // GL_RENDERER of the accelerated renderer once it was made; unset before that; empty when
  // the renderer is not OpenGL or GL told no name.
  std::optional<std::string> glRenderer;
};

struct PresentationChoice {
  // False when the choice needs the name of the OpenGL driver: make the accelerated renderer,
  // set glRenderer and choose again.
  bool decided = false;
  PresentationPath path = PresentationPath::windowSurface;
  std::string reason;
};

PresentationChoice ChoosePresentation(const PresentationInputs& inputs);
// The whole choice: `glRendererName` is asked for only when the inputs cannot decide without the
// OpenGL driver's name (it makes the accelerated renderer to learn it; empty when not OpenGL).
PresentationChoice ChoosePresentation(PresentationInputs inputs, const std::function<std::string()>& glRendererName);

// Whether a GL_RENDERER text names one of Mesa's software rasterisers.
bool IsSoftwareOpenGl(const std::string& glRenderer);

// The request the next start of the SDL backend follows (automatic until set). UI thread, before
// PlatformStart.
void SetPresentationRequest(PresentationRequest request, const std::string& requestedBy);
PresentationRequest CurrentPresentationRequest();
const std::string& PresentationRequestedBy();

// What the SDL backend chose at its last start, and why; the headless backend chooses nothing.
const PresentationChoice& CurrentPresentation();
void SetCurrentPresentation(const PresentationChoice& choice);
