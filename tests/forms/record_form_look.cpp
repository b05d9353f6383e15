// Opens the appointment or the task form once over the real main window on the SDL backend
// (under Xvfb, or on a desktop), for the day given, and prints how it ended. What Ok stored is
// in the store that $PELMORA_STORE names.
//
//   record_form_look appointment|task YYYY-MM-DD [WxH]

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "forms/AppointmentForm.h"
#include "forms/TaskForm.h"
#include "platform/wm/Platform.h"

int main(int argc, char** argv) {
  int year = 0, month = 0, day = 0, width = 480, height = 800;
  const std::string kind = argc > 1 ? argv[1] : "";
  if (argc < 3 || (kind != "appointment" && kind != "task") ||
      std::sscanf(argv[2], "%4d-%2d-%2d", &year, &month, &day) != 3 ||
      (argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) != 2) || width < 64 || height < 64) {
    std::fprintf(stderr, "usage: record_form_look appointment|task YYYY-MM-DD [WxH]\n");
    return 2;
  }
  std::string error;
  // The program's window title, so that a screenshot tool finds the window; a name of its own
  // so that it never answers for a running calendar.
  PlatformSetIdentity({kMainWindowClass, kMainWindowTitle, "pelmora-record-form-look"});
  if (!PlatformStart(BackendKind::sdl, width, height, &error)) {
    std::fprintf(stderr, "record_form_look: no window can be opened: %s\n", error.c_str());
    return 1;
  }
  INT_PTR result = -1;
  {
    CMainWindow main;
    if (main.CreateAndShow()) {
      UpdateWindow(main.GetHandle());
      std::unique_ptr<CRecordForm> form;
      if (kind == "appointment")
        form = std::make_unique<CAppointmentForm>(main.GetFormContext());
      else
        form = std::make_unique<CTaskForm>(main.GetFormContext());
      form->SetDate({year, month, day});
      result = form->RunModal(101, main.GetHandle());
    }
  }
  PlatformStop();
  std::printf("%s\n", result == IDOK ? "stored" : result == IDCANCEL ? "cancelled" : "not shown");
  return result == IDOK || result == IDCANCEL ? 0 : 1;
}
