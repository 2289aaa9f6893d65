#pragma once
// A drive behind the NVMe miniport, scripted by the test: every NVMe command
// reaching the fake port is handed to `answer`, which fills the data and
// returns the completion's status field (SCT << 8 | SC).
#include <cstring>
#include <functional>
#include <span>

#include "../device/fake_port.h"
#include "../device/test_handle.h"
#include "platform/bytes.h"
#include "platform/control_codes.h"
#include "platform/nvme_miniport_record.h"

namespace vk::testing {

struct SentCommand {
  std::array<std::uint8_t, 64> submission{};
  std::uint32_t controlCode = 0;
  std::vector<std::uint8_t> data;  // what the station sent along
  std::uint8_t Opcode() const { return submission[0]; }
  std::uint32_t Dword(int i) const { return bytes::LoadLe32(&submission[4 * static_cast<std::size_t>(i)]); }
};

class FakeDrive {
 public:
  FakePort fake;
  TestHandle handle{fake.port};
  std::vector<SentCommand> sent;
  bool transportFails = false;
  std::function<std::uint16_t(const SentCommand&, std::span<std::uint8_t> data)> answer =
      [](const SentCommand&, std::span<std::uint8_t>) { return std::uint16_t{0}; };

  FakeDrive() {
    namespace rec = platform::nvme_record;
    fake.io.onControl = [this](const RecordedRequest& r, std::uint8_t* out) {
      if (r.code == platform::ioctl::kStorageQueryProperty) {
        bytes::StoreLe32(out + 28, 17);
        return platform::IoResult{true, 0, 36};
      }
      if (r.code == platform::ioctl::kScsiGetAddress) {
        std::memset(out, 0, 8);
        out[4] = 2;
        return platform::IoResult{true, 0, 8};
      }
      if (r.code != platform::ioctl::kScsiMiniport || transportFails) return platform::IoResult{false, 31, 0};
      SentCommand c;
      std::copy_n(r.in.begin() + rec::kSubmission, 64, c.submission.begin());
      c.controlCode = bytes::LoadLe32(&r.in[rec::kControlCode]);
      const std::uint32_t dataLength = bytes::LoadLe32(&r.in[rec::kDataBufferLen]);
      const std::size_t carried = std::min<std::size_t>(dataLength, r.in.size() - rec::kRecordBase);
      c.data.assign(r.in.begin() + rec::kData, r.in.begin() + static_cast<long>(rec::kData + carried));
      sent.push_back(c);
      std::span<std::uint8_t> data(out + rec::kData, std::min<std::size_t>(dataLength, r.outLength - rec::kData));
      const std::uint16_t status = answer(c, data);
      bytes::StoreLe16(out + rec::kStatus, static_cast<std::uint16_t>((status << 1) | 1));
      return platform::IoResult{true, 0, r.outLength};
    };
    handle.OpenPhysicalDrive(1);
    handle.QueryAddressAndBus();
    handle.Close();
    handle.SetKindFlags(device::KIND_PHYSICAL_DRIVE | device::KIND_NVME_MINIPORT);
  }
};

}  // namespace vk::testing
