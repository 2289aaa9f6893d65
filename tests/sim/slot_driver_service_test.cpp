// The slot driver's life on the machine: its file, its service, its device.
// The device is there only while the service runs; the running driver holds
// its file; a handle does not outlive the run it was opened in.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/services.h"
#include "sim/sim_errors.h"
#include "slot_client.h"

namespace vk::sim {
namespace {

namespace sd = slot_driver;
using test::Bytes;

// Every test starts on a built-in "pcie-8618" machine with no driver file and no service. port_
// refers into machine_, which is declared first.
class SlotDriverService : public testing::Test {
 protected:
  SlotDriverService()
      : machine_(test::FastMachine(test::MustLoad("pcie-8618"))), port_(machine_->Port()) {}

  platform::OpenResult OpenDevice() {
    return port_.devices.Open(sd::kDevicePath, platform::kGenericRead | platform::kGenericWrite,
                              platform::kShareRead | platform::kShareWrite, platform::kOpenExisting);
  }
  std::uint32_t Create(const char* binary = test::kDriverFile) {
    return port_.services.Create(sd::kServiceName, sd::kServiceName, platform::kServiceKernelDriver,
                                 platform::kStartDemand, binary);
  }
  // Sends a 4-byte identity request and returns true only if the device answers on that handle.
  bool Answers(platform::OsHandle h) {
    Bytes out(4);
    return port_.devices.Control(h, sd::kQuery8618, nullptr, 0, out.data(), 4).ok;
  }

