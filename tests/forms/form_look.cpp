// Opens one form over the real main window on the SDL backend, so that it can be looked at
// and tried by hand (under Xvfb, or on a desktop). The form opens again whenever it ends; the
// chosen value of a menu is printed. Closing the main window ends the program.
//
//   form_look menu [CHOICES] [--size WxH]
//   form_look about [--size WxH]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "forms/MenuForm.h"
#include "platform/wm/Platform.h"

namespace {

const WCHAR* const kTexts[] = {u"Today", u"New appointment", u"New task", u"Details", u"Cancel", u"Exit", u"About"};
constexpr int kMaxChoices = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);

int Usage() {
  std::fprintf(stderr, "usage: form_look menu [CHOICES 1-%d] [--size WxH] | form_look about [--size WxH]\n",
               kMaxChoices);
  return 2;
}

bool QuitPending() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string form = argv[1];
  int choices = 5;
  int width = 480;
  int height = 800;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 64 || height < 64) return Usage();
    } else if (form == "menu") {
      char* end = nullptr;
      choices = static_cast<int>(std::strtol(argv[i], &end, 10));
      if (*end != '\0' || choices < 1 || choices > kMaxChoices) return Usage();
    } else {
      return Usage();
    }
  }
  if (form != "menu" && form != "about") return Usage();

  std::string error;
  // The program's window title, so that a screenshot tool finds the window; a name of its own
  // so that it never answers for a running calendar.
  PlatformSetIdentity({kMainWindowClass, kMainWindowTitle, "pelmora-form-look"});
  if (!PlatformStart(BackendKind::sdl, width, height, &error)) {
    std::fprintf(stderr, "form_look: no window can be opened: %s\n", error.c_str());
    return 1;
  }
  {
    CMainWindow main;
    if (!main.CreateAndShow()) {
      std::fprintf(stderr, "form_look: the main window could not be created\n");
      PlatformStop();
      return 1;
    }
    UpdateWindow(main.GetHandle());
    while (!QuitPending() && IsWindow(main.GetHandle())) {
      if (form == "menu") {
        CItemList items;
        for (int i = 0; i < choices; ++i) items.Add(kTexts[i], 100 + i);
        CMenuForm menu{main.GetFormContext()};
        menu.SetChoices(items);
        menu.RunModal(kFormDialog, main.GetHandle());
        std::printf("chosen: %d\n", menu.GetChosenValue());
      } else {
        CAboutBox about{main.GetFormContext()};
        about.RunModal(kFormDialog, main.GetHandle());
        std::printf("about closed\n");
      }
      std::fflush(stdout);
    }
  }
  PlatformStop();
  return 0;
}
