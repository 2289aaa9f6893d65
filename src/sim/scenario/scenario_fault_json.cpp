// One fault of a disk: the requests it matches and its one effect.
#include "scenario_json_parts.h"

namespace vk::sim::scenario_json {

namespace {

using json_reader::Index;
using json_reader::Join;

// The largest number of bytes a sense array may hold.
constexpr std::size_t kMaxSense = 252;

// These garbles corrupt a tunnel reply, so ReadGarble refuses them for miniport requests.
bool TunnelReply(Garble g) {
  return g == Garble::StatusSignature || g == Garble::StatusInvalid || g == Garble::GpioSignature ||
         g == Garble::PortSignature;
}

// The garble effect and its own keys, `length` and `model`.
bool ReadGarble(Reader& r, const Json& v, const std::string& path, const std::string& name, Fault& f) {
  const auto garble = GarbleFromName(name);
  if (!garble) {
    return r.Fail(Join(path, "garble"), "unknown garble \"" + name +
                                            "\" (status_signature, status_invalid, gpio_signature, port_signature, "
                                            "identify_text, short_log, flash_id_model or no_completion)");
  }
  const std::string request = Join(path, "request");
  // Only any, pass_through and miniport requests can carry a garble.
  if (f.request != RequestKind::Any && f.request != RequestKind::PassThrough && f.request != RequestKind::Miniport) {
    return r.Fail(request, "a garble needs miniport, pass_through or any");
  }
  if (TunnelReply(*garble) && f.request == RequestKind::Miniport) {
    return r.Fail(request, "a tunnel reply travels by pass_through (or any)");
  }
  if (*garble == Garble::NoCompletion && f.request == RequestKind::PassThrough) {
    return r.Fail(request, "a completion entry travels by miniport (or any)");
  }
  // A garble may not be combined with an opcode.
  if (v.contains("opcode")) return r.Fail(Join(path, "opcode"), "not with garble (it names its reply)");
  std::optional<std::uint64_t> length;
  std::optional<std::string> model;
  if (!r.UInt(v, path, "length", 0, kMaxU32, length) ||
      !r.Text(v, path, "model", 6, model, Need::kOptional, Letters::kAscii)) {
    return false;
  }
  if (length && *garble != Garble::ShortLog) return r.Fail(Join(path, "length"), "only with garble short_log");
  if (model && *garble != Garble::FlashIdModel) return r.Fail(Join(path, "model"), "only with garble flash_id_model");
  // Text already caps model at 6 characters, so this rejects only shorter ones.
  if (model && model->size() != 6) return r.Fail(Join(path, "model"), "must be exactly 6 characters");
  f.effect = FaultEffect::Garble;
  f.garble = *garble;
  f.garbleLength = static_cast<std::uint32_t>(length.value_or(0));
  // Without a model, f.garbleModel keeps its prior value.
  if (model) f.garbleModel = *model;
  return true;
}

}  // namespace

bool ReadFault(Reader& r, const Json& v, const std::string& path, Fault& f) {
  if (!r.IsObject(v, path) || !r.OnlyKeys(v, path,
                                          {"request", "opcode", "after", "times", "error", "scsi_status", "sense",
                                           "nvme_status", "timeout", "gone", "delay_ms", "garble", "length",
                                           "model"})) {
    return false;
  }
  std::optional<std::string> request, garble;
  std::optional<std::uint64_t> opcode, after, times, error, scsiStatus, nvmeStatus, delay;
  std::optional<bool> timeout, gone;
  // request is required. times and error start at 1, so a 0 for either is a range error.
  if (!r.Text(v, path, "request", 32, request, Need::kRequired) || !r.UInt(v, path, "opcode", 0, 255, opcode) ||
      !r.UInt(v, path, "after", 0, kMaxU32, after) || !r.UInt(v, path, "times", 1, kMaxU32, times) ||
      !r.UInt(v, path, "error", 1, kMaxU32, error) || !r.UInt(v, path, "scsi_status", 0, 255, scsiStatus) ||
      !r.UInt(v, path, "nvme_status", 0, 0x7FFF, nvmeStatus) || !r.Bool(v, path, "timeout", timeout) ||
      !r.Bool(v, path, "gone", gone) || !r.UInt(v, path, "delay_ms", 0, kMaxU32, delay) ||
      !r.Text(v, path, "garble", 32, garble)) {
    return false;
  }
  const auto kind = RequestKindFromName(*request);
  if (!kind) {
    return r.Fail(Join(path, "request"),
                  "unknown request \"" + *request +
                      "\" (open, storage_query, scsi_address, pass_through, miniport, disk_extents, "
                      "device_number, lock, unlock, dismount, is_mounted or any)");
  }
  f.request = *kind;
  // Requiring true when given makes the presence of timeout or gone equal to choosing that effect,
  // which the count below relies on.
  if (timeout == false) return r.Fail(Join(path, "timeout"), "must be true when given");
  if (gone == false) return r.Fail(Join(path, "gone"), "must be true when given");
  // Counts the effects given; sense and delay_ms are not effects. Giving both error and timeout
  // counts 2, which fails as more than one effect.
  const int effects = !!error + !!scsiStatus + !!nvmeStatus + !!timeout + !!gone + !!garble;
  if (effects != 1) {
    return r.Fail(path, effects == 0 ? "needs an effect: error, scsi_status, nvme_status, timeout, gone or garble"
                                     : "has more than one effect");
  }
  f.after = static_cast<std::uint32_t>(after.value_or(0));
  // Without times, f.times keeps its prior value.
  if (times) f.times = static_cast<std::uint32_t>(*times);
  // This looks only at the presence of sense, so sense given without scsi_status fails here before
  // its bytes are checked.
  if (v.contains("sense") && !scsiStatus) return r.Fail(Join(path, "sense"), "only with scsi_status");
  if (delay && !timeout) return r.Fail(Join(path, "delay_ms"), "only with timeout");
  // A garble returns here, after after and times are set. The opcode, scsi_status and nvme_status
  // checks below apply only to other effects.
  if (garble) return ReadGarble(r, v, path, *garble, f);
  for (const char* key : {"length", "model"}) {
    if (v.contains(key)) return r.Fail(Join(path, key), "only with garble");
  }
  // An opcode is refused for any, as well as for every kind other than pass_through and miniport.
  if (opcode && *kind != RequestKind::PassThrough && *kind != RequestKind::Miniport) {
    return r.Fail(Join(path, "opcode"), "only for pass_through or miniport requests");
  }
  if (scsiStatus && *kind != RequestKind::PassThrough) {
    return r.Fail(Join(path, "scsi_status"), "only for pass_through requests");
  }
  if (nvmeStatus && *kind != RequestKind::Miniport) {
    return r.Fail(Join(path, "nvme_status"), "only for miniport requests");
  }
  if (const auto it = v.find("sense"); it != v.end()) {
    const std::string sp = Join(path, "sense");
    if (!r.IsArray(*it, sp, kMaxSense)) return false;
    for (std::size_t i = 0; i < it->size(); ++i) {
      std::uint64_t b = 0;
      // Each byte must be 0..255, and a failure names its index, such as "sense[3]" under the
      // fault's path.
      if (!r.UIntValue((*it)[i], Index(sp, i), 0, 255, b)) return false;
      // Bytes are appended to whatever f.sense already holds.
      f.sense.push_back(static_cast<std::uint8_t>(b));
    }
  }
  if (opcode) f.opcode = static_cast<int>(*opcode);
  // The count check leaves exactly one effect present, so this chain picks it, and the last branch
  // can only be gone.
  if (error) {
    f.effect = FaultEffect::Error;
    f.error = static_cast<std::uint32_t>(*error);
  } else if (scsiStatus) {
    f.effect = FaultEffect::ScsiStatus;
    f.scsiStatus = static_cast<std::uint8_t>(*scsiStatus);
  } else if (nvmeStatus) {
    f.effect = FaultEffect::NvmeStatus;
    f.nvmeStatus = static_cast<std::uint16_t>(*nvmeStatus);
  } else if (timeout) {
    f.effect = FaultEffect::Timeout;
    // Without delay_ms, f.delayMs keeps its prior value.
    if (delay) f.delayMs = static_cast<std::uint32_t>(*delay);
  } else {
    f.effect = FaultEffect::Gone;
  }
  return true;
}

}  // namespace vk::sim::scenario_json
