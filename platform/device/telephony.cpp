/*
 * Maps line device calls onto D-Bus queries to ModemManager. lineInitializeEx connects, takes a
 * sorted snapshot of the modem paths and hands out an app handle; a device id is an index into
 * that snapshot. lineOpen turns an index into a line handle that keeps the modem's path, and the
 * status and operator calls look up that path and read properties over the app's connection.
 * Handles are numbers resolved through one mutex-guarded registry, so a caller must initialise
 * first, then open, and shutting the app down also ends its lines.
 */
#include "platform/device/telephony.h"

#include "platform/SdBus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr char kService[] = "org.freedesktop.ModemManager1";
constexpr char kRootPath[] = "/org/freedesktop/ModemManager1";
constexpr char kModemInterface[] = "org.freedesktop.ModemManager1.Modem";
constexpr char k3gppInterface[] = "org.freedesktop.ModemManager1.Modem.Modem3gpp";
// The status strip asks on the user-interface thread: a hung service must not freeze it.
constexpr uint64_t kCallTimeoutUsec = 1'000'000;

// The major number is in the high word and the minor in the low word, so plain integer comparison
// orders versions.
constexpr DWORD kLowestApiVersion = 0x00010003;
constexpr DWORD kHighestApiVersion = 0x00020000;
constexpr DWORD kExtVersion = 0x00010000;
constexpr char16_t kLineName[] = u"Cellular Line";

// The list is filled once at initialisation, so a modem that appears later is seen only through a
// new lineInitializeEx.
struct LineApp {
  BusPtr bus;
  std::vector<std::string> modems;  // object paths, one line device each
};
// Refers to its app by id, not by pointer, so a lookup can tell that the app has gone.
struct OpenLine {
  uint32_t app;
  std::string modem;
};

// Handles are never-reused numbers, so a closed handle is detected instead of reused.
struct Registry {
  // Guards the members below; the pointers that FindApp and FindLine return may be used only while
  // it is held.
  std::mutex mutex;
  // Apps and lines draw from the same counter, so a line handle is not mistaken for an app.
  // Starting at 1 keeps the null handle unassigned.
  uint32_t next = 1;
  std::map<uint32_t, LineApp> apps;
  std::map<uint32_t, OpenLine> lines;
};
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// A handle carries its number in the pointer value itself and must not be dereferenced.
uint32_t IdOf(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }
template <typename Handle>
Handle HandleOf(uint32_t id) {
  return reinterpret_cast<Handle>(static_cast<uintptr_t>(id));
}

// The system bus, or the bus at $DBUS_SYSTEM_BUS_ADDRESS (sd-bus reads it).
BusPtr ConnectBus() {
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) return nullptr;
  // Sets the default for calls on this connection, including those that pass a timeout of 0, as
  // ListModems does.
  sd_bus_set_method_call_timeout(raw, kCallTimeoutUsec);
  return BusPtr(raw);
}

// Object paths of ModemManager's modems, sorted; empty when the service is not there.
std::vector<std::string> ListModems(sd_bus* bus) {
  std::vector<std::string> modems;
  // Asking must not start ModemManager through bus activation: no running service, no modem.
  sd_bus_message* rawCall = nullptr;
  if (sd_bus_message_new_method_call(bus, &rawCall, kService, kRootPath, "org.freedesktop.DBus.ObjectManager",
                                     "GetManagedObjects") < 0)
    return modems;
  MessagePtr call(rawCall);
  if (sd_bus_message_set_auto_start(rawCall, 0) < 0) return modems;
  BusError error;
  sd_bus_message* raw = nullptr;
  if (sd_bus_call(bus, rawCall, 0, &error.error, &raw) < 0) return modems;
  MessagePtr reply(raw);
  // The reply nests object path, interface name, then properties. Only the first two levels are
  // read, since an object counts as a modem by having the Modem interface.
  if (sd_bus_message_enter_container(raw, 'a', "{oa{sa{sv}}}") <= 0) return modems;
  while (sd_bus_message_enter_container(raw, 'e', "oa{sa{sv}}") > 0) {
    const char* path = nullptr;
    if (sd_bus_message_read(raw, "o", &path) < 0) return {};
    std::string objectPath = path;
    bool isModem = false;
    if (sd_bus_message_enter_container(raw, 'a', "{sa{sv}}") <= 0) return {};
    while (sd_bus_message_enter_container(raw, 'e', "sa{sv}") > 0) {
      const char* interface = nullptr;
      if (sd_bus_message_read(raw, "s", &interface) < 0) return {};
      if (std::strcmp(interface, kModemInterface) == 0) isModem = true;
      // The properties must be skipped before the entry is closed: sd-bus refuses to leave a
      // container that still has unread content.
      if (sd_bus_message_skip(raw, "a{sv}") < 0 || sd_bus_message_exit_container(raw) < 0) return {};
    }
    // Leaves the interface array, then the object's entry. A failure here drops the modems found
    // so far rather than returning a partial list.
    if (sd_bus_message_exit_container(raw) < 0 || sd_bus_message_exit_container(raw) < 0) return {};
    if (isModem) modems.push_back(std::move(objectPath));
  }
  // Keeps device ids independent of the order in which the service lists its objects.
  std::sort(modems.begin(), modems.end());
  return modems;
}

