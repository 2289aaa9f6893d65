#pragma once
// The kinds of USB device the probes tell apart by their standard INQUIRY data.
#include <cstdint>
#include <span>

namespace vk::device {

enum class InquiryClass {
  Tester,      // a tester board's bridge: vendor "KVNPCIE", product "TESTER"
  PowerBoard,  // vendor "KVN", product "VKPWR71"
  BridgeChip,  // vendor "KVN", product "VB517"
  AsMedia,     // vendor "KVN" with the ASMedia marker at bytes 35..39
  OtherMaker,  // "KVN" as the fourth to sixth vendor characters
  None,        // none of ours: a candidate for the tunnel test
};

InquiryClass ClassifyInquiry(std::span<const std::uint8_t, 56> inquiry);

}  // namespace vk::device
