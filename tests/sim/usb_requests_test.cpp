// The USB host controllers and hubs of the usb-gaps station, request by
// request, each record laid out and read byte by byte as the station's
// topology walk sends it.
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "platform/errors.h"
#include "platform/usb_records.h"
#include "usb_client.h"

namespace vk::sim {
namespace {

namespace usb = platform::usb;
namespace ci = usb::connection_information;
namespace dr = usb::descriptor_request;
using test::Bytes;

// usb-gaps: HCD0's root hub (hub 1) has 6 ports: 1 a VIA hub (hub 2) with
// bridges on ports 1 and 3, 3 an ASMedia hub (hub 3) with the serial-less
// bridge on 2 and the stick on 4, 5 a hub of unknown make (hub 4), 6 a
// keyboard. HCD2 has an empty root hub; there is no HCD1.
class GapsStation : public testing::Test {
 protected:
  // io_ refers into the machine, so machine_ must be built first; it is declared before io_, and
  // members are initialized in declaration order.
  GapsStation() : machine_(test::FastMachine(test::MustLoad("usb-gaps"))), io_(machine_->Port().devices) {}
  ~GapsStation() override {
    // Every handle from Open is closed here, so the tests need not close them.
    for (platform::OsHandle h : opened_) io_.Close(h);
  }

  platform::OsHandle Open(const std::string& name) {
    const platform::OsHandle h = test::OpenUsb(io_, name);
    // EXPECT rather than ASSERT, so a failed open is reported and the test goes on with the
    // invalid handle.
    EXPECT_NE(h, platform::kInvalidHandle) << name;
    opened_.push_back(h);
    return h;
  }
  // These are the names that the connection name requests return; the number at the end is the
  // hub's number in the fixture's layout.
  platform::OsHandle RootHub() { return Open("USB#ROOT_HUB#HCD0"); }
  platform::OsHandle ViaHub() { return Open("USB#VID_2109&PID_2817#HUB0002"); }
  platform::OsHandle AsmediaHub() { return Open("USB#VID_174C&PID_2074#HUB0003"); }