// UTF-8 to at most `room` - 1 UTF-16 units and a terminator; a pair is never split, bad bytes
// become U+FFFD.
void ToUtf16(const std::string& text, WCHAR* out, size_t room) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0xFFFD;
    // Sequence length from the lead byte, 0 for a byte that cannot start one. A sequence cut off
    // by the end of the text is also consumed one byte at a time.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
      len = 1;
    } else {
      // Keeps the payload bits of the lead byte: for C3 A9 the length is 2, C3 & 0x1F = 3, and (3
      // << 6) | 0x29 = U+00E9.
      cp = len == 1 ? c : c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(text[i + k]);
        if ((cc >> 6) != 2) {
          cp = 0xFFFD;
          // Consumes only the bytes before the mismatch, so the byte that broke the sequence is
          // decoded afresh as a possible start.
          len = k;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    }
    i += len;
    size_t units = cp >= 0x10000 ? 2 : 1;
    // With room 32 and n = 30 a pair would need 33 units including the terminator, so the text
    // ends there, one unit short.
    if (n + units + 1 > room) break;
    if (units == 2) {
      // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
      out[n++] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
      out[n++] = static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out[n++] = static_cast<WCHAR>(cp);
    }
  }
  out[n] = 0;
}

bool GetStringProperty(sd_bus* bus, const std::string& path, const char* interface, const char* name,
                       std::string* value) {
  BusError error;
  char* raw = nullptr;
  if (sd_bus_get_property_string(bus, kService, path.c_str(), interface, name, &error.error, &raw) < 0) return false;
  *value = raw;
  // sd-bus allocates the string and leaves it to the caller to free.
  std::free(raw);
  return true;
}

LineApp* FindApp(Registry& r, HLINEAPP handle) {
  auto it = r.apps.find(IdOf(handle));
  return it == r.apps.end() ? nullptr : &it->second;
}

// The app and the modem of an open line, or null when either is gone.
const std::string* FindLine(Registry& r, HLINE handle, LineApp** app) {
  auto it = r.lines.find(IdOf(handle));
  if (it == r.lines.end()) return nullptr;
  auto appIt = r.apps.find(it->second.app);
  if (appIt == r.apps.end()) return nullptr;
  *app = &appIt->second;
  return &it->second.modem;
}

bool ApiVersionSupported(DWORD version) { return version >= kLowestApiVersion && version <= kHighestApiVersion; }

// 0 when `handle` is an app with device `deviceId` and `apiVersion` is one this layer speaks.
LONG CheckDevice(Registry& r, HLINEAPP handle, DWORD deviceId, DWORD apiVersion, LineApp** app) {
  *app = FindApp(r, handle);
  // The order of the tests decides which error a caller sees when several apply: handle, then
  // device, then version.
  if (!*app) return LINEERR_INVALAPPHANDLE;
  if (deviceId >= (*app)->modems.size()) return LINEERR_BADDEVICEID;
  if (!ApiVersionSupported(apiVersion)) return LINEERR_INCOMPATIBLEAPIVERSION;
  return 0;
}

}  // namespace

