/*
 * Passes alerts to the handler stored at that moment, read once so a concurrent change cannot null
 * it between test and call.
 */
#include "base/UserAlert.h"

#include <atomic>
#include <cstdio>

#include "platform/kernel/kernel.h"

namespace {
std::atomic<UserAlertHandler> handler{nullptr};
}

void SetUserAlertHandler(UserAlertHandler given) { handler = given; }

void ShowUserAlert(const WCHAR* text) {
  // The handler receives a null text as it is; the stderr path turns it into an empty one.
  if (const UserAlertHandler show = handler.load()) {
    show(text);
    return;
  }
  std::fprintf(stderr, "Error: %s\n", WideToUtf8(text ? text : u"").c_str());
}
