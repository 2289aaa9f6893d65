#include "job/ls_info_record.h"

#include <algorithm>

#include "job/sha256.h"
#include "platform/bytes.h"

namespace vk::job {

namespace {

void PutText(LsInfoRecord& r, std::size_t at, std::size_t width, const std::string& text, bool notPaddingSpace) {
  if (!notPaddingSpace) std::fill_n(r.begin() + static_cast<long>(at), width, ' ');
  std::copy_n(text.begin(), std::min(text.size(), width), r.begin() + static_cast<long>(at));
}

void PutId(LsInfoRecord& r, std::size_t at, std::uint8_t flag, std::uint16_t id) {
  if (id == 0) return;
  r[ls_info::kFlags] |= flag;
  bytes::StoreLe16(&r[at], id);
}

}  // namespace

LsInfoRecord BuildLsInfoRecord(const LsInfoFields& f, bool notPaddingSpace) {
  using namespace ls_info;
  LsInfoRecord r{};
  if (!f.modelName.empty()) {
    r[kFlags] |= kFlagModel;
    PutText(r, kModel, kModelSize, f.modelName, notPaddingSpace);
  }
  if (!f.keepSerialNumber) {
    r[kFlags] |= kFlagSerial;
    PutText(r, kSerial, kSerialSize, f.serialNumber, notPaddingSpace);
  }
  if (!f.fwRevision.empty()) {
    r[kFlags] |= kFlagFwRevision;
    PutText(r, kFwRevision, kFwRevisionSize, f.fwRevision, notPaddingSpace);
  }
  PutId(r, kPciVendorId, kFlagVendorId, f.pciVendorId);
  PutId(r, kPciDeviceId, kFlagDeviceId, f.pciDeviceId);
  PutId(r, kPciSubsystemVendorId, kFlagSubsystemVendorId, f.pciSubsystemVendorId);
  PutId(r, kPciSubsystemId, kFlagSubsystemId, f.pciSubsystemId);
  const Sha256Digest digest = Sha256(r);  // over all 1024 bytes, the digest bytes still zero
  std::copy(digest.begin(), digest.end(), r.begin() + kDigest);
  return r;
}

}  // namespace vk::job