// Succeeds with zero devices when there is no bus or no service; the app handle is valid even then
// and is released by lineShutdown.
LONG lineInitializeEx(LPHLINEAPP lineApp, HINSTANCE, LINECALLBACK, LPCWSTR, LPDWORD numDevs, LPDWORD apiVersion,
                      LINEINITIALIZEEXPARAMS* params) {
  if (!lineApp || !numDevs) return LINEERR_INVALPOINTER;
  if (params && params->dwTotalSize < sizeof(LINEINITIALIZEEXPARAMS)) return LINEERR_STRUCTURETOOSMALL;
  LineApp app;
  app.bus = ConnectBus();
  if (app.bus) app.modems = ListModems(app.bus.get());
  if (params) {
    params->dwNeededSize = params->dwUsedSize = sizeof(LINEINITIALIZEEXPARAMS);
    params->hEvent = 0;
  }
  if (apiVersion) *apiVersion = kHighestApiVersion;
  *numDevs = static_cast<DWORD>(app.modems.size());
  Registry& r = TheRegistry();
  // Locked only now, so the connection and the modem query above do not hold up calls on other
  // handles.
  std::lock_guard lock(r.mutex);
  uint32_t id = r.next++;
  r.apps.emplace(id, std::move(app));
  *lineApp = HandleOf<HLINEAPP>(id);
  return 0;
}

LONG lineShutdown(HLINEAPP lineApp) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  uint32_t id = IdOf(lineApp);
  if (r.apps.erase(id) == 0) return LINEERR_INVALAPPHANDLE;
  // Lines of a closed app go with it; using their handles afterwards gives
  // LINEERR_INVALLINEHANDLE.
  std::erase_if(r.lines, [id](const auto& entry) { return entry.second.app == id; });
  return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP lineApp, DWORD deviceId, DWORD apiLowVersion, DWORD apiHighVersion,
                             LPDWORD apiVersion, LINEEXTENSIONID* extensionId) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  LineApp* app = FindApp(r, lineApp);
  if (!app) return LINEERR_INVALAPPHANDLE;
  if (deviceId >= app->modems.size()) return LINEERR_BADDEVICEID;
  if (!apiVersion) return LINEERR_INVALPOINTER;
  // The caller's range must overlap the supported one. For 0x00010004 to 0x00030000 the answer is
  // 0x00020000; for 0x00010003 to 0x00010004 it is 0x00010004.
  if (apiLowVersion > apiHighVersion || apiHighVersion < kLowestApiVersion || apiLowVersion > kHighestApiVersion)
    return LINEERR_INCOMPATIBLEAPIVERSION;
  *apiVersion = std::min(apiHighVersion, kHighestApiVersion);
  if (extensionId) *extensionId = LINEEXTENSIONID{};
  return 0;
}

LONG lineNegotiateExtVersion(HLINEAPP lineApp, DWORD deviceId, DWORD apiVersion, DWORD extLowVersion,
                             DWORD extHighVersion, LPDWORD extVersion) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  LineApp* app = nullptr;
  if (LONG result = CheckDevice(r, lineApp, deviceId, apiVersion, &app)) return result;
  if (!extVersion) return LINEERR_INVALPOINTER;
  // There is a single extension version, so it has to lie within the caller's range.
  if (extLowVersion > kExtVersion || extHighVersion < kExtVersion) return LINEERR_INCOMPATIBLEEXTVERSION;
  *extVersion = kExtVersion;
  return 0;
}

LONG lineGetDevCaps(HLINEAPP lineApp, DWORD deviceId, DWORD apiVersion, DWORD, LINEDEVCAPS* caps) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  LineApp* app = nullptr;
  if (LONG result = CheckDevice(r, lineApp, deviceId, apiVersion, &app)) return result;
  if (!caps) return LINEERR_INVALPOINTER;
  // Saved because the assignment below clears the whole record, the caller's size included.
  DWORD total = caps->dwTotalSize;
  if (total < sizeof(LINEDEVCAPS)) return LINEERR_STRUCTURETOOSMALL;
  constexpr DWORD kNameBytes = sizeof(kLineName);
  *caps = LINEDEVCAPS{};
  caps->dwTotalSize = total;
  // 292 + 28 bytes (14 UTF-16 units with terminator) = 320. A record of just 292 bytes still
  // succeeds, with no name and 320 as the size to retry with.
  caps->dwNeededSize = sizeof(LINEDEVCAPS) + kNameBytes;
  caps->dwUsedSize = sizeof(LINEDEVCAPS);
  caps->dwPermanentLineID = deviceId;
  caps->dwStringFormat = STRINGFORMAT_UNICODE;
  caps->dwNumAddresses = 1;
  caps->dwMediaModes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM;
  if (total >= caps->dwNeededSize) {
    std::memcpy(reinterpret_cast<BYTE*>(caps) + sizeof(LINEDEVCAPS), kLineName, kNameBytes);
    caps->dwLineNameOffset = sizeof(LINEDEVCAPS);
    caps->dwLineNameSize = kNameBytes;
    caps->dwUsedSize = caps->dwNeededSize;
  }
  return 0;
}