  std::unique_ptr<Machine> machine_;
  platform::Platform& port_;
};

TEST_F(SlotDriverService, DeviceLivesWhileTheServiceRuns) {
  auto& sc = port_.services;
  // Before any service exists, the missing device is reported as file not found.
  EXPECT_EQ(OpenDevice().error, platform::err::kFileNotFound) << "no driver yet";
  ASSERT_EQ(Create(), 0u);
  // A created service with no image on disk fails to start with file not found, and the device
  // stays absent.
  EXPECT_EQ(sc.Start(sd::kServiceName), platform::err::kFileNotFound) << "the image is not written yet";
  EXPECT_EQ(OpenDevice().error, platform::err::kFileNotFound);

  ASSERT_EQ(port_.files.Write(test::kDriverFile, test::DriverImage()), 0u);
  ASSERT_EQ(sc.Start(sd::kServiceName), 0u);
  // Starting a service that is already running reports kServiceAlreadyRunning and does not start
  // it twice.
  EXPECT_EQ(sc.Start(sd::kServiceName), platform::err::kServiceAlreadyRunning);
  const auto first = OpenDevice();
  ASSERT_NE(first.handle, platform::kInvalidHandle) << first.error;
  const auto second = port_.devices.Open("\\??\\pciprobedev", 0, 0, platform::kOpenExisting);
  ASSERT_NE(second.handle, platform::kInvalidHandle) << "the name is case-insensitive";
  EXPECT_TRUE(Answers(first.handle));

  // A loaded driver holds its file.
  EXPECT_EQ(port_.files.Delete(test::kDriverFile), platform::err::kSharingViolation);
  // The refused delete leaves the file in place.
  EXPECT_TRUE(port_.files.Exists(test::kDriverFile));
  EXPECT_EQ(port_.files.Write(test::kDriverFile, test::DriverImage()), platform::err::kSharingViolation);

  ASSERT_EQ(sc.Stop(sd::kServiceName), 0u);
  EXPECT_EQ(sc.Stop(sd::kServiceName), platform::err::kServiceNotActive);
  EXPECT_EQ(OpenDevice().error, platform::err::kFileNotFound) << "the device went with the driver";
  // A handle opened before the stop no longer answers, and its requests report
  // kDeviceNotConnected.
  EXPECT_FALSE(Answers(first.handle));
  Bytes out(4);
  EXPECT_EQ(port_.devices.Control(first.handle, sd::kQuery, nullptr, 0, out.data(), 4).error,
            platform::err::kDeviceNotConnected);

  // Started again: a new device; handles of the old one stay dead.
  ASSERT_EQ(sc.Start(sd::kServiceName), 0u);
  // After the restart, the handle from the earlier run stays dead; only a new open answers.
  EXPECT_FALSE(Answers(second.handle));
  const auto third = OpenDevice();
  ASSERT_NE(third.handle, platform::kInvalidHandle);
  EXPECT_TRUE(Answers(third.handle));
  // Close still succeeds on the dead handles, which the final count of zero open handles needs.
  for (auto h : {first.handle, second.handle, third.handle}) EXPECT_TRUE(port_.devices.Close(h));

  ASSERT_EQ(sc.Stop(sd::kServiceName), 0u);
  EXPECT_EQ(port_.files.Delete(test::kDriverFile), 0u) << "a stopped driver lets its file go";
  EXPECT_FALSE(port_.files.Exists(test::kDriverFile));
  EXPECT_EQ(machine_->OpenHandleCount(), 0);
}

// Each case uses a fresh machine. The 31-byte header alone loads, so the filler does not matter. A
// different byte 3, a 30-byte cut or an empty file fails with kInvalidImageHash.
TEST_F(SlotDriverService, OnlyTheDriverImageLoads) {
  struct Case {
    const char* what;
    Bytes file;
    std::uint32_t error;
  };
  Bytes image = test::DriverImage();
  Bytes otherName = image;
  otherName[3] = 'Q';  // "MZ QciProbe ..."
  const Bytes header(image.begin(), image.begin() + 31);  // "MZ PciProbe slot control driver"
  const Bytes cut(image.begin(), image.begin() + 30);
  for (const Case& c : {Case{"the image", image, 0}, Case{"its header alone", header, 0},
                        Case{"another driver", otherName, err::kInvalidImageHash},
                        Case{"a header cut short", cut, err::kInvalidImageHash},
                        Case{"an empty file", {}, err::kInvalidImageHash}}) {
    SCOPED_TRACE(c.what);
    auto machine = test::FastMachine(test::MustLoad("pcie-8618"));
    auto& port = machine->Port();
    ASSERT_EQ(port.files.Write(test::kDriverFile, c.file), 0u);
    ASSERT_EQ(port.services.Create(sd::kServiceName, sd::kServiceName, platform::kServiceKernelDriver,
                                   platform::kStartDemand, "\\??\\C:\\Windows\\PciProbe.sys"),
              0u);
    EXPECT_EQ(port.services.Start(sd::kServiceName), c.error);
    platform::ServiceState state{};
    ASSERT_EQ(port.services.QueryState(sd::kServiceName, state), 0u);
    // A failed start leaves the service created but stopped.
    EXPECT_EQ(state, c.error ? platform::ServiceState::Stopped : platform::ServiceState::Running);
    // A driver that did not load holds nothing.
    EXPECT_EQ(port.files.Delete(test::kDriverFile), c.error ? 0u : platform::err::kSharingViolation);
  }
}

TEST_F(SlotDriverService, ControlManagerErrors) {
  auto& sc = port_.services;
  ASSERT_EQ(port_.files.Write(test::kDriverFile, test::DriverImage()), 0u);
  // Start and stop of a service that was never created report that it does not exist.
  EXPECT_EQ(sc.Start(sd::kServiceName), platform::err::kServiceDoesNotExist);
  EXPECT_EQ(sc.Stop(sd::kServiceName), platform::err::kServiceDoesNotExist);
  ASSERT_EQ(Create(), 0u);
  EXPECT_EQ(Create(), platform::err::kServiceExists);
  // Stopping a created service that is not running reports kServiceNotActive.
  EXPECT_EQ(sc.Stop(sd::kServiceName), platform::err::kServiceNotActive);
  ASSERT_EQ(sc.Start(sd::kServiceName), 0u);

  // Deleted while running: marked, and gone only once it stops.
  ASSERT_EQ(sc.Delete(sd::kServiceName), 0u);
  // Once the service is marked for deletion, both a second delete and a new create of the same
  // name report kServiceMarkedForDelete.
  EXPECT_EQ(sc.Delete(sd::kServiceName), platform::err::kServiceMarkedForDelete);
  EXPECT_EQ(Create(), platform::err::kServiceMarkedForDelete);
  const auto open = OpenDevice();
  EXPECT_NE(open.handle, platform::kInvalidHandle) << "still running";
  port_.devices.Close(open.handle);
  EXPECT_EQ(port_.files.Delete(test::kDriverFile), platform::err::kSharingViolation);
  ASSERT_EQ(sc.Stop(sd::kServiceName), 0u);
  platform::ServiceState state{};
  // After the stop the marked service is gone, its file is released, and the name can be created
  // again.
  EXPECT_EQ(sc.QueryState(sd::kServiceName, state), platform::err::kServiceDoesNotExist);
  EXPECT_EQ(port_.files.Delete(test::kDriverFile), 0u);
  EXPECT_EQ(Create(), 0u);
}

}  // namespace
}  // namespace vk::sim
