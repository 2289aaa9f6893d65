// The built-in PCIe stations: what each holds, and for every drive that the
// switch's location word is the word the station keeps from the drive's own
// location register (byte 0 | byte 2 << 8), in the table and the bridge records.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/storage_records.h"
#include "slot_client.h"

namespace vk::sim {
namespace {

namespace sd = slot_driver;
namespace e = slot_driver::ssd_entry;
namespace br = slot_driver::bridge_record;
using test::Bytes;

// One expected built-in station: the scenario name it loads by, its switch identities in the order
// the scenario lists them, its tester board identities in order, and the total number of drives
// across every port of every switch.
struct Station {
  const char* name;
  std::vector<std::uint32_t> switches;
  std::vector<std::string> boards;  // identities
  int drives;
};

// googletest calls this to print a parameter in failure messages and test listings, so a failure
// names the station rather than dumping the struct's bytes.
void PrintTo(const Station& station, std::ostream* os) { *os << station.name; }

// Each name must load as a built-in scenario. EveryBuiltinWithASwitchIsCovered fails when a
// built-in with a switch has no entry here. The vb517 station's five drives are spread over its
// two switches, so the count is a station total, not a per-switch total.
const Station kStations[] = {
    {"pcie-8748-vb516", {sd::kPex8748}, {"VB516"}, 8},
    {"pcie-8748-vb517", {sd::kPex8748, sd::kPex8748}, {"VB517", "VB517"}, 5},
    {"pcie-8618", {sd::kPex8618}, {}, 12},
    {"pcie-8732", {sd::kPex8732}, {"VB516"}, 6},
};

class PcieStation : public testing::TestWithParam<Station> {};

// Disk 0 must be the SATA system disk C. After that, each port of each switch is matched to its
// disk by number, and every such disk must be an NVMe drive with both NVMe and SCSI data.
TEST_P(PcieStation, HoldsItsSwitchesBoardsAndDrives) {
  const Station& x = GetParam();
  const Scenario s = test::MustLoad(x.name);
  ASSERT_FALSE(s.disks.empty());
  EXPECT_EQ(s.disks[0].bus, platform::bus::kSata);
  EXPECT_EQ(s.disks[0].letters, std::vector<char>{'C'});

  ASSERT_EQ(s.pcie.switches.size(), x.switches.size());
  // Uniqueness is tested through insert().second, which is false for a duplicate. The links set
  // gathers the distinct (speed, width) pairs so the station can be checked for mixed links.
  std::set<int> scsiPorts;
  std::set<std::pair<int, int>> links;
  int drives = 0;
  for (std::size_t i = 0; i < x.switches.size(); ++i) {
    const PcieSwitch& sw = s.pcie.switches[i];
    EXPECT_EQ(sw.identity, x.switches[i]);
    for (const PciePort& p : sw.ports) {
      // The port refers to the disk by its number, not by its index in disks, so a search is
      // needed.
      const auto disk = std::find_if(s.disks.begin(), s.disks.end(), [&](const DiskConfig& d) { return d.number == p.device.disk; });
      ASSERT_NE(disk, s.disks.end());
      EXPECT_EQ(disk->bus, platform::bus::kNvme);
      ASSERT_TRUE(disk->nvme && disk->scsi);
      EXPECT_EQ(disk->nvme->driver, NvmeDriver::Maker);
      // rfind with position 0 can only match at the start, so a result of 0 means the model begins
      // with VK4810.
      EXPECT_EQ(disk->nvme->model.rfind("VK4810", 0), 0u);
      EXPECT_TRUE(scsiPorts.insert(disk->scsi->port).second) << "each drive on its own SCSI port";
      ASSERT_TRUE(p.device.pciId);
      EXPECT_TRUE(*p.device.pciId == sd::kSsd4820 || *p.device.pciId == sd::kSsdF1A8);
      links.insert({p.device.link.speed, p.device.link.width});
      ++drives;
    }
  }
  EXPECT_EQ(drives, x.drives);
  // More than two distinct pairs means at least three different speed and width combinations
  // across all ports.
  EXPECT_GT(links.size(), 2u) << "links of different speeds and widths";

  ASSERT_EQ(s.pcie.boards.size(), x.boards.size());
  for (std::size_t b = 0; b < x.boards.size(); ++b) {
    const TesterBoardConfig& board = s.pcie.boards[b];
    EXPECT_EQ(board.identity, x.boards[b]);
    // A VB516 board has 8 ports; any other identity is expected to have 4.
    EXPECT_EQ(board.ports.size(), board.identity == "VB516" ? 8u : 4u);
  }
}

TEST_P(PcieStation, SwitchLocationWordsAreTheDrivesRegisterWords) {
  const Station& x = GetParam();
  // The scenario is taken back from the running machine, so the ports walked below are the ones
  // that machine actually built.
  auto machine = test::FastMachine(test::MustLoad(x.name));
  const Scenario& s = machine->GetScenario();
  test::SlotClient client(*machine);
  EXPECT_EQ(client.Word(sd::kQuery8618), x.switches[0]);
  // This is an ASSERT because the table search below trusts x.drives as the number of entries.
  ASSERT_EQ(client.Word(sd::kQuery), static_cast<std::uint32_t>(x.drives));
  const Bytes table = client.Table();
  const Bytes records = client.Records();

  std::set<std::uint32_t> words;
  for (std::size_t i = 0; i < s.pcie.switches.size(); ++i) {
    for (const PciePort& p : s.pcie.switches[i].ports) {
      SCOPED_TRACE("disk " + std::to_string(p.device.disk));
      const DiskConfig& disk = *std::find_if(s.disks.begin(), s.disks.end(),
                                             [&](const DiskConfig& d) { return d.number == p.device.disk; });
      // The word is read from the drive's own location register through its SCSI port. An empty
      // result stops this drive's checks.
      const auto word = test::RegisterLocationWord(*machine, disk.scsi->port);
      ASSERT_TRUE(word);
      EXPECT_TRUE(words.insert(*word).second) << "distinct locations";
      int entry = -1;
      // The table's bridge index counts switches from 1 (i + 1), while DeviceEntry below takes the
      // 0-based i. If more than one entry matched, the last one would win.
      for (int k = 0; k < x.drives; ++k) {
        if (test::Entry(table, k, e::kBridgeIndex) == i + 1 &&
            test::Entry(table, k, e::kSwitchPort) == static_cast<std::uint32_t>(p.port)) {
          entry = k;
        }
      }
      ASSERT_GE(entry, 0) << "the table has the drive's port";
      EXPECT_EQ(test::Entry(table, entry, e::kLocation), *word);
      EXPECT_EQ(test::Entry(table, entry, e::kPciId), *p.device.pciId);
      EXPECT_EQ(test::DeviceEntry(records, static_cast<int>(i), p.port, br::kDeviceLocation), *word);
      // The configuration space read by that word is this drive's.
      const auto space = client.Config(*word);
      ASSERT_TRUE(space);
      EXPECT_EQ(test::At(*space, 0), *p.device.pciId);
      // Link status packs the speed into the low four bits and the width from bit 4 up; for
      // example, speed 3 and width 4 give 0x43.
      EXPECT_EQ(test::WalkLinkStatus(*space), p.device.link.speed | p.device.link.width << 4);
    }
  }
}

// googletest parameter names allow only letters, digits and underscores, so each '-' becomes '_':
// "pcie-8748-vb516" turns into "pcie_8748_vb516".
INSTANTIATE_TEST_SUITE_P(Builtin, PcieStation, testing::ValuesIn(kStations),
                         [](const testing::TestParamInfo<Station>& param_info) {
                           std::string name = param_info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(PcieStations, EveryBuiltinWithASwitchIsCovered) {
  for (const std::string& name : BuiltinScenarioNames()) {
    const Scenario s = test::MustLoad(name);
    // Stations without a switch have nothing for these tests to check, so only stations with
    // switches must appear in kStations.
    if (s.pcie.switches.empty()) continue;
    EXPECT_TRUE(std::any_of(std::begin(kStations), std::end(kStations), [&](const Station& x) { return x.name == name; }))
        << name;
  }
}

}  // namespace
}  // namespace vk::sim
