// Runs the text input form in a real window (the SDL backend) over a plain parent titled like
// the program, so that a test can type into it with xdotool. The form's text is preset from the
// first argument; when the form ends, its result and its text (UTF-8) are printed on one line:
// "1 <text>" for Ok, "2 <text>" for Cancel. Gives up after 30 s.

#include <cstdio>
#include <string>

#include "base/WideString.h"
#include "forms/TextInputForm.h"
#include "platform/kernel/kernel.h"
#include "platform/win32.h"
#include "platform/wm/Platform.h"
#include "ui/Window.h"

namespace {

constexpr UINT_PTR kGiveUpTimer = 1;
constexpr UINT kGiveUpMs = 30000;

class Host : public CWindow {
 public:
  void OnPaint(HDC dc) override {
    RECT r{};
    GetClientRect(GetHandle(), &r);
    HBRUSH brush = CreateSolidBrush(RGB(64, 64, 64));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  LRESULT OnEraseBkgnd(HDC) override { return 1; }
};

// Ends whatever modal form runs when the test never finishes it.
void GiveUp(HWND, UINT, UINT_PTR, DWORD) {
  std::fprintf(stderr, "text_form_driver: nobody ended the form\n");
  std::fflush(stderr);
  std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  // The SDL window takes its title from the identity; the test finds it by that title.
  PlatformSetIdentity({u"TEXTFORMHOST", u"Pelmora", "pelmora-text-form"});
  if (!PlatformStart(BackendKind::sdl, 240, 320, &error)) {
    std::fprintf(stderr, "text_form_driver: %s\n", error.c_str());
    return 2;
  }
  Host host;
  host.Create(nullptr, u"TEXTFORMHOST", WS_POPUP | WS_VISIBLE, u"Pelmora", 0, 0, 240, 320, nullptr, 0);
  FormContext context;
  context.mainWindow = host.GetHandle();
  SetTimer(nullptr, kGiveUpTimer, kGiveUpMs, GiveUp);

  CTextInputForm form(context);
  form.SetText(CWideString(Utf8ToWide(argc > 1 ? argv[1] : "").c_str()));
  const INT_PTR result = form.RunModal(kFormDialog, host.GetHandle());
  const std::u16string text = form.GetText().GetText();
  std::printf("%d %s\n", static_cast<int>(result), WideToUtf8(text).c_str());
  std::fflush(stdout);
  PlatformStop();
  return 0;
}