LONG lineOpen(HLINEAPP lineApp, DWORD deviceId, LPHLINE line, DWORD apiVersion, DWORD, ULONG_PTR, DWORD, DWORD,
              const LINECALLPARAMS*) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  LineApp* app = nullptr;
  if (LONG result = CheckDevice(r, lineApp, deviceId, apiVersion, &app)) return result;
  if (!line) return LINEERR_INVALPOINTER;
  uint32_t id = r.next++;
  // The path is copied, so the status calls need no device id.
  r.lines.emplace(id, OpenLine{IdOf(lineApp), app->modems[deviceId]});
  *line = HandleOf<HLINE>(id);
  return 0;
}

LONG lineClose(HLINE line) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.lines.erase(IdOf(line)) ? 0 : LINEERR_INVALLINEHANDLE;
}

LONG lineGetLineDevStatus(HLINE line, LINEDEVSTATUS* status) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  LineApp* app = nullptr;
  const std::string* modem = FindLine(r, line, &app);
  if (!modem) return LINEERR_INVALLINEHANDLE;
  if (!status) return LINEERR_INVALPOINTER;
  DWORD total = status->dwTotalSize;
  if (total < sizeof(LINEDEVSTATUS)) return LINEERR_STRUCTURETOOSMALL;
  if (!app->bus) return LINEERR_OPERATIONFAILED;

  BusError error;
  sd_bus_message* raw = nullptr;
  // Runs with the registry locked, which keeps `app` and `modem` valid and stops two threads from
  // using one connection at once; other line calls wait until the reply or the timeout.
  if (sd_bus_get_property(app->bus.get(), kService, modem->c_str(), kModemInterface, "SignalQuality", &error.error,
                          &raw, "(ub)") < 0)
    return LINEERR_OPERATIONFAILED;
  MessagePtr reply(raw);
  uint32_t percent = 0;
  int recent = 0;
  // The reply is already positioned inside the variant.
  if (sd_bus_message_read(raw, "(ub)", &percent, &recent) < 0) return LINEERR_OPERATIONFAILED;
  percent = std::min<uint32_t>(percent, 100);

  *status = LINEDEVSTATUS{};
  status->dwTotalSize = total;
  status->dwNeededSize = status->dwUsedSize = sizeof(LINEDEVSTATUS);
  status->dwNumOpens = 1;
  // 50 percent gives 50 * 65535 / 100 = 32767. Multiplying first keeps the precision, and the
  // largest product, 6553500, fits in 32 bits.
  status->dwSignalLevel = percent * 0xFFFF / 100;
  status->dwBatteryLevel = 0xFFFF;
  return 0;
}

LONG lineGetCurrentOperator(HLINE line, LINEOPERATOR* op) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  LineApp* app = nullptr;
  const std::string* modem = FindLine(r, line, &app);
  if (!modem) return LINEERR_INVALLINEHANDLE;
  if (!op) return LINEERR_INVALPOINTER;
  if (!app->bus) return LINEERR_OPERATIONFAILED;
  std::string name;
  // An empty name means the modem is not registered with any network.
  if (!GetStringProperty(app->bus.get(), *modem, k3gppInterface, "OperatorName", &name) || name.empty())
    return LINEERR_OPERATIONFAILED;
  *op = LINEOPERATOR{};
  // The record is cleared and filled only once a name has been read, so a failed call leaves the
  // caller's data as it was.
  op->dwValidFields = LINEOPFORMAT_ALPHALONG;
  ToUtf16(name, op->lpszLongName, MAX_LENGTH_OPERATOR_LONG_NAME);
  std::string code;
  // The code is optional: without it the call still succeeds and the LINEOPFORMAT_NUMERIC bit
  // stays clear.
  if (GetStringProperty(app->bus.get(), *modem, k3gppInterface, "OperatorCode", &code) && !code.empty()) {
    ToUtf16(code, op->lpszNumName, MAX_LENGTH_OPERATOR_NUMERIC);
    op->dwValidFields |= LINEOPFORMAT_NUMERIC;
  }
  return 0;
}
