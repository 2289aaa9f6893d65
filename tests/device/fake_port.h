#pragma once
// A scripted port for the device layer's tests: records every open and request
// byte for byte, and answers through handlers the test sets.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scaled_clock.h"

namespace vk::testing {

struct RecordedRequest {
  std::string path;  // path the handle was opened with
  std::uint32_t code = 0;
  std::vector<std::uint8_t> in;
  std::uint32_t outLength = 0;
};

class FakeDeviceIo final : public platform::DeviceIo {
 public:
  // Return an error to refuse the open, 0 to accept it.
  std::function<std::uint32_t(const std::string& path)> onOpen = [](const std::string&) { return 0u; };
  // Answers a request; `out` may alias the input.
  std::function<platform::IoResult(const RecordedRequest&, std::uint8_t* out)> onControl =
      [](const RecordedRequest& r, std::uint8_t*) { return platform::IoResult{true, 0, r.outLength}; };

  std::vector<std::string> opens;
  std::vector<RecordedRequest> requests;
  int closes = 0;

  platform::OpenResult Open(std::string_view path, std::uint32_t, std::uint32_t, std::uint32_t) override {
    opens.emplace_back(path);
    if (const std::uint32_t error = onOpen(std::string(path))) return {platform::kInvalidHandle, error};
    const platform::OsHandle h = next_++;
    open_[h] = std::string(path);
    return {h, 0};
  }
  platform::IoResult Control(platform::OsHandle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                             void* out, std::uint32_t outLength) override {
    RecordedRequest r;
    r.path = open_.count(handle) ? open_[handle] : "?";
    r.code = code;
    const auto* p = static_cast<const std::uint8_t*>(in);
    if (p) r.in.assign(p, p + inLength);
    r.outLength = outLength;
    requests.push_back(r);
    return onControl(requests.back(), static_cast<std::uint8_t*>(out));
  }
  bool Close(platform::OsHandle handle) override {
    ++closes;
    return open_.erase(handle) > 0;
  }
  std::size_t OpenCount() const { return open_.size(); }
  std::vector<std::uint32_t> Codes() const {
    std::vector<std::uint32_t> codes;
    for (const auto& r : requests) codes.push_back(r.code);
    return codes;
  }

 private:
  platform::OsHandle next_ = 100;
  std::map<platform::OsHandle, std::string> open_;
};

class FakeSystem final : public platform::SystemInfo {
 public:
  std::uint32_t major = 10;
  std::uint32_t OsMajorVersion() override { return major; }
  std::optional<bool> QueryWow64() override { return std::nullopt; }
  std::string SystemDirectory() override { return "C:\\Windows\\system32"; }
  std::uint32_t LogicalDrives() override { return 0; }
  bool EnableLoadDriverPrivilege() override { return true; }
};

// The parts of the port the device layer never touches.
struct Unused final : platform::DeviceSetup, platform::Services, platform::Processes, platform::Libraries,
                      platform::Files, platform::DebugOutput, platform::Synchronization {
  std::optional<std::vector<platform::DeviceListMember>> PresentInterfaces(std::string_view) override { return {}; }
  std::optional<std::vector<platform::DeviceListMember>> PresentDevices(std::string_view) override { return {}; }
  std::optional<std::string> InstanceId(platform::DevNode) override { return {}; }
  std::optional<std::string> Property(platform::DevNode, platform::DeviceProperty) override { return {}; }
  std::optional<std::vector<std::string>> HardwareIdList(platform::DevNode) override { return {}; }
  std::optional<std::uint32_t> Address(platform::DevNode) override { return {}; }
  std::optional<platform::DevNode> Parent(platform::DevNode) override { return {}; }
  std::uint32_t Create(std::string_view, std::string_view, std::uint32_t, std::uint32_t, std::string_view) override {
    return 1;
  }
  std::uint32_t Start(std::string_view) override { return 1; }
  std::uint32_t Stop(std::string_view) override { return 1; }
  std::uint32_t Delete(std::string_view) override { return 1; }
  std::uint32_t QueryStartType(std::string_view, std::uint32_t&) override { return 1; }
  std::uint32_t QueryState(std::string_view, platform::ServiceState&) override { return 1; }
  platform::StartResult StartHidden(std::string_view, std::string_view) override { return {platform::kNoProcess, 2}; }
  bool Wait(platform::ProcessHandle, std::uint32_t) override { return true; }
  void Close(platform::ProcessHandle) override {}
  platform::LoadResult Load(std::string_view) override { return {nullptr, 126}; }
  void* FindExport(platform::LibraryHandle, std::string_view) override { return nullptr; }
  void Free(platform::LibraryHandle) override {}
  bool Exists(std::string_view) override { return false; }
  std::uint32_t Write(std::string_view, std::span<const std::uint8_t>) override { return 5; }
  std::uint32_t ReplaceAtomically(std::string_view, std::span<const std::uint8_t>) override { return 5; }
  std::optional<std::vector<std::uint8_t>> Read(std::string_view, std::size_t) override { return {}; }
  void Write(std::string_view) override {}
  std::unique_ptr<platform::NamedMutex> CreateNamedMutex(std::string_view) override { return nullptr; }
};

struct FakePort {
  platform::ScaledClock clock{0.001};
  FakeDeviceIo io;
  FakeSystem system;
  Unused unused;
  platform::Platform port{clock,  io,     unused, system, unused, unused,
                          unused, unused, unused, unused};
};

}  // namespace vk::testing
