/*
 * Places the drives a scan found on the 16 display rows in one of three ways: USB drives by their
 * sorted port codes, tester drives by walking three board records in a fixed port order per
 * switch, or plain slot order. Every placement goes through Assign, so out-of-range rows are
 * dropped.
 */
#include "console/row_layout.h"

#include "platform/bytes.h"

namespace vk::console {

namespace {

// One-based switch port numbers, in the order their rows are filled for one switch and board
// width.
constexpr int kOrder8748x4[] = {3, 4, 8, 7};
constexpr int kOrder8748x8[] = {1, 2, 3, 4, 8, 7, 6, 5};
constexpr int kOrder8618[] = {2, 7, 9, 11, 1, 4, 5, 6, 3, 8, 10, 12};
constexpr int kOrder8673[] = {1, 2, 3, 4};

constexpr std::size_t kRecordSize = 600;
// Byte offsets in each board record. Port p's code sits at 316 + 24 * (p - 1), so port 3's is at
// 364.
constexpr std::size_t kIdentityWord = 0, kPresentWord = 4, kPortMaskWord = 12, kPortCodeBase = 316, kPortStride = 24;
constexpr int kSwitchPorts = 12;

// Byte 0 is the lowest, so Byte(0x11223344, 1) is 0x33.
std::uint8_t Byte(std::uint32_t code, int i) { return static_cast<std::uint8_t>(code >> (8 * i)); }

void Assign(Rows& rows, int row, const DeviceInfo& info) {
  // Whatever a device reports, only the 16 rows are written.
  if (row < 0 || row >= kRows) return;
  rows[static_cast<std::size_t>(row)] = info;
}

}  // namespace

// Any other pairing gives an empty order, and LayOutPcieTester then places nothing.
std::span<const int> SwitchPortOrder(std::uint32_t switchIdentity, int portsPerBoard) {
  if (switchIdentity == 0x874810B5 && portsPerBoard == 4) return kOrder8748x4;
  if (switchIdentity == 0x874810B5 && portsPerBoard == 8) return kOrder8748x8;
  if (switchIdentity == 0x861810B5 && portsPerBoard == 12) return kOrder8618;
  if (switchIdentity == 0x867320B5 && portsPerBoard == 4) return kOrder8673;
  return {};
}

void LayOutUsb(Rows& rows, int count, const PortCodeOf& portCode, const DiskOf& disk) {
  std::array<std::uint32_t, kRows> codes{};
  std::array<int, kRows> slotOf{};
  slotOf.fill(-1);
  for (int i = 0; i < count && i < kRows; ++i) {
    codes[static_cast<std::size_t>(i)] = portCode(i);
    slotOf[static_cast<std::size_t>(i)] = i;
  }
  // The non-zero codes in ascending order; each keeps its drive.
  for (int i = 0; i < count && i < kRows; ++i) {
    // Pairs involving a zero code are skipped, so zeros stay where they are while the non-zero
    // codes end up ascending.
    for (int k = i + 1; k < kRows; ++k) {
      auto& a = codes[static_cast<std::size_t>(i)];
      auto& b = codes[static_cast<std::size_t>(k)];
      if (a != 0 && b != 0 && a > b) {
        std::swap(a, b);
        std::swap(slotOf[static_cast<std::size_t>(i)], slotOf[static_cast<std::size_t>(k)]);
      }
    }
  }
  int base = 0;
  std::uint8_t group = Byte(codes[0], 2);
  int groupSize = Byte(codes[0], 1);
  bool inGroup = false;
  for (int i = 0; i < kRows; ++i) {
    const std::uint32_t code = codes[static_cast<std::size_t>(i)];
    if (code == 0) continue;
    DeviceInfo info;
    info.disk = disk(slotOf[static_cast<std::size_t>(i)]);
    info.deviceNumber = info.disk ? info.disk->GetDeviceNumber() : 0;
    // A top byte of 0xFF takes the next single row. Other codes carry group (byte 2), group size
    // (byte 1) and port (byte 0). Example: 0x00050402 goes to row 1; 0x00060201 advances base by 4
    // to row 4; then 0xFF000000 advances base by 2 to row 6.
    if (Byte(code, 3) == 0xFF) {
      if (inGroup) {
        base += groupSize;
        inGroup = false;
      }
      Assign(rows, base, info);
      base += 1;
    } else {
      inGroup = true;
      if (Byte(code, 2) != group) {
        base += groupSize;
        group = Byte(code, 2);
        groupSize = Byte(code, 1);
      }
      info.port = Byte(code, 0);
      info.groupId = group;
      Assign(rows, base + Byte(code, 0) - 1, info);
    }
  }
}

void LayOutPcieTester(Rows& rows, int count, std::span<const std::uint8_t> records, std::uint32_t switchIdentity,
                      int portsPerBoard, const PortCodeOf& portCode, const DiskOf& disk) {
  const std::span<const int> order = SwitchPortOrder(switchIdentity, portsPerBoard);
  // All three records must be present, even for absent boards.
  if (order.empty() || records.size() < 3 * kRecordSize) return;
  int row = 0;
  for (int board = 0; board < 3; ++board) {
    const std::uint8_t* record = records.data() + board * kRecordSize;
    // An absent board adds no rows; the next board continues numbering.
    if (bytes::LoadLe32(record + kPresentWord) == 0) continue;
    const auto boardId = static_cast<std::int32_t>(bytes::LoadLe32(record + kIdentityWord));
    const std::uint32_t mask = bytes::LoadLe32(record + kPortMaskWord);
    // Every port in the order gets a row, even one outside the mask, showing just the board's
    // identity.
    for (const int p : order) {
      DeviceInfo info;
      info.groupId = boardId;
      if (p >= 1 && p <= kSwitchPorts && ((mask >> (p - 1)) & 1)) {
        info.boardIndex = board;
        const std::uint32_t code = bytes::LoadLe32(record + kPortCodeBase + kPortStride * static_cast<std::size_t>(p - 1));
        // The first slot whose drive reports this port's code wins.
        for (int slot = 0; slot < count; ++slot) {
          controller::DiskDevice* d = disk(slot);
          if (d && portCode(slot) == code) {
            info.port = p - 1;
            info.disk = d;
            info.deviceNumber = d->GetDeviceNumber();
            break;
          }
        }
      }
      // Three full boards give more rows than fit; Assign drops the extras.
      Assign(rows, row++, info);
    }
  }
}

void LayOutPlain(Rows& rows, int count, const DiskOf& disk) {
  // Slot i goes to row i; rows at or past count are left untouched.
  for (int i = 0; i < count && i < kRows; ++i) {
    DeviceInfo info;
    info.disk = disk(i);
    info.deviceNumber = info.disk ? info.disk->GetDeviceNumber() : 0;
    rows[static_cast<std::size_t>(i)] = info;
  }
}

}  // namespace vk::console
