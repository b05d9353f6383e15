// A stand-in notification server for tests: owns org.freedesktop.Notifications on the bus at
// argv[1], prints "ready" once it does, then one line per call it gets:
//   notify ID APP|ICON|SUMMARY|BODY|ACTION-KEYS   (body line breaks as "\n")
//   close ID
// and takes commands on stdin: "action ID KEY" emits ActionInvoked, "closed ID" emits
// NotificationClosed (reason 2, dismissed). Ends on end of input or when killed.

#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kPath[] = "/org/freedesktop/Notifications";
// This one string serves as both the bus name and the interface name.
constexpr char kName[] = "org.freedesktop.Notifications";
// Starts at 1 and grows with each Notify call, so tests can predict the numbers.
uint32_t nextId = 1;

// Keeps a body with line breaks on one output line, since the tests read line by line.
std::string Escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) out += *p == '\n' ? std::string("\\n") : std::string(1, *p);
  return out;
}

int Notify(sd_bus_message* m, void*, sd_bus_error*) {
  const char* app = nullptr;
  uint32_t replaces = 0;
  const char* icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  // Reads the first five arguments of the signature. The strings belong to the message, so they
  // are used before the handler returns. A negative result makes sd-bus answer with an error.
  if (sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
  std::string keys;
  sd_bus_message_enter_container(m, 'a', "s");
  const char* key = nullptr;
  const char* label = nullptr;
  // Actions come as one flat list of key, label, key, label. Reading two at a time gives 0 at the
  // end; "open", "Open" becomes open=Open.
  while (sd_bus_message_read(m, "ss", &key, &label) > 0)
    keys += std::string(keys.empty() ? "" : ",") + key + "=" + label;
  sd_bus_message_exit_container(m);
  const uint32_t id = nextId++;
  std::printf("notify %u %s|%s|%s|%s|%s\n", id, app, icon, summary, Escaped(body).c_str(), keys.c_str());
  // Output to a pipe is held back in a buffer, so without the flush a waiting test would not see
  // the line.
  std::fflush(stdout);
  return sd_bus_reply_method_return(m, "u", id);
}

int Close(sd_bus_message* m, void*, sd_bus_error*) {
  uint32_t id = 0;
  if (sd_bus_message_read(m, "u", &id) < 0) return -EINVAL;
  std::printf("close %u\n", id);
  std::fflush(stdout);
  // Reason 3 says that a CloseNotification call closed it. The signal goes out before the reply.
  sd_bus_emit_signal(sd_bus_message_get_bus(m), kPath, kName, "NotificationClosed", "uu", id, 3u);
  return sd_bus_reply_method_return(m, "");
}

int Capabilities(sd_bus_message* m, void*, sd_bus_error*) {
  sd_bus_message* reply = nullptr;
  sd_bus_message_new_method_return(m, &reply);
  // The 2 is the array's length and must match the strings that follow.
  sd_bus_message_append(reply, "as", 2, "actions", "body");
  int r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int Information(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "ssss", "stub", "pelmora-tests", "1", "1.2");
}

// sd-bus checks calls against these signatures before a handler runs, so they must agree with what
// the handlers read and return.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, 0),
    SD_BUS_METHOD("CloseNotification", "u", "", Close, 0),
    SD_BUS_METHOD("GetCapabilities", "", "as", Capabilities, 0),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", Information, 0),
    SD_BUS_SIGNAL("ActionInvoked", "us", 0),
    SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
    return 2;
  }
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0)
    return 1;
  // The object is added before the name is requested, so a client that sees the name appear can
  // call it at once.
  if (sd_bus_add_object_vtable(bus, nullptr, kPath, kName, kVtable, nullptr) < 0) return 1;
  if (sd_bus_request_name(bus, kName, 0) < 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  for (;;) {
    // sd-bus may already hold messages it has read from the socket, which poll would not report,
    // so they are handled before sleeping.
    while (sd_bus_process(bus, nullptr) > 0) {
    }
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {0, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) {
      char c = 0;
      // One byte per poll, so no input waits unseen in a buffer. End of input leaves the loop.
      const ssize_t n = read(0, &c, 1);
      if (n <= 0) break;
      if (c != '\n') {
        line += c;
        continue;
      }
      unsigned id = 0;
      char key[64] = "";
      // %63s leaves room for the ending zero in key. A line that fits neither form is dropped.
      if (std::sscanf(line.c_str(), "action %u %63s", &id, key) == 2) {
        sd_bus_emit_signal(bus, kPath, kName, "ActionInvoked", "us", id, key);
      } else if (std::sscanf(line.c_str(), "closed %u", &id) == 1) {
        sd_bus_emit_signal(bus, kPath, kName, "NotificationClosed", "uu", id, 2u);
      }
      sd_bus_flush(bus);
      line.clear();
    }
  }
  sd_bus_flush_close_unref(bus);
  return 0;
}
