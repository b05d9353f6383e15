/*
 * Checks how the program decides between drawing through a window surface and through a renderer.
 * The table test sends a configured value and an environment value through the resolving and
 * choosing functions with a fake renderer probe, then compares the path, the probe's use and the
 * stated reason. The other tests cover the warnings for unknown values, the sorting of GL_RENDERER
 * names, and the way from a config file to the process-wide request. That last test touches the
 * environment and the shared request, so it ends with the variable unset and the request
 * automatic.
 */
#include "app/DisplaySetup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/backend/Presentation.h"
#include "tests/support/TempDir.h"

namespace {

constexpr auto kSurface = PresentationPath::windowSurface;
constexpr auto kRenderer = PresentationPath::renderer;

// The SDL backend's procedure at start, without SDL: the setting, the render node, and the
// GL_RENDERER of the accelerated renderer, made only when the first answer asks for it.
struct Outcome {
  PresentationChoice choice;
  // Set by the callback alone, so it stays false when the choice was made without creating a
  // renderer.
  bool probed = false;
};

Outcome Choose(const char* configured, const char* environment, bool renderNode, const char* glRenderer) {
  const PresentationSetting setting = ResolvePresentationSetting(configured, environment);
  PresentationInputs inputs;
  inputs.request = setting.request;
  inputs.requestedBy = setting.requestedBy;
  inputs.renderNode = renderNode;
  Outcome outcome;
  outcome.choice = ChoosePresentation(inputs, [&] {
    // Noted before the name is returned, so even a probe that finds no OpenGL name counts. A null
    // name has to be replaced because std::string cannot be built from a null pointer.
    outcome.probed = true;
    return std::string(glRenderer ? glRenderer : "");
  });
  return outcome;
}

TEST(Presentation, DecisionTable) {
  const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const char* intel = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
  const struct {
    const char* configured;
    const char* environment;  // null: unset
    bool renderNode;
    const char* glRenderer;  // null: the renderer is not OpenGL
    PresentationPath path;
    bool probed;
    // Part of the expected reason. Many rows end in the same path, so this text is what shows
    // which rule decided.
    const char* reasonHas;
  } cases[] = {
      // The driver decides.
      {"auto", nullptr, false, intel, kSurface, false, "no GPU render node"},
      {"auto", nullptr, true, intel, kRenderer, true, intel},
      {"auto", nullptr, true, llvmpipe, kSurface, true, "software llvmpipe"},
      {"auto", nullptr, true, "softpipe", kSurface, true, "softpipe"},
      {"auto", nullptr, true, "Mesa X11 swrast", kSurface, true, "swrast"},
      {"auto", nullptr, true, nullptr, kSurface, true, "not OpenGL"},
      {"", "", true, intel, kRenderer, true, intel},
      // config.ini forces either path, whatever the driver.
      {"software", nullptr, true, intel, kSurface, false, "config.ini presentation=software"},
      {"GPU", nullptr, false, llvmpipe, kRenderer, false, "config.ini presentation=GPU"},
      // The environment wins over config.ini, also when it asks for auto.
      {"software", "gpu", false, nullptr, kRenderer, false, "PELMORA_PRESENTATION=gpu"},
      {"gpu", "software", true, intel, kSurface, false, "PELMORA_PRESENTATION=software"},
      {"gpu", "auto", true, llvmpipe, kSurface, true, "llvmpipe"},
      // An empty variable is unset; an unknown value is skipped for the next source.
      {"gpu", "", true, llvmpipe, kRenderer, false, "config.ini presentation=gpu"},
      {"software", "fast", true, intel, kSurface, false, "config.ini presentation=software"},
      {"opengl", "fast", true, intel, kRenderer, true, intel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.configured) + " / " + (c.environment ? c.environment : "unset") + " / " +
                 (c.renderNode ? "render node" : "none") + " / " + (c.glRenderer ? c.glRenderer : "no GL"));
    const Outcome outcome = Choose(c.configured, c.environment, c.renderNode, c.glRenderer);
    EXPECT_TRUE(outcome.choice.decided);
    EXPECT_EQ(outcome.choice.path, c.path);
    // Guards the cost of the probe as well as the result: with auto and no render node, the
    // surface must be chosen without asking for a renderer.
    EXPECT_EQ(outcome.probed, c.probed);
    EXPECT_NE(outcome.choice.reason.find(c.reasonHas), std::string::npos) << outcome.choice.reason;
  }
}

TEST(Presentation, UnknownValuesAreReportedOnce) {
  EXPECT_EQ(ResolvePresentationSetting("auto", nullptr).warning, "");
  EXPECT_EQ(ResolvePresentationSetting("gpu", "fast").warning,
            "PELMORA_PRESENTATION=fast is not auto, software or gpu and is ignored");
  // With both sources unknown the request falls back to automatic, and the two warnings are joined
  // by "; " with the environment's first.
  const PresentationSetting both = ResolvePresentationSetting("opengl", "fast");
  EXPECT_EQ(both.request, PresentationRequest::automatic);
  EXPECT_EQ(both.warning,
            "PELMORA_PRESENTATION=fast is not auto, software or gpu and is ignored; "
            "config.ini presentation=opengl is not auto, software or gpu and is ignored");
}

TEST(Presentation, SoftwareRasterisersByName) {
  for (const char* soft : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Mesa X11 swrast"})
    EXPECT_TRUE(IsSoftwareOpenGl(soft)) << soft;
  // The AMD name contains "LLVM 15.0.6" although it is hardware, so a search for LLVM in any
  // letter case would misjudge it. An empty name is not counted as software either.
  for (const char* gpu :
       {"AMD Radeon RX 580 (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", "NVIDIA GeForce GTX 1060/PCIe/SSE2",
        "Mesa Intel(R) Xe Graphics (TGL GT2)", "virgl (Mesa 22.3.6)", ""})
    EXPECT_FALSE(IsSoftwareOpenGl(gpu)) << gpu;
}

TEST(Presentation, ConfigKeyAndVariableReachTheBackend) {
  TempDir dir;
  dir.WriteFile("config.ini", "[config]\npresentation=software\n");
  ConfigSettings config;
  ASSERT_TRUE(ReadConfig(dir.Path(""), config));
  ASSERT_STREQ(config.presentation, "software");
  // A variable inherited from the shell would win over the config file and spoil the first half of
  // the test.
  unsetenv(kPresentationVariable);
  RequestPresentation(config);
  EXPECT_EQ(CurrentPresentationRequest(), PresentationRequest::windowSurface);
  EXPECT_EQ(PresentationRequestedBy(), "config.ini presentation=software");
  setenv(kPresentationVariable, "gpu", 1);
  RequestPresentation(config);
  unsetenv(kPresentationVariable);
  EXPECT_EQ(CurrentPresentationRequest(), PresentationRequest::renderer);
  // The request outlives this test, so it is set back to automatic for those that run later in the
  // process.
  SetPresentationRequest(PresentationRequest::automatic, "");
}

}  // namespace
