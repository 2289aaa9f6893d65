/*
 * Keeps armed faults under a mutex and answers two lookups. Take finds request faults by kind,
 * opcode and effect, and TakeGarble finds reply-garbling faults by garble type and route. Both go
 * through Applies, so every matching fault counts the request, but only the first one past its
 * after threshold and under its times limit fires. EffectFits rejects Garble faults, so they reach
 * callers only through TakeGarble. Tables map request kinds and garble types to their text names.
 */
#include "sim/fault_plan.h"

namespace vk::sim {

FaultPlan::FaultPlan(std::vector<Fault> faults) {
  for (auto& f : faults) armed_.push_back({std::move(f)});
}

void FaultPlan::Add(Fault fault) {
  std::lock_guard lock(mutex_);
  armed_.push_back({std::move(fault)});
}

bool EffectFits(FaultEffect effect, RequestKind kind) {
  switch (effect) {
    case FaultEffect::ScsiStatus: return kind == RequestKind::PassThrough;
    case FaultEffect::NvmeStatus: return kind == RequestKind::Miniport;
    case FaultEffect::Garble: return false;
    default: return true;
  }
}

// Counts the request even when answered is true, so later faults' thresholds still advance; the
// first fault to return true wins. Example: with after 0 and times 2, the fault fires on the first
// two matches and stops on the third.
bool FaultPlan::Applies(Armed& a, bool answered) {
  ++a.seen;
  if (answered || a.seen <= a.fault.after) return false;
  if (a.fault.times && a.applied >= *a.fault.times) return false;
  ++a.applied;
  return true;
}

std::optional<Fault> FaultPlan::Take(RequestKind kind, int opcode) {
  std::lock_guard lock(mutex_);
  std::optional<Fault> answer;
  for (auto& a : armed_) {
    const Fault& f = a.fault;
    if (f.request != RequestKind::Any && f.request != kind) continue;
    if (f.opcode && *f.opcode != opcode) continue;
    if (!EffectFits(f.effect, kind)) continue;
    if (Applies(a, answer.has_value())) answer = f;
  }
  return answer;
}

// No opcode check is made here: a garble fault matches on its garble type and route only.
std::optional<Fault> FaultPlan::TakeGarble(Garble garble, RequestKind route) {
  std::lock_guard lock(mutex_);
  std::optional<Fault> answer;
  for (auto& a : armed_) {
    const Fault& f = a.fault;
    if (f.effect != FaultEffect::Garble || f.garble != garble) continue;
    if (f.request != RequestKind::Any && f.request != route) continue;
    if (Applies(a, answer.has_value())) answer = f;
  }
  return answer;
}

namespace {
struct KindName {
  RequestKind kind;
  std::string_view name;
};
constexpr KindName kKindNames[] = {
    {RequestKind::Open, "open"},
    {RequestKind::StorageQuery, "storage_query"},
    {RequestKind::ScsiAddress, "scsi_address"},
    {RequestKind::PassThrough, "pass_through"},
    {RequestKind::Miniport, "miniport"},
    {RequestKind::DiskExtents, "disk_extents"},
    {RequestKind::DeviceNumber, "device_number"},
    {RequestKind::Lock, "lock"},
    {RequestKind::Unlock, "unlock"},
    {RequestKind::Dismount, "dismount"},
    {RequestKind::IsMounted, "is_mounted"},
    {RequestKind::Any, "any"},
};
}  // namespace

// Names match exactly, case included.
std::optional<RequestKind> RequestKindFromName(std::string_view name) {
  for (const auto& k : kKindNames)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

namespace {
struct GarbleNameEntry {
  Garble garble;
  std::string_view name;
};
constexpr GarbleNameEntry kGarbleNames[] = {
    {Garble::StatusSignature, "status_signature"}, {Garble::StatusInvalid, "status_invalid"},
    {Garble::GpioSignature, "gpio_signature"},     {Garble::PortSignature, "port_signature"},
    {Garble::IdentifyText, "identify_text"},       {Garble::ShortLog, "short_log"},
    {Garble::FlashIdModel, "flash_id_model"},      {Garble::NoCompletion, "no_completion"},
};
}  // namespace

std::string_view GarbleName(Garble garble) {
  for (const auto& g : kGarbleNames)
    if (g.garble == garble) return g.name;
  // An unlisted garble gives an empty name.
  return "";
}

std::optional<Garble> GarbleFromName(std::string_view name) {
  for (const auto& g : kGarbleNames)
    if (g.name == name) return g.garble;
  return std::nullopt;
}

}  // namespace vk::sim
