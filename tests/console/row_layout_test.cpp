// Laying the targets out over the 16 rows, and the cell texts.
#include <gtest/gtest.h>

#include <vector>

#include "console/device_list.h"
#include "console/row_layout.h"
#include "platform/bytes.h"

namespace vk::console {
namespace {

// Drives stand for themselves by slot; the layout only compares pointers.
struct Targets {
  // The port code each slot reports, indexed by slot; a slot past the end of this vector reports
  // 0.
  std::vector<std::uint32_t> codes;
  std::array<controller::DiskDevice, 16> disks;
  PortCodeOf PortCode() const {
    // The lambda captures this, so the callable stays valid only while this Targets object lives.
    return [this](int slot) { return slot < static_cast<int>(codes.size()) ? codes[static_cast<std::size_t>(slot)] : 0u; };
  }
  DiskOf Disk() {
    // Gives the address of the slot's own entry in disks, or nullptr for a slot past the end of
    // codes, so a row can later be traced back to its slot by pointer alone.
    return [this](int slot) { return slot < static_cast<int>(codes.size()) ? &disks[static_cast<std::size_t>(slot)] : nullptr; };
  }
  // A linear search by pointer identity; a row whose disk is none of these, including a null disk,
  // gives -1.
  int SlotIn(const DeviceInfo& row) const {
    for (std::size_t i = 0; i < disks.size(); ++i)
      if (row.disk == &disks[i]) return static_cast<int>(i);
    return -1;
  }
};

// Turns a whole layout into one vector of slot numbers, so a single EXPECT_EQ compares every row
// at once.
std::vector<int> SlotsByRow(const Rows& rows, const Targets& t) {
  std::vector<int> slots;
  for (const auto& row : rows) slots.push_back(t.SlotIn(row));
  return slots;
}

TEST(UsbLayout, GroupsAndPositions) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> codes;
    std::vector<int> firstRows;  // slot in each of the first rows, -1 empty
  } cases[] = {
      {"one group of three, two drives", {0x00010302, 0x00010301}, {1, 0, -1, -1}},
      {"two groups of two", {0x00010201, 0x00020201}, {0, -1, 1, -1}},
      {"no position: the row after the group's block", {0x00010201, 0xFF000000, 0xFF000001}, {0, -1, 1, 2}},
      {"position 0 is never row -1", {0x00010200, 0x00010201}, {1, -1, -1, -1}},
      {"positions past the 16 rows are dropped", {0x000110FF, 0x00011001}, {1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Targets t;
    t.codes = c.codes;
    Rows rows{};
    LayOutUsb(rows, static_cast<int>(c.codes.size()), t.PortCode(), t.Disk());
    const auto slots = SlotsByRow(rows, t);
    // Only the first firstRows.size() rows are compared; the rows after them are not checked.
    EXPECT_EQ(std::vector<int>(slots.begin(), slots.begin() + static_cast<long>(c.firstRows.size())), c.firstRows);
  }
  // A lone drive, checked field by field: code 0x00010302 lands in row 1 with port 2 and group id
  // 1.
  Targets t;
  t.codes = {0x00010302};
  Rows rows{};
  LayOutUsb(rows, 1, t.PortCode(), t.Disk());
  EXPECT_EQ(rows[1].port, 2);
  EXPECT_EQ(rows[1].groupId, 1);
}

// Three bridge records: board b present with its id, port mask and port codes.
std::array<std::uint8_t, 1800> Records(std::vector<std::tuple<int, std::uint32_t, std::uint32_t>> boards,
                                       std::vector<std::tuple<int, int, std::uint32_t>> ports) {
  // Three 600-byte board records. In each one, offset 0 holds the switch id, offset 4 holds 1 and
  // offset 12 holds the port mask.
  std::array<std::uint8_t, 1800> r{};
  for (auto [board, id, mask] : boards) {
    bytes::StoreLe32(&r[600 * board + 0], id);
    bytes::StoreLe32(&r[600 * board + 4], 1);
    bytes::StoreLe32(&r[600 * board + 12], mask);
  }
  // Port codes start at offset 316, 24 bytes per port, counting ports from 1. For example, board 1
  // port 3 is at 600 + 316 + 48 = 964.
  for (auto [board, port, code] : ports) bytes::StoreLe32(&r[600 * board + 316 + 24 * (port - 1)], code);
  return r;
}

TEST(PcieTesterLayout, SwitchPortOrderBoardAfterBoard) {
  Targets t;
  t.codes = {0x300, 0x700, 0x1300};
  // PEX 8748 with four-slot boards: order 3, 4, 8, 7.
  const auto records = Records({{0, 0x874810B5, 0b11001100}, {1, 0x874810B5, 0b00000100}},
                               {{0, 3, 0x300}, {0, 7, 0x700}, {0, 4, 0x999}, {1, 3, 0x1300}});
  Rows rows{};
  // Board 0 fills rows 0 to 3 in the order 3, 4, 8, 7. Its port 3 holds slot 0 in row 0 and its
  // port 7 holds slot 1 in row 3. Board 1 starts at row 4, where its port 3 holds slot 2. Each
  // row's port field is the switch port less one.
  LayOutPcieTester(rows, 3, records, 0x874810B5, 4, t.PortCode(), t.Disk());
  EXPECT_EQ(SlotsByRow(rows, t), (std::vector<int>{0, -1, -1, 1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(rows[0].port, 2) << "switch port 3";
  EXPECT_EQ(rows[3].port, 6) << "switch port 7";
  EXPECT_EQ(rows[4].boardIndex, 1);
  EXPECT_EQ(rows[1].groupId, static_cast<std::int32_t>(0x874810B5)) << "a populated port without our drive";
  EXPECT_EQ(rows[2].groupId, static_cast<std::int32_t>(0x874810B5));

  // An unknown switch lays out nothing; a mask naming ports past 12 is ignored.
  Rows none{};
  // These are the same records, but the switch id passed does not match, so every row stays empty.
  LayOutPcieTester(none, 3, records, 0x873210B5, 4, t.PortCode(), t.Disk());
  EXPECT_EQ(SlotsByRow(none, t), std::vector<int>(16, -1));
  const auto wild = Records({{0, 0x861810B5, 0xFFFFFFFF}}, {{0, 2, 0x300}});
  Rows rows8618{};
  // Twelve slots per board with every mask bit set: port 2's code 0x300 puts slot 0 in row 0.
  LayOutPcieTester(rows8618, 3, wild, 0x861810B5, 12, t.PortCode(), t.Disk());
  EXPECT_EQ(t.SlotIn(rows8618[0]), 0) << "8618 order starts at port 2";
}

TEST(CellTexts, CapacityModeAndLink) {
  struct Case {
    std::uint64_t blocks;
    const char* capacity;
  } capacities[] = {{0, "0KB"}, {4096000, "2000MB"}, {4096002, "2GB"}, {2048, "1024KB"}, {2050, "1MB"},
                    {1000215216, "488GB"}};
  // The cases pin each unit's boundary: 2048 blocks stay "1024KB" while 2050 become "1MB", and
  // 4096000 stay "2000MB" while 4096002 become "2GB".
  for (const Case& c : capacities) EXPECT_EQ(CapacityText(c.blocks), c.capacity) << c.blocks;
  // Always 16 upper-case hex digits, padded with leading zeros.
  EXPECT_EQ(CapSectorsText(0), "0000000000000000");
  EXPECT_EQ(CapSectorsText(0x123456789ull), "0000000123456789");
  EXPECT_EQ(RunModeText(2), "ISP");
  EXPECT_EQ(RunModeText(4), "RDT");
  // A run mode with no name, such as 3, gives an empty text, as a zero transfer mode does.
  EXPECT_EQ(RunModeText(3), "");
  EXPECT_EQ(TransferModeText(0x43), "Gen3 x 4");
  EXPECT_EQ(TransferModeText(0), "");
}

}  // namespace
}  // namespace vk::console
