/*
 * Sends desktop notifications to whichever server owns the notification name on the bus and passes
 * its signals to the caller's callbacks. Connect opens the bus, registers three signal handlers
 * and then asks who owns the name; those answers decide whether Notify sends anything. Method
 * calls block until their reply arrives or they fail, while signals that come in meanwhile stay
 * queued and reach the handlers when the caller runs Process. The handlers share one Impl, whose
 * record of the owner is what signals are checked against.
 */
#include "platform/shell/notifications.h"

#include "platform/SdBus.h"

#include <poll.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Serves as both bus name and interface name in the calls below. The owner match rule in Connect
// spells it out again, so the two must change together.
constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr uint64_t kCallTimeoutUsec = 5'000'000;

}  // namespace

// sd-bus keeps this object's address as callback data, so it must not move while the slots live.
// Members are destroyed in reverse order, which releases the slots before the bus.
struct CDesktopNotifier::Impl {
  BusPtr bus;
  SlotPtr ownerSlot, actionSlot, closedSlot;
  NotificationEvents events;
  std::string owner;  // the server's unique name; empty while none owns the name
  bool owned = false;
  // Read once in Connect and not refreshed afterwards.
  bool activatable = false;

  // Any client of the bus can send a signal that looks like the server's, to everyone or to
  // us alone: only the one that owns the name is listened to.
  bool FromServer(sd_bus_message* m) const {
    // Signals carry the sender's unique name, such as ":1.42", not the well-known one, hence the
    // comparison with owner.
    const char* sender = sd_bus_message_get_sender(m);
    return sender && !owner.empty() && owner == sender;
  }

  // The new owner is an empty string when the server leaves. If one server replaces another
  // directly, say ":1.5" by ":1.9", owner is updated but onServerChanged stays silent because
  // presence did not change. When the bus can start a server, a departure is still reported as
  // present.
  static int OnOwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<Impl*>(data);
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
    const bool owned = newOwner && *newOwner;
    self->owner = owned ? newOwner : "";
    if (owned != self->owned) {
      self->owned = owned;
      if (self->events.onServerChanged) self->events.onServerChanged(owned || self->activatable);
    }
    // Zero lets sd-bus go on to other handlers of the same message.
    return 0;
  }
  static int OnAction(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<Impl*>(data);
    uint32_t id = 0;
    const char* key = nullptr;
    if (self->FromServer(m) && sd_bus_message_read(m, "us", &id, &key) >= 0 && self->events.onAction) self->events.onAction(id, key);
    return 0;
  }
  static int OnClosed(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<Impl*>(data);
    uint32_t id = 0;
    uint32_t reason = 0;
    if (self->FromServer(m) && sd_bus_message_read(m, "uu", &id, &reason) >= 0 && self->events.onClosed) self->events.onClosed(id, reason);
    return 0;
  }

  // The unique name of the server that owns the name now; empty for none.
  std::string CurrentOwner() {
    BusError error;
    sd_bus_message* raw = nullptr;
    if (sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error.error, &raw, "s", kName) < 0)
      return "";
    MessagePtr reply(raw);
    const char* name = nullptr;
    return sd_bus_message_read(reply.get(), "s", &name) >= 0 && name ? name : "";
  }

  // Whether the bus would start a server on the first call (a D-Bus service file for the name).
  bool IsActivatable() {
    BusError error;
    sd_bus_message* raw = nullptr;
    if (sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", &error.error, &raw, "") < 0)
      return false;
    MessagePtr reply(raw);
    if (sd_bus_message_enter_container(reply.get(), 'a', "s") < 0) return false;
    const char* name = nullptr;
    // The read gives 0 at the end of the array and a negative value on error; both end the search.
    while (sd_bus_message_read(reply.get(), "s", &name) > 0)
      if (std::strcmp(name, kName) == 0) return true;
    return false;
  }
};

CDesktopNotifier::CDesktopNotifier() : impl(std::make_unique<Impl>()) {}
CDesktopNotifier::~CDesktopNotifier() = default;

