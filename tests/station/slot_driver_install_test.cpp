// Installing and starting the slot driver against a scripted service control
// manager: a driver already running is replaced, an old driver that stays
// loaded stops the install, and a service that does not start is removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../device/fake_port.h"
#include "platform/errors.h"
#include "station/slot_driver.h"

namespace vk::station {
namespace {

// One driver "PciProbe": its device opens exactly while it is loaded. Every
// service and file operation is logged in order.
struct DriverState {
  bool loaded = false;        // the driver is in memory and its device opens
  bool serviceExists = false;
  bool stopWorks = true;      // a driver that cannot be stopped stays loaded
  bool startWorks = true;
  std::vector<std::string> log;
  std::map<std::string, std::size_t> files;
};

struct ScriptedServices final : platform::Services, DriverState {
  std::uint32_t Create(std::string_view name, std::string_view, std::uint32_t, std::uint32_t startType,
                       std::string_view binary) override {
    log.push_back("create " + std::string(name) + " " + std::string(binary));
    if (serviceExists) return platform::err::kServiceExists;
    serviceExists = startType == platform::kStartDemand;
    return 0;
  }
  std::uint32_t Start(std::string_view) override {
    log.push_back("start");
    if (!serviceExists) return platform::err::kServiceDoesNotExist;
    if (!startWorks) return platform::err::kGenFailure;
    loaded = true;
    return 0;
  }
  std::uint32_t Stop(std::string_view) override {
    log.push_back("stop");
    if (!serviceExists || !loaded) return platform::err::kServiceNotActive;
    if (!stopWorks) return platform::err::kGenFailure;
    loaded = false;
    return 0;
  }
  std::uint32_t Delete(std::string_view) override {
    log.push_back("delete");
    if (!serviceExists) return platform::err::kServiceDoesNotExist;
    serviceExists = false;
    return 0;
  }
  std::uint32_t QueryStartType(std::string_view, std::uint32_t& startType) override {
    if (!serviceExists) return platform::err::kServiceDoesNotExist;
    startType = platform::kStartDemand;
    return 0;
  }
  std::uint32_t QueryState(std::string_view, platform::ServiceState& state) override {
    if (!serviceExists) return platform::err::kServiceDoesNotExist;
    state = loaded ? platform::ServiceState::Running : platform::ServiceState::Stopped;
    return 0;
  }
};

struct ScriptedFiles final : platform::Files {
  explicit ScriptedFiles(DriverState& state) : s(state) {}
  bool Exists(std::string_view path) override { return s.files.count(std::string(path)) > 0; }
  std::uint32_t Delete(std::string_view path) override {
    s.log.push_back("delete file");
    if (s.loaded) return platform::err::kAccessDenied;  // a loaded driver holds its file
    s.files.erase(std::string(path));
    return 0;
  }
  std::uint32_t Write(std::string_view path, std::span<const std::uint8_t> bytes) override {
    s.log.push_back("write file");
    if (s.loaded && Exists(path)) return platform::err::kSharingViolation;
    s.files[std::string(path)] = bytes.size();
    return 0;
  }
  std::uint32_t ReplaceAtomically(std::string_view, std::span<const std::uint8_t>) override { return 5; }
  std::optional<std::vector<std::uint8_t>> Read(std::string_view, std::size_t) override { return {}; }
  DriverState& s;
};

struct Install : ::testing::Test {
  testing::FakePort fake;
  ScriptedServices station;
  ScriptedFiles files{station};
  platform::Platform port{fake.clock, fake.io,       fake.unused, fake.system, station,
                          fake.unused, fake.unused, files,       fake.unused, fake.unused};
  SlotDriver driver{port};

  void SetUp() override {
    fake.io.onOpen = [this](const std::string& path) {
      return path == "\\??\\PciProbeDev" && station.loaded ? 0u : platform::err::kFileNotFound;
    };
  }
  // A driver of an earlier run, with its service and file.
  void Running() {
    station.loaded = station.serviceExists = true;
    station.files["C:\\Windows\\PciProbe.sys"] = 1;
  }
};

TEST_F(Install, FreshInstallWritesCreatesAndStarts) {
  ASSERT_TRUE(driver.InstallAndStart());
  EXPECT_TRUE(station.loaded);
  EXPECT_TRUE(station.serviceExists);
  EXPECT_EQ(station.log.back(), "start");
  EXPECT_EQ(fake.io.OpenCount(), 0u) << "the device is closed again";
}

TEST_F(Install, DriverAlreadyRunningIsStoppedAndReplaced) {
  Running();
  ASSERT_TRUE(driver.InstallAndStart());
  EXPECT_TRUE(station.loaded);
  EXPECT_TRUE(station.serviceExists);
  // The old driver is stopped and its service deleted before its file is replaced.
  const auto at = [&](const std::string& entry) {
    return std::find(station.log.begin(), station.log.end(), entry) - station.log.begin();
  };
  EXPECT_LT(at("stop"), at("write file"));
  EXPECT_LT(at("delete"), at("write file"));
  EXPECT_LT(at("write file"), at("create PciProbe C:\\Windows\\PciProbe.sys"));
  EXPECT_EQ(station.log.back(), "start");
}

TEST_F(Install, OldDriverThatStaysLoadedStopsTheInstall) {
  Running();
  station.stopWorks = false;
  EXPECT_FALSE(driver.InstallAndStart());
  EXPECT_EQ(std::count(station.log.begin(), station.log.end(), "start"), 0) << station.log.back();
  for (const auto& entry : station.log) EXPECT_NE(entry.rfind("create", 0), 0u) << "no service is created";

  // Its file is released but the driver is still in memory: the new file is
  // written, yet the device still opens, so nothing is started.
  station.log.clear();
  station.files.clear();
  fake.io.onOpen = [](const std::string& path) { return path == "\\??\\PciProbeDev" ? 0u : 2u; };
  station.loaded = false;
  EXPECT_FALSE(driver.InstallAndStart());
  EXPECT_EQ(std::count(station.log.begin(), station.log.end(), "write file"), 1);
  EXPECT_EQ(std::count(station.log.begin(), station.log.end(), "start"), 0);
}

TEST_F(Install, ServiceThatDoesNotStartIsDeletedAgain) {
  station.startWorks = false;
  EXPECT_FALSE(driver.InstallAndStart());
  EXPECT_FALSE(station.serviceExists) << "a failed start leaves no service behind";
  EXPECT_EQ(station.log.back(), "delete");
  EXPECT_FALSE(station.loaded);
}

}  // namespace
}  // namespace vk::station
