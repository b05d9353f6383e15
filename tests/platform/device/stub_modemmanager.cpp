// A stand-in ModemManager for tests: owns org.freedesktop.ModemManager1 on the bus at argv[1]
// and publishes one modem per further argument "OPERATOR:PERCENT" (PERCENT "x": the modem has
// no SignalQuality property; OPERATOR empty: not registered with a network). Prints "ready"
// once the name is owned and serves until killed. ADDRESS "-" is the bus that started it
// (bus activation).

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A pointer to each Modem is handed to the bus as the userdata of its vtables, so it has to keep
// its address while the bus is served.
struct Modem {
  std::string path;
  std::string operatorName;
  unsigned percent = 0;
  bool hasSignal = true;
};

// `data` is the Modem registered with the vtable. The boolean half of the pair is fixed at true,
// whatever the percentage.
int GetSignal(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data, sd_bus_error*) {
  return sd_bus_message_append(reply, "(ub)", static_cast<Modem*>(data)->percent, 1);
}
int GetName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", static_cast<Modem*>(data)->operatorName.c_str());
}
// State and code are the same for each modem, so only an empty OperatorName sets an unregistered
// one apart.
int GetCode(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "s", "26201");
}
int GetState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  return sd_bus_message_append(reply, "i", 8);
}

const sd_bus_vtable kModem[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("State", "i", GetState, 0, 0),
    SD_BUS_PROPERTY("SignalQuality", "(ub)", GetSignal, 0, 0),
    SD_BUS_VTABLE_END,
};
// With no entry for it, a Get of SignalQuality ends in a D-Bus error instead of a zero percentage.
const sd_bus_vtable kModemWithoutSignal[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("State", "i", GetState, 0, 0),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable k3gpp[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("OperatorName", "s", GetName, 0, 0),
    SD_BUS_PROPERTY("OperatorCode", "s", GetCode, 0, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ADDRESS [OPERATOR:PERCENT]...\n", argv[0]);
    return 2;
  }
  // Sized once and never grown: the &m pointers registered below would dangle if the vector
  // reallocated. With no modem arguments it is empty.
  std::vector<Modem> modems(static_cast<size_t>(argc - 2));
  for (int i = 2; i < argc; ++i) {
    std::string spec = argv[i];
    // The last colon splits, so a name may hold colons: "A:B:59" gives "A:B" and 59. Without a
    // colon the whole argument is the name and the percentage is 0.
    size_t colon = spec.rfind(':');
    Modem& m = modems[static_cast<size_t>(i - 2)];
    m.path = "/org/freedesktop/ModemManager1/Modem/" + std::to_string(i - 2);
    m.operatorName = spec.substr(0, colon);
    std::string percent = colon == std::string::npos ? "0" : spec.substr(colon + 1);
    m.hasSignal = percent != "x";
    m.percent = m.hasSignal ? static_cast<unsigned>(std::atoi(percent.c_str())) : 0;
  }

  const char* address = argv[1];
  if (std::string(address) == "-") address = std::getenv("DBUS_STARTER_ADDRESS");
  if (!address) return 2;
  sd_bus* bus = nullptr;
  // The bus client flag must be set before the start, which then sends the Hello call a bus
  // demands before a name can be requested.
  if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_start(bus) < 0) {
    std::fprintf(stderr, "stub: cannot connect to %s\n", address);
    return 1;
  }
  if (sd_bus_add_object_manager(bus, nullptr, "/org/freedesktop/ModemManager1") < 0) return 1;
  for (Modem& m : modems) {
    if (sd_bus_add_object_vtable(bus, nullptr, m.path.c_str(), "org.freedesktop.ModemManager1.Modem",
                                 m.hasSignal ? kModem : kModemWithoutSignal, &m) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, m.path.c_str(), "org.freedesktop.ModemManager1.Modem.Modem3gpp", k3gpp,
                                 &m) < 0)
      return 1;
  }
  // Requested only after the objects are in place, so a client that sees the name also finds the
  // modems. With flags 0 the call fails if another process owns it.
  if (sd_bus_request_name(bus, "org.freedesktop.ModemManager1", 0) < 0) return 1;
  std::printf("ready\n");
  // Stdout is a pipe under PrivateBus and therefore buffered; unflushed, the line would not arrive
  // and the start would time out.
  std::fflush(stdout);
  for (;;) {
    int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 1;
    // Waits only when nothing was left to process; a positive result means there may be more
    // queued.
    if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
