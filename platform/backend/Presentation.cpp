// The choice of the presentation path and the request and result of the running start.

#include "platform/backend/Presentation.h"

#include <strings.h>

namespace {

// Turns the user's wish and what is known of the graphics driver into one path with a readable
// reason. The request is stored here before the start; the backend's open reads it back, runs the
// choice with a callback that may make the renderer, and stores the outcome. The choosing
// functions work from their arguments alone and leave this shared state untouched.
PresentationRequest request = PresentationRequest::automatic;
std::string requestedBy;
PresentationChoice current;

PresentationChoice Decided(PresentationPath path, std::string reason) {
  return PresentationChoice{true, path, std::move(reason)};
}

}  // namespace

bool ParsePresentationRequest(const char* text, PresentationRequest* out) {
  static const struct {
    const char* word;
    PresentationRequest request;
  } kWords[] = {
      {"", PresentationRequest::automatic},
      {"auto", PresentationRequest::automatic},
      {"software", PresentationRequest::windowSurface},
      {"gpu", PresentationRequest::renderer},
  };
  // strcasecmp must not get a null; as empty text it matches the first row and gives automatic.
  if (!text) text = "";
  for (const auto& w : kWords) {
    if (strcasecmp(text, w.word) == 0) {
      *out = w.request;
      return true;
    }
  }
  return false;
}

bool IsSoftwareOpenGl(const std::string& glRenderer) {
  // A case-sensitive substring search, since the driver may add details around the word, as in
  // "llvmpipe (LLVM, 256 bits)".
  for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
    if (glRenderer.find(soft) != std::string::npos) return true;
  return false;
}

PresentationChoice ChoosePresentation(PresentationInputs inputs, const std::function<std::string()>& glRendererName) {
  PresentationChoice choice = ChoosePresentation(inputs);
  if (choice.decided) return choice;
  // Even an empty name sets the optional, so the second pass always decides: automatic with a
  // render node and "" ends at the window surface.
  inputs.glRenderer = glRendererName();
  return ChoosePresentation(inputs);
}

PresentationChoice ChoosePresentation(const PresentationInputs& in) {
  // Forced requests return before any driver check, so "gpu" keeps the renderer even on llvmpipe.
  switch (in.request) {
    case PresentationRequest::windowSurface:
      return Decided(PresentationPath::windowSurface, "window surface, asked for by " + in.requestedBy);
    case PresentationRequest::renderer:
      return Decided(PresentationPath::renderer, "accelerated renderer, asked for by " + in.requestedBy);
    case PresentationRequest::automatic:
      break;
  }
  // Without a render node no hardware OpenGL can run; the probe would only load a software one.
  if (!in.renderNode)
    return Decided(PresentationPath::windowSurface, "window surface: no GPU render node, so only software OpenGL");
  // Unset means not asked yet, unlike empty below; this test must precede the dereferences.
  if (!in.glRenderer) return PresentationChoice{};
  if (in.glRenderer->empty())
    return Decided(PresentationPath::windowSurface, "window surface: the renderer is not OpenGL on a GPU");
  if (IsSoftwareOpenGl(*in.glRenderer))
    return Decided(PresentationPath::windowSurface, "window surface: OpenGL is the software " + *in.glRenderer);
  return Decided(PresentationPath::renderer, "accelerated renderer with vsync on " + *in.glRenderer);
}

void SetPresentationRequest(PresentationRequest r, const std::string& by) {
  request = r;
  requestedBy = by;
}

PresentationRequest CurrentPresentationRequest() { return request; }
const std::string& PresentationRequestedBy() { return requestedBy; }

// Refers to the stored object, so a later set shows through a kept reference.
const PresentationChoice& CurrentPresentation() { return current; }
void SetCurrentPresentation(const PresentationChoice& choice) { current = choice; }
