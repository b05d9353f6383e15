/*
 * Runs the telephony line calls against a private bus and checks device counts, names, operators,
 * signal levels and the error codes for bad devices, versions and handles. DBUS_SYSTEM_BUS_ADDRESS
 * leads the calls to that bus, so each test sets it before lineInitializeEx. The fixture starts
 * just the bus daemon. A test that wants modems starts the stub first, because lineInitializeEx is
 * what reports the device count.
 */
#include "platform/device/telephony.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/device/private_bus.h"

namespace {

// Copies up to the terminating zero, so that EXPECT_EQ compares text and not pointers.
std::u16string Wide(const WCHAR* text) { return std::u16string(text); }

class TelephonyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bus.Start()) << "dbus-daemon did not start"; }
  // The environment belongs to the whole process; left set, it would point later tests at a bus
  // that has ended.
  void TearDown() override { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
  void UseBus(const std::string& address) { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1); }

  // Initialises, checks the device count and returns the app handle.
  HLINEAPP Initialize(DWORD expectedDevices) {
    HLINEAPP app = nullptr;
    // No test expects 99, so a call that leaves the count unwritten fails even where 0 is
    // expected.
    DWORD devices = 99;
    DWORD version = 0x00020000;
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof(params);
    params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void. After a
    // failure the handle is still returned and may be null.
    EXPECT_EQ(lineInitializeEx(&app, nullptr, nullptr, nullptr, &devices, &version, &params), 0);
    EXPECT_EQ(devices, expectedDevices);
    return app;
  }

  // Each test gets a new fixture object and so its own daemon, ended after TearDown.
  pelmora_test::PrivateBus bus;
};

TEST_F(TelephonyTest, NoBusOrNoServiceMeansNoLineDevice) {
  // The first address has no socket behind it; the second is a live bus on which nobody owns the
  // ModemManager name. Both must initialise without error and report 0 devices.
  for (const std::string& address : {std::string("unix:path=/nonexistent/pelmora-bus"), bus.Address()}) {
    SCOPED_TRACE(address);
    UseBus(address);
    HLINEAPP app = Initialize(0);
    DWORD version = 0;
    EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0x00010003, 0x00020000, &version, nullptr), LINEERR_BADDEVICEID);
    HLINE line = nullptr;
    EXPECT_EQ(lineOpen(app, 0, &line, 0x00020000, 0, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr),
              LINEERR_BADDEVICEID);
    EXPECT_EQ(lineShutdown(app), 0);
    EXPECT_EQ(lineShutdown(app), LINEERR_INVALAPPHANDLE);
  }
}

