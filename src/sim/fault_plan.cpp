/*
 * Holds a list of armed faults and hands out at most one per request through Take, under a mutex
 * so that requests on several threads share the counters. Each armed fault counts its matching
 * requests in seen. It fires once seen passes after, up to times firings. Every matching fault's
 * seen advances even after an earlier fault has already answered. Request kinds map to and from
 * the text names in kKindNames.
 */
#include "sim/fault_plan.h"

namespace vk::sim {

// Takes no lock, so the plan must not be shared while it is being built.
FaultPlan::FaultPlan(std::vector<Fault> faults) {
  for (auto& f : faults) armed_.push_back({std::move(f)});
}

void FaultPlan::Add(Fault fault) {
  std::lock_guard lock(mutex_);
  armed_.push_back({std::move(fault)});
}

// ScsiStatus fits only pass-through requests and NvmeStatus only miniport ones; every other effect
// fits any kind.
bool EffectFits(FaultEffect effect, RequestKind kind) {
  switch (effect) {
    case FaultEffect::ScsiStatus: return kind == RequestKind::PassThrough;
    case FaultEffect::NvmeStatus: return kind == RequestKind::Miniport;
    default: return true;
  }
}

std::optional<Fault> FaultPlan::Take(RequestKind kind, int opcode) {
  std::lock_guard lock(mutex_);
  std::optional<Fault> answer;
  for (auto& a : armed_) {
    const Fault& f = a.fault;
    if (f.request != RequestKind::Any && f.request != kind) continue;
    if (f.opcode && *f.opcode != opcode) continue;
    if (!EffectFits(f.effect, kind)) continue;
    ++a.seen;
    // Example: with after 2 and times 1, the third matching request fires the fault and later ones
    // do not.
    if (answer || a.seen <= f.after) continue;
    if (f.times && a.applied >= *f.times) continue;
    ++a.applied;
    answer = f;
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

std::string_view RequestKindName(RequestKind kind) {
  for (const auto& k : kKindNames)
    if (k.kind == kind) return k.name;
  // Kinds missing from the table also read as "any".
  return "any";
}

std::optional<RequestKind> RequestKindFromName(std::string_view name) {
  for (const auto& k : kKindNames)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

}  // namespace vk::sim