bool CDesktopNotifier::Connect(NotificationEvents events) {
  // A fresh Impl drops any earlier connection, its slots and its callbacks before the new ones are
  // set up.
  impl = std::make_unique<Impl>();
  impl->events = std::move(events);
  sd_bus* raw = nullptr;
  if (sd_bus_open_user(&raw) < 0) return false;
  impl->bus.reset(raw);
  sd_bus* bus = impl->bus.get();
  sd_bus_slot* slot = nullptr;
  // Only the server's name: other programs coming and going must not wake the caller.
  if (sd_bus_add_match(bus, &slot,
                       "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                       "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                       "arg0='org.freedesktop.Notifications'",
                       Impl::OnOwnerChanged, impl.get()) < 0)
    return false;
  impl->ownerSlot.reset(slot);
  // The bus delivers only the server's signals to these; the handlers check the sender as well,
  // since a signal addressed to us arrives whatever the rules say.
  if (sd_bus_match_signal(bus, &slot, kName, kPath, kName, "ActionInvoked", Impl::OnAction, impl.get()) < 0)
    return false;
  impl->actionSlot.reset(slot);
  if (sd_bus_match_signal(bus, &slot, kName, kPath, kName, "NotificationClosed", Impl::OnClosed, impl.get()) < 0)
    return false;
  impl->closedSlot.reset(slot);
  // Asked only after the owner match is in place: a change that happens between the two is queued
  // and corrects this answer in Process. Asking first could miss it for good.
  impl->owner = impl->CurrentOwner();
  impl->owned = !impl->owner.empty();
  impl->activatable = impl->IsActivatable();
  return true;
}

bool CDesktopNotifier::ServerPresent() const { return impl->bus && (impl->owned || impl->activatable); }

// Blocks for up to five seconds (kCallTimeoutUsec). If no server is running but one is
// activatable, this call makes the bus start it.
uint32_t CDesktopNotifier::Notify(const DesktopNotification& n) {
  if (!ServerPresent()) return 0;
  sd_bus* bus = impl->bus.get();
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, kName, kPath, kName, "Notify") < 0) return 0;
  MessagePtr call(raw);
  const std::string body = EscapeNotificationMarkup(n.body);
  // The arguments must follow the Notify signature "susssasa{sv}i"; the 0u asks for a new
  // notification instead of replacing one. Once an append fails, ok short-circuits the remaining
  // ones and nothing is sent.
  bool ok = sd_bus_message_append(call.get(), "susss", n.appName.c_str(), 0u, n.icon.c_str(), n.summary.c_str(),
                                  body.c_str()) >= 0 &&
            sd_bus_message_open_container(call.get(), 'a', "s") >= 0;
  for (const auto& [key, label] : n.actions)
    ok = ok && sd_bus_message_append(call.get(), "ss", key.c_str(), label.c_str()) >= 0;
  ok = ok && sd_bus_message_close_container(call.get()) >= 0 &&
       sd_bus_message_open_container(call.get(), 'a', "{sv}") >= 0;
  if (!n.desktopEntry.empty())
    ok = ok && sd_bus_message_append(call.get(), "{sv}", "desktop-entry", "s", n.desktopEntry.c_str()) >= 0;
  // Urgency 1 is "normal"; the signature demands a byte here.
  ok = ok && sd_bus_message_append(call.get(), "{sv}", "urgency", "y", uint8_t{1}) >= 0 &&
       sd_bus_message_close_container(call.get()) >= 0 &&
       sd_bus_message_append(call.get(), "i", 0) >= 0;  // 0: never expires by itself
  if (!ok) return 0;
  BusError error;
  sd_bus_message* replyRaw = nullptr;
  if (sd_bus_call(bus, call.get(), kCallTimeoutUsec, &error.error, &replyRaw) < 0) return 0;
  MessagePtr reply(replyRaw);
  uint32_t id = 0;
  if (sd_bus_message_read(reply.get(), "u", &id) < 0) return 0;
  return id;
}

void CDesktopNotifier::Close(uint32_t id) {
  if (!impl->bus) return;
  BusError error;
  sd_bus_call_method(impl->bus.get(), kName, kPath, kName, "CloseNotification", &error.error, nullptr, "u", id);
}

int CDesktopNotifier::Fd() const { return impl->bus ? sd_bus_get_fd(impl->bus.get()) : -1; }

// An error or an empty event set falls back to POLLIN, so the caller still wakes for incoming
// data.
short CDesktopNotifier::PollEvents() const {
  const int events = impl->bus ? sd_bus_get_events(impl->bus.get()) : 0;
  return static_cast<short>(events > 0 ? events : POLLIN);
}

uint64_t CDesktopNotifier::TimeoutUsec() const {
  uint64_t usec = UINT64_MAX;
  if (!impl->bus || sd_bus_get_timeout(impl->bus.get(), &usec) < 0) return UINT64_MAX;
  return usec;  // absolute, on CLOCK_MONOTONIC
}

void CDesktopNotifier::Process() {
  if (!impl->bus) return;
  // Each sd_bus_process call handles at most one message, so it repeats until nothing is left.
  // Messages already read into sd-bus's queue no longer make the descriptor readable, and stopping
  // early could leave them waiting. The callbacks run inside this loop.
  while (sd_bus_process(impl->bus.get(), nullptr) > 0) {
  }
}

// One pass over the input, so an ampersand it adds is not escaped again: "a<b & c" becomes "a&lt;b
// &amp; c". The five characters are ASCII, so multi-byte UTF-8 sequences pass through intact.
std::string EscapeNotificationMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}