TEST_F(TelephonyTest, ModemsAreCellularLinesWithOperatorAndSignal) {
  // The order of the entries gives device ids 0 to 2: a normal modem, one without a signal reading
  // and one without a network.
  ASSERT_TRUE(bus.StartModemManager({"Telefónica Deutschland:59", "Broken:x", ":100"})) << bus.Failure();
  UseBus(bus.Address());
  HLINEAPP app = Initialize(3);

  DWORD version = 0;
  ASSERT_EQ(lineNegotiateAPIVersion(app, 0, 0x00010003, 0x00020000, &version, nullptr), 0);
  EXPECT_EQ(version, 0x00020000u);
  EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0x00030000, 0x00030001, &version, nullptr), LINEERR_INCOMPATIBLEAPIVERSION);

  // The fixed record first tells the size the name needs; the second call delivers it.
  LINEDEVCAPS fixed{};
  fixed.dwTotalSize = sizeof(fixed);
  ASSERT_EQ(lineGetDevCaps(app, 0, version, 0, &fixed), 0);
  ASSERT_GT(fixed.dwNeededSize, sizeof(LINEDEVCAPS));
  EXPECT_EQ(fixed.dwLineNameSize, 0u);
  // DWORD elements give the record its alignment. The size is rounded up to whole elements: 270
  // bytes would take (270 + 3) / 4 = 68 of them, or 272 bytes.
  std::vector<DWORD> buffer((fixed.dwNeededSize + 3) / 4);
  auto* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
  caps->dwTotalSize = fixed.dwNeededSize;
  ASSERT_EQ(lineGetDevCaps(app, 0, version, 0, caps), 0);
  EXPECT_EQ(caps->dwUsedSize, fixed.dwNeededSize);
  // The offset counts bytes from the start of the record, hence the step through BYTE*.
  EXPECT_EQ(Wide(reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(caps) + caps->dwLineNameOffset)),
            u"Cellular Line");
  LINEDEVCAPS tooSmall{};
  // The size claimed here is what gets refused, not the real size of the variable.
  tooSmall.dwTotalSize = 100;
  EXPECT_EQ(lineGetDevCaps(app, 0, version, 0, &tooSmall), LINEERR_STRUCTURETOOSMALL);

  struct Case {
    DWORD device;
    LONG operatorResult;
    std::u16string operatorName;
    LONG statusResult;
    DWORD signal;
  };
  // Percentages scale to 0..0xFFFF with the fraction dropped: 59 * 65535 / 100 = 38665. Operator
  // and signal fail independently, as devices 1 and 2 show.
  const Case cases[] = {
      {0, 0, u"Telefónica Deutschland", 0, 59u * 0xFFFF / 100},
      {1, 0, u"Broken", LINEERR_OPERATIONFAILED, 0},
      {2, LINEERR_OPERATIONFAILED, u"", 0, 0xFFFF},  // not registered: no operator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    HLINE line = nullptr;
    ASSERT_EQ(lineOpen(app, c.device, &line, version, 0, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr),
              0);
    DWORD ext = 0;
    ASSERT_EQ(lineNegotiateExtVersion(app, c.device, version, 0x00010000, 0x00010000, &ext), 0);
    EXPECT_EQ(ext, 0x00010000u);
    LINEOPERATOR op{};
    EXPECT_EQ(lineGetCurrentOperator(line, &op), c.operatorResult);
    if (c.operatorResult == 0) {
      EXPECT_EQ(Wide(op.lpszLongName), c.operatorName);
    }
    LINEDEVSTATUS status{};
    status.dwTotalSize = 88;
    EXPECT_EQ(lineGetLineDevStatus(line, &status), c.statusResult);
    if (c.statusResult == 0) {
      EXPECT_EQ(status.dwSignalLevel, c.signal);
    }
    EXPECT_EQ(lineClose(line), 0);
    // The second close shows that the first one made the handle invalid.
    EXPECT_EQ(lineClose(line), LINEERR_INVALLINEHANDLE);
  }

  // A shut-down app takes its open lines with it.
  HLINE line = nullptr;
  ASSERT_EQ(lineOpen(app, 0, &line, version, 0, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr), 0);
  EXPECT_EQ(lineShutdown(app), 0);
  LINEDEVSTATUS status{};
  status.dwTotalSize = 88;
  EXPECT_EQ(lineGetLineDevStatus(line, &status), LINEERR_INVALLINEHANDLE);
}

TEST_F(TelephonyTest, LongOperatorNamesAreCutToTheRecord) {
  // The name is 40 letters and one character of four UTF-8 bytes, which takes two UTF-16 units, 42
  // in all. The expected 31 units end before that character.
  ASSERT_TRUE(bus.StartModemManager({std::string(40, 'A') + "\xF0\x9F\x93\xB6:10"})) << bus.Failure();
  UseBus(bus.Address());
  HLINEAPP app = Initialize(1);
  HLINE line = nullptr;
  ASSERT_EQ(lineOpen(app, 0, &line, 0x00020000, 0, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr), 0);
  LINEOPERATOR op{};
  ASSERT_EQ(lineGetCurrentOperator(line, &op), 0);
  EXPECT_EQ(Wide(op.lpszLongName), std::u16string(31, u'A'));
  lineShutdown(app);
}

// A ModemManager that the bus could start on demand is not started by asking for line devices.
TEST(TelephonyActivationTest, AskingDoesNotStartTheService) {
  // Not a fixture test, because the fixture's bus is started without an activatable service. The
  // environment variable is therefore set and removed here.
  pelmora_test::PrivateBus bus;
  ASSERT_TRUE(bus.Start({"Op:50"}));
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);
  HLINEAPP app = nullptr;
  DWORD devices = 99;
  ASSERT_EQ(lineInitializeEx(&app, nullptr, nullptr, nullptr, &devices, nullptr, nullptr), 0);
  // Had the query activated the stub, its one modem could have been counted and this would be 1.
  EXPECT_EQ(devices, 0u);
  lineShutdown(app);
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST_F(TelephonyTest, ServiceThatGoesAwayLeavesNoDevice) {
  ASSERT_TRUE(bus.StartModemManager({"Op:50"})) << bus.Failure();
  UseBus(bus.Address());
  // Shows that the modem was visible first; otherwise the 0 below would prove nothing.
  lineShutdown(Initialize(1));
  // Returns only after the stub has exited, and its name goes with its connection. The next
  // initialise must then look afresh, not reuse the earlier count.
  bus.StopModemManager();
  lineShutdown(Initialize(0));
}

}  // namespace