  std::unique_ptr<Machine> machine_;
  platform::DeviceIo& io_;
  std::vector<platform::OsHandle> opened_;
};

TEST_F(GapsStation, OnlyTheScenariosControllersOpen) {
  // Names match without regard to case, so hcd0 opens HCD0.
  for (const char* name : {"HCD0", "hcd0", "HCD2"}) {
    SCOPED_TRACE(name);
    const auto opened = io_.Open(std::string("\\\\.\\") + name, platform::kGenericWrite, platform::kShareWrite,
                                 platform::kOpenExisting);
    ASSERT_NE(opened.handle, platform::kInvalidHandle);
    io_.Close(opened.handle);
  }
  // Absent controllers, names without a number or with a letter in place of one, and a root hub of
  // a missing controller all fail with file not found.
  for (const char* name : {"HCD1", "HCD3", "HCD9", "HCD10", "HCD", "HCDX", "USB#ROOT_HUB#HCD1"}) {
    SCOPED_TRACE(name);
    const auto opened = io_.Open(std::string("\\\\.\\") + name, platform::kGenericWrite, platform::kShareWrite,
                                 platform::kOpenExisting);
    EXPECT_EQ(opened.handle, platform::kInvalidHandle);
    EXPECT_EQ(opened.error, platform::err::kFileNotFound);
  }
  // Nothing stays open, failed opens included.
  EXPECT_EQ(machine_->OpenHandleCount(), 0);
}

TEST_F(GapsStation, ControllerNamesComeAsRecordsTellingTheirLength) {
  namespace nr = usb::name_record;
  const platform::OsHandle hcd = Open("HCD0");
  const std::string root = "USB#ROOT_HUB#HCD0";
  struct Case {
    std::uint32_t code;
    std::string name;
  };
  for (const Case& c : {Case{usb::kGetHcdDriverKeyName, "USB_HOST\\0000"}, Case{usb::kGetRootHubName, root}}) {
    SCOPED_TRACE(c.name);
    // A name record needs the header up to the name, plus two bytes per character and two for the
    // terminator: USB#ROOT_HUB#HCD0 has 17 characters, so it needs kName + 36.
    const std::uint32_t needed = static_cast<std::uint32_t>(nr::kName + 2 * (c.name.size() + 1));
    const test::UsbReply full = test::NameRequest(io_, hcd, c.code, nr::kSize);
    ASSERT_TRUE(full.result.ok);
    EXPECT_EQ(full.result.bytesReturned, needed);
    EXPECT_EQ(bytes::LoadLe32(&full.record[nr::kActualLength]), needed);
    EXPECT_EQ(test::NameIn(full, nr::kName), c.name);
    EXPECT_EQ(bytes::LoadLe16(&full.record[needed - 2]), 0) << "the name ends in a terminator";

    // A record too short for the name still tells how long it must be.
    const test::UsbReply part = test::NameRequest(io_, hcd, c.code, 10);
    ASSERT_TRUE(part.result.ok);
    EXPECT_EQ(part.result.bytesReturned, 10u);
    EXPECT_EQ(bytes::LoadLe32(&part.record[nr::kActualLength]), needed);
    EXPECT_EQ(test::NameIn(part, nr::kName), c.name.substr(0, 3));

    // Three bytes are too few for any reply, and the request fails outright.
    EXPECT_EQ(test::NameRequest(io_, hcd, c.code, 3).result.error, platform::err::kInsufficientBuffer);
  }
  // The node information code is the root hub name's on a controller.
  EXPECT_EQ(test::NameIn(test::NodeInformation(io_, Open("HCD2")), nr::kName), "USB#ROOT_HUB#HCD2");
  EXPECT_EQ(test::Connection(io_, hcd, 1).result.error, 1u) << "a hub request on a controller";

  // The log keeps the requests in the order sent, and the first is the driver key request that the
  // loop sent on HCD0.
  const auto log = machine_->RequestLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().device, "HCD0");
  EXPECT_EQ(log.front().code, usb::kGetHcdDriverKeyName);
}

TEST_F(GapsStation, NodeInformationCarriesTheHubDescriptor) {
  namespace ni = usb::node_information;
  const test::UsbReply root = test::NodeInformation(io_, RootHub());
  ASSERT_TRUE(root.result.ok);
  EXPECT_EQ(root.result.bytesReturned, ni::kSize);
  EXPECT_EQ(bytes::LoadLe32(&root.record[ni::kNodeType]), 0u) << "a hub";
  EXPECT_EQ(root.record[4], 9);     // hub descriptor bLength
  EXPECT_EQ(root.record[5], 0x29);  // hub descriptor type
  EXPECT_EQ(root.record[ni::kNumberOfPorts], 6);
  EXPECT_EQ(test::NodeInformation(io_, ViaHub()).record[ni::kNumberOfPorts], 4);

  // opened_[0] is the root hub opened above; a record one byte short of kSize is refused rather
  // than filled in part.
  Bytes small(ni::kSize - 1);
  const auto refused = io_.Control(opened_[0], usb::kGetNodeInformation, small.data(),
                                   static_cast<std::uint32_t>(small.size()), small.data(),
                                   static_cast<std::uint32_t>(small.size()));
  EXPECT_EQ(refused.error, platform::err::kInsufficientBuffer);
}

TEST_F(GapsStation, ConnectionInformationOfAHubADeviceAndAnEmptyPort) {
  const platform::OsHandle root = RootHub();
  // Port 1 of the root hub holds the VIA hub, so its record shows a hub.
  const test::UsbReply hub = test::Connection(io_, root, 1);
  ASSERT_TRUE(hub.result.ok);
  EXPECT_EQ(hub.result.bytesReturned, ci::kSize);
  const Bytes& h = hub.record;
  EXPECT_EQ(bytes::LoadLe32(&h[ci::kConnectionIndex]), 1u);
  // From kDescriptor the record holds the 18-byte USB device descriptor in its standard layout, so
  // bDeviceClass is at +4, idVendor at +8 and bcdDevice at +12.
  EXPECT_EQ(h[ci::kDescriptor], 18);     // bLength
  EXPECT_EQ(h[ci::kDescriptor + 1], 1);  // device descriptor
  EXPECT_EQ(h[ci::kDescriptor + 4], 9);  // hub class
  EXPECT_EQ(bytes::LoadLe16(&h[ci::kIdVendor]), 0x2109);
  EXPECT_EQ(bytes::LoadLe16(&h[ci::kIdProduct]), 0x2817);
  EXPECT_EQ(h[ci::kDeviceIsHub], 1);
  EXPECT_EQ(bytes::LoadLe16(&h[ci::kDeviceAddress]), 1) << "the first device the controller addressed";
  EXPECT_EQ(bytes::LoadLe32(&h[ci::kConnectionStatus]), ci::kDeviceConnected);

  const test::UsbReply bridge = test::Connection(io_, ViaHub(), 1);
  ASSERT_TRUE(bridge.result.ok);
  const Bytes& b = bridge.record;
  EXPECT_EQ(bytes::LoadLe16(&b[ci::kIdVendor]), 0x1D79);
  EXPECT_EQ(bytes::LoadLe16(&b[ci::kIdProduct]), 0x5810);
  EXPECT_EQ(bytes::LoadLe16(&b[ci::kDescriptor + 12]), 0x0100) << "bcdDevice";
  EXPECT_EQ(b[ci::kIManufacturer], 1);
  EXPECT_EQ(b[ci::kIProduct], 2);
  EXPECT_EQ(b[ci::kISerialNumber], 3);
  EXPECT_EQ(b[ci::kDeviceIsHub], 0);
  // The bridge behind the VIA hub has address 2, the one after the VIA hub's.
  EXPECT_EQ(bytes::LoadLe16(&b[ci::kDeviceAddress]), 2);
  EXPECT_EQ(bytes::LoadLe32(&b[ci::kConnectionStatus]), ci::kDeviceConnected);

  const test::UsbReply keyboard = test::Connection(io_, root, 6);
  EXPECT_EQ(keyboard.record[ci::kIManufacturer], 0) << "no manufacturer string";
  EXPECT_EQ(keyboard.record[ci::kIProduct], 2);
  EXPECT_EQ(keyboard.record[ci::kISerialNumber], 0) << "no serial string";

  // An empty port still succeeds, echoing its index with status 0 and the descriptor fields left
  // zero.
  const test::UsbReply empty = test::Connection(io_, root, 2);
  ASSERT_TRUE(empty.result.ok) << "an empty port answers";
  EXPECT_EQ(bytes::LoadLe32(&empty.record[ci::kConnectionIndex]), 2u);
  EXPECT_EQ(bytes::LoadLe32(&empty.record[ci::kConnectionStatus]), 0u);
  EXPECT_EQ(bytes::LoadLe16(&empty.record[ci::kIdVendor]), 0);
  EXPECT_EQ(empty.record[ci::kDescriptor], 0);
}

TEST_F(GapsStation, ConnectionRequestsRefuseBadPortsAndShortRecords) {
  const platform::OsHandle root = RootHub();
  // The root hub has ports 1 to 6. Port 0, port 7 and the largest 32-bit value are invalid
  // parameters alike for connection, name and descriptor requests.
  EXPECT_EQ(test::Connection(io_, root, 0).result.error, platform::err::kInvalidParameter);
  EXPECT_EQ(test::Connection(io_, root, 7).result.error, platform::err::kInvalidParameter);
  EXPECT_EQ(test::Connection(io_, root, 0xFFFFFFFF).result.error, platform::err::kInvalidParameter);
  EXPECT_EQ(test::NameRequest(io_, root, usb::kGetNodeConnectionName, usb::connection_name::kSize, 7).result.error,
            platform::err::kInvalidParameter);
  EXPECT_EQ(test::Descriptor(io_, root, 9, 3, 0, 0, 4).result.error, platform::err::kInvalidParameter);

  Bytes record(ci::kSize, 0);
  bytes::StoreLe32(record.data(), 1);
  // ask sends the port-1 record with chosen input and output lengths, to find the shortest each
  // side accepts.
  auto ask = [&](std::uint32_t inLength, std::uint32_t outLength) {
    return io_.Control(root, usb::kGetNodeConnectionInformation, record.data(), inLength, record.data(), outLength);
  };
  EXPECT_EQ(ask(3, ci::kSize).error, platform::err::kInvalidParameter) << "no whole port number";
  // The output must reach through the 4-byte status field. One byte less is refused; exactly that
  // much succeeds and returns only that many bytes.
  EXPECT_EQ(ask(ci::kSize, ci::kConnectionStatus + 3).error, platform::err::kInsufficientBuffer);
  const auto shortest = ask(ci::kSize, ci::kConnectionStatus + 4);
  ASSERT_TRUE(shortest.ok) << "the status is the last field a client needs";
  EXPECT_EQ(shortest.bytesReturned, ci::kConnectionStatus + 4);
  // A null input with zero length is rejected even when there is room for the reply.
  EXPECT_EQ(io_.Control(root, usb::kGetNodeConnectionInformation, nullptr, 0, record.data(), ci::kSize).error,
            platform::err::kInvalidParameter);
  EXPECT_EQ(io_.Control(root, 0x00220424, record.data(), ci::kSize, record.data(), ci::kSize).error, 1u)
      << "a controller request on a hub";
}

TEST_F(GapsStation, ConnectionNameNamesTheHubOnThePort) {
  namespace cn = usb::connection_name;
  const platform::OsHandle root = RootHub();
  // Port 3 of the root hub carries the ASMedia hub, whose name comes back and then opens.
  const test::UsbReply name = test::NameRequest(io_, root, usb::kGetNodeConnectionName, cn::kSize, 3);
  ASSERT_TRUE(name.result.ok);
  const std::string expected = "USB#VID_174C&PID_2074#HUB0003";
  EXPECT_EQ(test::NameIn(name, cn::kName), expected);
  EXPECT_EQ(bytes::LoadLe32(&name.record[cn::kConnectionIndex]), 3u);
  // The 29 characters plus a terminator, at two bytes each, give kName + 60.
  EXPECT_EQ(bytes::LoadLe32(&name.record[cn::kActualLength]), cn::kName + 2 * (expected.size() + 1));
  const platform::OsHandle hub = Open(expected);
  EXPECT_EQ(test::NodeInformation(io_, hub).record[usb::node_information::kNumberOfPorts], 4);

  for (std::uint32_t port : {2u, 6u}) {  // empty; a keyboard
    SCOPED_TRACE(port);
    const test::UsbReply none = test::NameRequest(io_, root, usb::kGetNodeConnectionName, cn::kSize, port);
    ASSERT_TRUE(none.result.ok);
    EXPECT_EQ(test::NameIn(none, cn::kName), "");
    // A port with no hub on it, whether empty or holding a device, still succeeds. Its name is
    // empty, and its ActualLength covers only the terminator.
    EXPECT_EQ(bytes::LoadLe32(&none.record[cn::kActualLength]), cn::kName + 2);
  }
}

TEST_F(GapsStation, StringDescriptorsAsTheWalkReadsThem) {
  const platform::OsHandle via = ViaHub();
  // String index 0 is the language list, and 4 bytes take its header and first language ID.
  const test::UsbReply languages = test::Descriptor(io_, via, 1, 3, 0, 0, 4);
  ASSERT_TRUE(languages.result.ok);
  EXPECT_EQ(languages.result.bytesReturned, dr::kData + 4);
  // bLength 4, type 3, then language 0x0409 in little-endian order.
  EXPECT_EQ(Bytes(languages.record.begin() + dr::kData, languages.record.begin() + dr::kData + 4),
            (Bytes{4, 3, 0x09, 0x04}));

  const test::UsbReply serial = test::Descriptor(io_, via, 1, 3, 3, 0x0409, 255);
  ASSERT_TRUE(serial.result.ok);
  const std::string text = "KVNBRG000201";
  // bytesReturned counts the setup packet ahead of kData plus the whole descriptor, so 12
  // characters give kData + 26.
  EXPECT_EQ(serial.result.bytesReturned, dr::kData + 2 + 2 * text.size());
  EXPECT_EQ(serial.record[dr::kData], 2 + 2 * text.size()) << "bLength";
  EXPECT_EQ(serial.record[dr::kData + 1], 3);
  EXPECT_EQ(test::StringIn(serial), text);
  EXPECT_EQ(bytes::LoadLe16(&serial.record[dr::kData + 2]), 'K') << "UTF-16, little-endian";
  // The setup packet comes back as it went.
  EXPECT_EQ(serial.record[dr::kRequestType], 0x80);
  EXPECT_EQ(serial.record[dr::kRequest], 6);
  // Type 3 in the high byte and index 3 in the low byte.
  EXPECT_EQ(bytes::LoadLe16(&serial.record[dr::kValue]), 0x0303);
  EXPECT_EQ(bytes::LoadLe16(&serial.record[dr::kIndex]), 0x0409);
  EXPECT_EQ(bytes::LoadLe16(&serial.record[dr::kLength]), 255);

  EXPECT_EQ(test::StringIn(test::Descriptor(io_, via, 1, 3, 1, 0x0409, 255)), "KVN");
  EXPECT_EQ(test::StringIn(test::Descriptor(io_, via, 1, 3, 2, 0x0409, 255)), "USB3.0 Bridge");
  // wLength 10 cuts the reply to ten descriptor bytes, from which StringIn would read four
  // characters.
  const test::UsbReply cut = test::Descriptor(io_, via, 1, 3, 3, 0x0409, 10);
  EXPECT_EQ(cut.result.bytesReturned, dr::kData + 10) << "wLength bounds the reply";
  EXPECT_EQ(cut.record[dr::kData], 2 + 2 * text.size()) << "bLength still tells the whole string";

  // Type 1 with length 18 asks for the device descriptor, which must match byte for byte the copy
  // in the connection record.
  const test::UsbReply device = test::Descriptor(io_, via, 1, 1, 0, 0, 18);
  ASSERT_TRUE(device.result.ok);
  const test::UsbReply connection = test::Connection(io_, via, 1);
  EXPECT_TRUE(std::equal(device.record.begin() + dr::kData, device.record.begin() + dr::kData + 18,
                         connection.record.begin() + ci::kDescriptor))
      << "the device descriptor is the one in the connection information";
}

TEST_F(GapsStation, DescriptorRequestsTheDeviceDoesNotAnswer) {
  const platform::OsHandle via = ViaHub();
  struct Case {
    const char* what;
    std::uint32_t port;
    std::uint8_t type, index;
    std::uint16_t language;
    std::uint32_t error;
  };
  // A string index or language the device lacks and a configuration descriptor each come back as
  // kGenFailure, while a port with nothing on it gives kDeviceNotConnected.
  for (const Case& c : {Case{"string it does not have", 1, 3, 4, 0x0409, platform::err::kGenFailure},
                        Case{"another language", 1, 3, 3, 0x0407, platform::err::kGenFailure},
                        Case{"configuration descriptor", 1, 2, 0, 0, platform::err::kGenFailure},
                        Case{"nothing on the port", 2, 3, 0, 0, platform::err::kDeviceNotConnected}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::Descriptor(io_, via, c.port, c.type, c.index, c.language, 255).result.error, c.error);
  }
  // A hand-built setup packet for port 1.
  Bytes setup(dr::kSize, 0);
  bytes::StoreLe32(setup.data(), 1);
  setup[dr::kRequestType] = 0x00;  // host to device
  setup[dr::kRequest] = dr::kGetDescriptor;
  // The same GET_DESCRIPTOR with the direction bit clear fails like a device refusal.
  EXPECT_EQ(io_.Control(via, usb::kGetDescriptorFromNodeConnection, setup.data(), dr::kSize, setup.data(), dr::kSize)
                .error,
            platform::err::kGenFailure);
  // An input shorter than the setup packet is a parameter error rather than a device failure.
  EXPECT_EQ(io_.Control(via, usb::kGetDescriptorFromNodeConnection, setup.data(), dr::kData - 1, setup.data(),
                        dr::kSize)
                .error,
            platform::err::kInvalidParameter);

  // The bridge without a serial string reports index 0 and stalls on index 3.
  const platform::OsHandle asmedia = AsmediaHub();
  EXPECT_EQ(test::Connection(io_, asmedia, 2).record[ci::kISerialNumber], 0);
  EXPECT_EQ(test::Descriptor(io_, asmedia, 2, 3, 3, 0x0409, 255).result.error, platform::err::kGenFailure);
}

}  // namespace
}  // namespace vk::sim
