#pragma once
// Desktop notifications: org.freedesktop.Notifications on the session bus, through sd-bus.
// The caller names itself (application name, icon); this service only carries the calls, the
// server's answers (an action chosen, a notification closed) and whether a server is there.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct DesktopNotification {
  std::string appName;
  std::string icon;                                          // an icon theme name
  std::string summary;                                       // plain text
  std::string body;                                          // plain text; escaped for servers that read markup
  std::vector<std::pair<std::string, std::string>> actions;  // key, label
  std::string desktopEntry;  // the .desktop file's name without ".desktop"; empty for none
};

struct NotificationEvents {
  std::function<void(uint32_t id, const std::string& actionKey)> onAction;
  std::function<void(uint32_t id, uint32_t reason)> onClosed;
  std::function<void(bool present)> onServerChanged;  // a server took or left the name
};

class CDesktopNotifier {
 public:
  CDesktopNotifier();
  ~CDesktopNotifier();
  CDesktopNotifier(const CDesktopNotifier&) = delete;
  CDesktopNotifier& operator=(const CDesktopNotifier&) = delete;

  // Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS, else the user's bus in
  // $XDG_RUNTIME_DIR) and watches the server's name. False when there is no bus at all.
  bool Connect(NotificationEvents events);

  // Whether a server owns the name or the bus can start one.
  bool ServerPresent() const;

  // Shows a notification that stays until the user acts on it; its id, or 0 when the server
  // refused it or is not there.
  uint32_t Notify(const DesktopNotification& n);
  void Close(uint32_t id);

  // For the caller's poll(): the bus connection, the events it waits for and when sd-bus wants
  // to run again (UINT64_MAX: no time limit), then Process to handle what arrived.
  int Fd() const;
  short PollEvents() const;
  uint64_t TimeoutUsec() const;
  void Process();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

// Text with the characters that notification body markup gives meaning (& < > " ') escaped.
std::string EscapeNotificationMarkup(const std::string& text);
