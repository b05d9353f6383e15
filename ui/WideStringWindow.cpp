#include "base/WideString.h"
#include "platform/wm/wm.h"

int CWideString::SetFromWindowText(HWND window) {
  Empty();
  if (!IsWindow(window)) {
    return 0;
  }
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) {
    return 0;
  }
  WCHAR* block = MakeBlock(length);
  block[0] = 0;  // stays a valid text if the window writes nothing
  Take(block);
  return GetWindowTextW(window, characters, length + 1);
}
